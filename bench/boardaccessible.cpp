#include "boardaccessible.h"

#include "boardview.h"

#include <QPointer>
#include <QTimer>

namespace {

// A key pressed by assistive technology stays down this long: long enough for a panel that
// scans the keypad every 100 ms to see it, as it sees a click.
constexpr int AssistedPressMs = 250;

class BoardPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    BoardPartAccessible(BoardView *view, int index)
        : m_view(view), m_index(index)
    {
    }

    bool isValid() const override { return m_view && m_index < m_view->parts().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return part().name;
        if (t == QAccessible::Description && part().operable)
            return part().pressable ? QStringLiteral("Space holds it down, Enter latches it")
                                    : QStringLiteral("Space switches it");
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        return isValid() ? QRect(m_view->mapToGlobal(part().rect.topLeft()), part().rect.size()) : QRect();
    }
    QAccessible::Role role() const override { return isValid() ? part().role : QAccessible::NoRole; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const BoardPart shown = part();
        state.checkable = true;
        state.checked = shown.checked;
        state.pressed = shown.pressable && shown.checked;
        state.readOnly = !shown.operable;
        state.focusable = shown.operable;
        state.focused = m_view->hasFocus() && m_view->partInHand() == m_index;
        state.invisible = !m_view->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !part().operable)
            return {};
        if (part().pressable)
            return {pressAction(), toggleAction()};
        return {toggleAction()};
    }

    // A key: press holds it for a moment, toggle latches it as the right click does. A switch:
    // toggle switches it.
    void doAction(const QString &actionName) override
    {
        if (!isValid() || !part().operable)
            return;
        if (actionName == pressAction() && part().pressable) {
            m_view->pressPart(m_index);
            QTimer::singleShot(AssistedPressMs, m_view, [view = m_view, index = m_index] {
                if (view)
                    view->releasePart(index);
            });
        } else if (actionName == toggleAction()) {
            if (part().pressable)
                m_view->latchPart(m_index);
            else
                m_view->pressPart(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    BoardPart part() const { return m_view->parts().at(m_index); }

    QPointer<BoardView> m_view;
    int m_index;
};

} // namespace

BoardViewAccessible::BoardViewAccessible(BoardView *view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{
}

BoardViewAccessible::~BoardViewAccessible()
{
    for (QAccessible::Id id : m_partIds)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *BoardViewAccessible::create(const QString &, QObject *object)
{
    auto *view = dynamic_cast<BoardView *>(object);
    return view ? new BoardViewAccessible(view) : nullptr;
}

BoardView *BoardViewAccessible::view() const
{
    return static_cast<BoardView *>(widget());
}

int BoardViewAccessible::childCount() const
{
    return widgetChildCount() + int(view()->parts().size());
}

QAccessibleInterface *BoardViewAccessible::child(int index) const
{
    if (index < widgetChildCount())
        return QAccessibleWidget::child(index);
    return part(index - widgetChildCount());
}

QAccessibleInterface *BoardViewAccessible::part(int index) const
{
    if (index < 0 || index >= view()->parts().size())
        return nullptr;
    while (m_partIds.size() <= index) {
        auto *made = new BoardPartAccessible(view(), int(m_partIds.size()));
        m_partIds << QAccessible::registerAccessibleInterface(made);
    }
    return QAccessible::accessibleInterface(m_partIds[index]);
}

int BoardViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const int part = m_partIds.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)));
    return part >= 0 ? widgetChildCount() + part : QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface *BoardViewAccessible::childAt(int x, int y) const
{
    const QPoint inView = view()->mapFromGlobal(QPoint(x, y));
    const QList<BoardPart> parts = view()->parts();
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].rect.contains(inView))
            return part(i);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *BoardViewAccessible::focusChild() const
{
    return view()->hasFocus() && !view()->parts().isEmpty() ? part(view()->partInHand()) : nullptr;
}
