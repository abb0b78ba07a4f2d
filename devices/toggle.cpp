#include "toggle.h"

#include <QPainter>

TToggle::TToggle(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this] { emit ValueChanged(Value()); });
}

// Drawn in a 66 x 82 box scaled into the widget: a switch plate with a round bushing and a
// lever thrown up (on, green mark lit) or down (off).
void TToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = qMin(width() / 66.0, height() / 82.0);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);

    QLinearGradient plate(0, -41, 0, 41);
    plate.setColorAt(0, QColor(250, 250, 250));
    plate.setColorAt(1, QColor(170, 170, 175));
    painter.setPen(QPen(QColor(90, 90, 95), 2));
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(-31, -39, 62, 78), 8, 8);

    const bool on = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(40, 220, 60) : QColor(40, 80, 45));
    painter.drawEllipse(QPointF(0, on ? -30 : 30), 4, 4);

    QRadialGradient bushing(QPointF(-4, -4), 16);
    bushing.setColorAt(0, QColor(245, 245, 245));
    bushing.setColorAt(1, QColor(100, 100, 105));
    painter.setBrush(bushing);
    painter.drawEllipse(QPointF(0, 0), 14, 14);

    const qreal tipY = on ? -24 : 24;
    QLinearGradient lever(-5, 0, 5, 0);
    lever.setColorAt(0, QColor(120, 120, 125));
    lever.setColorAt(0.5, QColor(250, 250, 250));
    lever.setColorAt(1, QColor(120, 120, 125));
    painter.setPen(QPen(QBrush(lever), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), QPointF(0, tipY));
    painter.setPen(QPen(QColor(60, 60, 65), 1));
    painter.setBrush(QColor(225, 225, 230));
    painter.drawEllipse(QPointF(0, tipY), 6, 6);

    if (hasFocus()) {
        painter.setPen(QPen(palette().highlight(), 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(-33, -41, 66, 82), 9, 9);
    }
}
