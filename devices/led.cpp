#include "led.h"

#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

TLED::TLED(QWidget *parent)
    : QWidget(parent)
{
}

void TLED::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit ValueChanged(m_value);
}

void TLED::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TLED::sizeHint() const
{
    const int extent = style()->pixelMetric(QStyle::PM_SmallIconSize);
    return {extent, extent};
}

// Drawn in a 100 x 100 box scaled into the widget: a bezel ring around a domed lens that
// glows in the lamp's colour when lit and stays a dark tint of it when not.
void TLED::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(side / 100.0, side / 100.0);

    QLinearGradient bezel(-50, -50, 50, 50);
    bezel.setColorAt(0, QColor(235, 235, 235));
    bezel.setColorAt(1, QColor(90, 90, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawEllipse(QPointF(0, 0), 48, 48);

    const bool lit = m_value != 0;
    const QColor core = lit ? m_color.lighter(150) : m_color.darker(400);
    const QColor rim = lit ? m_color : m_color.darker(600);
    QRadialGradient lens(QPointF(-12, -12), 50);
    lens.setColorAt(0, core);
    lens.setColorAt(1, rim);
    painter.setBrush(lens);
    painter.drawEllipse(QPointF(0, 0), 38, 38);

    painter.setBrush(QColor(255, 255, 255, lit ? 170 : 70));
    painter.drawEllipse(QPointF(-13, -15), 11, 8);
}
