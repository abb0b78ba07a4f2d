#include "devices/toggle.h"

#include <QPainter>

TToggle::TToggle(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this] { emit ValueChanged(Value()); });
}

// Drawn in a 66 x 82 box scaled into the widget: a switch plate with its indicator lamp at the
// top, lit green while on, and a lever thrown up (on) or down (off) from a round bushing.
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
    QRadialGradient lamp(QPointF(-2, -32), 8);
    lamp.setColorAt(0, on ? QColor(190, 255, 190) : QColor(90, 100, 90));
    lamp.setColorAt(1, on ? QColor(20, 190, 40) : QColor(40, 50, 40));
    painter.setPen(QPen(QColor(70, 70, 70), 1));
    painter.setBrush(lamp);
    painter.drawEllipse(QPointF(0, -29), 7, 7);

    QRadialGradient bushing(QPointF(-3, 4), 14);
    bushing.setColorAt(0, QColor(245, 245, 245));
    bushing.setColorAt(1, QColor(100, 100, 105));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bushing);
    painter.drawEllipse(QPointF(0, 7), 12, 12);

    const QPointF pivot(0, 7);
    const QPointF tip(0, on ? -13 : 29);
    QLinearGradient lever(-5, 0, 5, 0);
    lever.setColorAt(0, QColor(110, 110, 115));
    lever.setColorAt(0.5, QColor(250, 250, 250));
    lever.setColorAt(1, QColor(110, 110, 115));
    painter.setPen(QPen(QBrush(lever), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(pivot, tip);
    painter.setPen(QPen(QColor(60, 60, 65), 1));
    painter.setBrush(QColor(225, 225, 230));
    painter.drawEllipse(tip, 6, 6);

    if (hasFocus())
        paintFocusMark(painter);
}

// A solid ring in the highlight colour along the widget's edge, drawn in device pixels so that
// it stays two pixels wide however small the switch is drawn, with a dark edge inside it that
// keeps it plain against a light plate and a light highlight alike.
void TToggle::paintFocusMark(QPainter &painter) const
{
    painter.resetTransform();
    painter.setBrush(Qt::NoBrush);
    const QRectF edge = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(edge, 4, 4);
    painter.setPen(QPen(QColor(30, 30, 35), 1));
    painter.drawRoundedRect(edge.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}
