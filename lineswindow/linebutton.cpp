#include "lineswindow/linebutton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LampDiameter = 16;
constexpr int RingWidth = 3;
constexpr int FocusFrameWidth = 2;
// WCAG's least contrast for what shows a control's state, the focus among them.
constexpr double FocusContrast = 3.0;

// WCAG's relative luminance of an sRGB colour.
double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &one, const QColor &other)
{
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

// The style's focus frame is faint, and shows only after Tab, not after the arrow keys that move
// among the lamps. The lamp's is drawn whenever it has the focus, in the palette's highlight where
// that stands out from the background, and else in the text colour, which a palette sets apart
// from it.
QColor focusColour(const QPalette &palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    return contrast(highlight, palette.color(QPalette::Window)) >= FocusContrast ? highlight
                                                                                 : palette.color(QPalette::WindowText);
}

// A lamp is a check box that is checked while its line is high. Its actions do what Space
// does: they ask for the line to be toggled, and the line, once read, decides the state.
class LineButtonAccessible final : public QAccessibleWidget {
public:
    explicit LineButtonAccessible(LineButton *button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isHigh();
        return state;
    }

    QStringList actionNames() const override
    {
        if (!button()->isEnabled())
            return {};
        return {toggleAction(), pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        if (actionNames().contains(actionName))
            button()->click();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (!actionNames().contains(actionName))
            return {};
        return {QStringLiteral("Space")};
    }

private:
    LineButton *button() const { return static_cast<LineButton *>(widget()); }
};

QAccessibleInterface *lineButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("LineButton") && object->isWidgetType())
        return new LineButtonAccessible(static_cast<LineButton *>(object));
    return nullptr;
}

} // namespace

LineButton::LineButton(int channel, QWidget *parent) : QAbstractButton(parent), m_channel(channel)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lineButtonAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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
    if (hasFocus())
        paintFocusFrame(painter);
}

void LineButton::paintFocusFrame(QPainter &painter) const
{
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(focusColour(palette()), FocusFrameWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(FocusFrameWidth / 2.0, FocusFrameWidth / 2.0, -FocusFrameWidth / 2.0,
                                             -FocusFrameWidth / 2.0));
}
