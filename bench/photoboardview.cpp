#include "photoboardview.h"

#include "boardparts.h"

#include <QPainter>

PhotoBoardView::PhotoBoardView(dio::sim::SimCard &card, int connector)
    : InputSwitchView(card, connector, 2, 2)
{
}

void PhotoBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    boardparts::drawBoard(painter, rect());
    drawSwitches(painter);
}
