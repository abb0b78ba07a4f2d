#include "bench/photoboardview.h"

#include "bench/boardparts.h"

#include <QPainter>

PhotoBoardView::PhotoBoardView(dio::sim::SimCard &card, int connector)
    : InputSwitchView(card, connector, 2, 2)
{
}

void PhotoBoardView::drawParts(QPainter &painter, bool on) const
{
    boardparts::drawBoard(painter, rect());
    drawSwitches(painter, on);
}
