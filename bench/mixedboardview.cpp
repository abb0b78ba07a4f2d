#include "mixedboardview.h"

#include "boardparts.h"
#include "mixedboard.h"

#include <QPainter>

namespace {

constexpr int OutputRow = 1;

} // namespace

MixedBoardView::MixedBoardView(dio::sim::SimCard &card, int connector)
    : InputSwitchView(card, connector, 1, 2)
{
}

void MixedBoardView::paintEvent(QPaintEvent *)
{
    using dio::sim::MixedBoard8;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    boardparts::drawBoard(painter, rect());
    drawSwitches(painter);
    const auto *mixed = dynamic_cast<const MixedBoard8 *>(board());
    if (!mixed)
        return;
    for (int n = 1; n <= MixedBoard8::OutputCount; ++n) {
        const QRect cell = boardparts::cellRect(OutputRow, n - 1);
        if (mixed->kind() == MixedBoard8::Outputs::Relays)
            boardparts::drawRelay(painter, cell, n, mixed->isOutputOn(n));
        else
            boardparts::drawSolidStateRelay(painter, cell, n, mixed->isOutputOn(n));
    }
}
