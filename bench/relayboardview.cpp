#include "relayboardview.h"

#include "boardparts.h"
#include "relayboard.h"

#include <QPainter>

RelayBoardView::RelayBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
}

void RelayBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(25, 110, 60));
    const auto *relays = dynamic_cast<const dio::sim::RelayBoard16 *>(board());
    for (int k = 1; k <= dio::sim::RelayBoard16::RelayCount; ++k) {
        const int row = (k - 1) / 8;
        const int column = (k - 1) % 8;
        const QRect cell(8 + column * RelayPitch, 8 + row * RowPitch, RelayPitch, RowPitch);
        boardparts::drawRelay(painter, cell, k, relays && relays->isEnergised(k));
    }
}
