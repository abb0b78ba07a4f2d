#include "bench/relayboardview.h"

#include "bench/boardparts.h"
#include "cards/sim/boards/relayboard.h"

#include <QPainter>

namespace {

constexpr int RelayRows = 2;

} // namespace

RelayBoardView::RelayBoardView(dio::sim::SimCard &card, int connector)
    : CellBoardView(card, connector, RelayRows)
{
}

void RelayBoardView::drawParts(QPainter &painter, bool on) const
{
    boardparts::drawBoard(painter, rect());
    for (int k = 1; k <= dio::sim::RelayBoard16::RelayCount; ++k) {
        const QRect cell = boardparts::cellRect((k - 1) / boardparts::CellsPerRow,
                                                (k - 1) % boardparts::CellsPerRow);
        boardparts::drawRelay(painter, cell, k, on);
    }
}

bool RelayBoardView::isOn(int cell) const
{
    const auto *relays = dynamic_cast<const dio::sim::RelayBoard16 *>(board());
    return relays && relays->isEnergised(cell + 1);
}
