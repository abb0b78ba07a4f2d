#include "bench/mixedboardview.h"

#include "bench/boardparts.h"
#include "cards/sim/boards/mixedboard.h"

#include <QPainter>

using dio::sim::MixedBoard8;

namespace {

constexpr int OutputRow = 1;

} // namespace

MixedBoardView::MixedBoardView(dio::sim::SimCard &card, int connector)
    : InputSwitchView(card, connector, 1, 2)
{
}

void MixedBoardView::drawParts(QPainter &painter, bool on) const
{
    boardparts::drawBoard(painter, rect());
    drawSwitches(painter, on);
    const auto *mixed = dynamic_cast<const MixedBoard8 *>(board());
    if (!mixed)
        return;
    for (int n = 1; n <= MixedBoard8::OutputCount; ++n) {
        const QRect cell = boardparts::cellRect(OutputRow, n - 1);
        if (mixed->kind() == MixedBoard8::Outputs::Relays)
            boardparts::drawRelay(painter, cell, n, on);
        else
            boardparts::drawSolidStateRelay(painter, cell, n, on);
    }
}

QString MixedBoardView::outputName(int number) const
{
    const auto *mixed = dynamic_cast<const MixedBoard8 *>(board());
    const bool relays = mixed && mixed->kind() == MixedBoard8::Outputs::Relays;
    return (relays ? QStringLiteral("Relay K%1") : QStringLiteral("SSR%1")).arg(number);
}

bool MixedBoardView::isOn(int cell) const
{
    if (cell < switchCount())
        return isSwitchOn(cell);
    const auto *mixed = dynamic_cast<const MixedBoard8 *>(board());
    return mixed && mixed->isOutputOn(cell - switchCount() + 1);
}
