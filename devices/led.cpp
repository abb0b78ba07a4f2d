#include "devices/led.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

namespace {

class LampAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LampAccessible(TLED *lamp)
        : QAccessibleWidget(lamp, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = lamp()->isLit();
        state.readOnly = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return lamp()->isLit() ? 1 : 0; }
    void setCurrentValue(const QVariant &) override {} // a lamp only shows its line
    QVariant maximumValue() const override { return 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TLED *lamp() const { return static_cast<TLED *>(widget()); }
};

QAccessibleInterface *lampAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TLED") && object->isWidgetType())
        return new LampAccessible(static_cast<TLED *>(object));
    return nullptr;
}

} // namespace

TLED::TLED(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lampAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void TLED::setValue(int value)
{
    if (value == m_value)
        return;
    const bool wasLit = isLit();
    m_value = value;
    update();
    if (isLit() != wasLit)
        announceChange(wasLit);
    emit ValueChanged(m_value);
}

void TLED::announceChange(bool wasLit)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent stateChange(this, changed);
    QAccessible::updateAccessibility(&stateChange);
    QAccessibleValueChangeEvent valueChange(this, wasLit ? 0 : 1);
    QAccessible::updateAccessibility(&valueChange);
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

    const bool lit = isLit();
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
