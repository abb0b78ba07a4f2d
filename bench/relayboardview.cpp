#include "relayboardview.h"

#include "relayboard.h"

#include <QPainter>

RelayBoardView::RelayBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
}

namespace {

// One relay: a sealed blue case with its name, the coil indicator above it and the contact
// drawn closed while the coil is energised.
void drawRelay(QPainter &painter, const QRect &cell, int number, bool energised)
{
    const QRect body = cell.adjusted(6, 16, -6, -6);
    painter.setPen(QPen(QColor(20, 40, 90), 1));
    painter.setBrush(QColor(40, 90, 190));
    painter.drawRoundedRect(body, 3, 3);

    painter.setPen(Qt::white);
    painter.drawText(body.adjusted(0, 2, 0, -body.height() / 2), Qt::AlignCenter,
                     QStringLiteral("K%1").arg(number));

    const int contactY = body.top() + body.height() * 3 / 4;
    const QPoint fixed(body.right() - 8, contactY);
    const QPoint pivot(body.left() + 8, contactY);
    painter.setPen(QPen(QColor(230, 230, 230), 2));
    painter.drawLine(pivot, energised ? fixed : fixed - QPoint(0, 8));
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(fixed, 2, 2);
    painter.drawEllipse(pivot, 2, 2);

    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(energised ? QColor(255, 40, 30) : QColor(70, 20, 20));
    painter.drawEllipse(QPoint(cell.center().x(), cell.top() + 8), 5, 5);
}

} // namespace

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
        drawRelay(painter, cell, k, relays && relays->isEnergised(k));
    }
}
