#include "linebutton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

constexpr int LampDiameter = 16;
constexpr int RingWidth = 3;

} // namespace

LineButton::LineButton(int channel, QWidget *parent) : QAbstractButton(parent), m_channel(channel)
{
    setObjectName(QStringLiteral("line%1").arg(channel));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize LineButton::sizeHint() const
{
    return {LampDiameter + 2 * RingWidth + 8, LampDiameter + 2 * RingWidth + 4};
}

bool LineButton::showLine(bool output, bool high, bool contended)
{
    if (output == m_output && high == m_high && contended == m_contended)
        return false;
    m_output = output;
    m_high = high;
    m_contended = contended;
    setChecked(high);
    update();
    return true;
}

// The check state follows the line, not the press.
void LineButton::nextCheckState()
{
}

void LineButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp(QPointF(width() / 2.0 - LampDiameter / 2.0, height() / 2.0 - LampDiameter / 2.0),
                      QSizeF(LampDiameter, LampDiameter));
    if (m_contended) {
        painter.setPen(QPen(QColor(220, 40, 30), RingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lamp.adjusted(-2, -2, 2, 2));
    }
    const QColor lit = m_output ? QColor(40, 200, 60) : QColor(240, 170, 30);
    const QColor dark(60, 70, 60);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(m_high ? lit : dark);
    if (!isEnabled())
        painter.setOpacity(0.6);
    painter.drawEllipse(lamp);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
