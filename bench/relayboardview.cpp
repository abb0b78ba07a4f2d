#include "relayboardview.h"

#include "boardparts.h"
#include "relayboard.h"

#include <QPainter>

namespace {

constexpr int RelayRows = 2;

} // namespace

RelayBoardView::RelayBoardView(dio::sim::SimCard &card, int connector)
    : BoardView(card, connector)
{
    setMinimumSize(sizeHint());
}

QSize RelayBoardView::sizeHint() const
{
    return boardparts::boardSize(RelayRows);
}

void RelayBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    boardparts::drawBoard(painter, rect());
    const auto *relays = dynamic_cast<const dio::sim::RelayBoard16 *>(board());
    for (int k = 1; k <= dio::sim::RelayBoard16::RelayCount; ++k) {
        const QRect cell = boardparts::cellRect((k - 1) / boardparts::CellsPerRow,
                                                (k - 1) % boardparts::CellsPerRow);
        boardparts::drawRelay(painter, cell, k, relays && relays->isEnergised(k));
    }
}
