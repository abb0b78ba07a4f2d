/*
 * Presents the parts that a widget paints itself to assistive technology as accessible children,
 * each addressed by its index in PartedWidget::parts(). Once the factory is installed, Qt asks it
 * for a widget's interface, which makes the part interfaces on demand and lists them after the
 * widget's real children. Queries read the parts afresh, and actions go back to the PartedWidget
 * by index. Changes travel the other way: announcePartChanges compares two snapshots of the parts
 * and sends events that name the widget and a child index.
 */
#include "bench/boardaccessible.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// A key pressed by assistive technology stays down this long: long enough for a panel that
// scans the keypad every 100 ms to see it, as it sees a click.
constexpr int AssistedPressMs = 250;

// The role decides more than the label: such a part is not checkable, offers the text interface,
// and has its value changes announced as text updates too.
bool readsOut(const BoardPart &part)
{
    return part.role == QAccessible::StaticText;
}

// Holds only the widget and an index, no copy of the part, so an answer reflects the part as it is
// at the time of the call. Assistive technology may keep the interface after the widget is gone,
// which is why the methods that need the part check isValid() first.
class BoardPartAccessible final : public QAccessibleInterface,
                                  public QAccessibleActionInterface,
                                  public QAccessibleTextInterface {
public:
    BoardPartAccessible(QWidget *widget, PartedWidget *parted, int index)
        : m_widget(widget), m_parted(parted), m_index(index)
    {
    }

    // The widget is tested first because m_parted is the same object and dangles once the widget
    // is destroyed. The index is tested because the list of parts may have become shorter.
    bool isValid() const override { return m_widget && m_index < m_parted->parts().size(); }
    // A part has no QObject of its own, so its events have to be sent for the widget with a child
    // index.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const BoardPart shown = part();
        switch (t) {
        case QAccessible::Name:
            return shown.name;
        case QAccessible::Value:
            return shown.value;
        case QAccessible::Description:
            return descriptionOf(shown);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // A part's rectangle is in the widget's coordinates: only the corner is mapped to the
        // screen, and the size is kept.
        return isValid() ? QRect(m_widget->mapToGlobal(part().rect.topLeft()), part().rect.size()) : QRect();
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
        state.checkable = !readsOut(shown) && shown.choices.isEmpty();
        state.checked = shown.checked;
        state.pressed = shown.pressable && shown.checked;
        state.readOnly = !shown.operable;
        state.focusable = shown.operable;
        // Both conditions are needed: a part can be in hand while the keyboard is in another
        // widget. PartedWidgetAccessible::focusChild() applies the same rule.
        state.focused = m_widget->hasFocus() && m_parted->partInHand() == m_index;
        state.invisible = !m_widget->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        // Offered only for parts that read out, so that a switch or a key is not taken for a piece
        // of text.
        if (type == QAccessible::TextInterface && isValid() && readsOut(part()))
            return static_cast<QAccessibleTextInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !part().operable)
            return {};
        const BoardPart shown = part();
        if (!shown.choices.isEmpty())
            return QStringList{pressAction()} + shown.choices;
        if (shown.pressable)
            return {pressAction(), toggleAction()};
        return {toggleAction()};
    }

    // A key: press holds it for a moment, toggle latches it as the right click does. A switch:
    // toggle switches it. A part with choices: press steps to the next, as a click does, and
    // each choice sets itself.
    void doAction(const QString &actionName) override
    {
        if (!isValid() || !part().operable)
            return;
        const BoardPart shown = part();
        // The choices are looked up first, and the position found in the list is the number that
        // choosePart gets.
        if (const int choice = shown.choices.indexOf(actionName); choice >= 0) {
            m_parted->choosePart(m_index, choice);
        } else if (actionName == pressAction() && !shown.choices.isEmpty()) {
            m_parted->pressPart(m_index);
        } else if (actionName == pressAction() && shown.pressable) {
            m_parted->pressPart(m_index);
            // The widget is the timer's context, so the release is dropped if the widget is
            // destroyed within the delay. The lambda copies what it needs rather than capturing
            // this, since this interface may be deleted before the timer fires.
            QTimer::singleShot(AssistedPressMs, m_widget, [widget = m_widget, parted = m_parted, index = m_index] {
                if (widget)
                    parted->releasePart(index);
            });
        } else if (actionName == toggleAction()) {
            if (shown.pressable)
                m_parted->latchPart(m_index);
            else
                m_parted->pressPart(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The text of a part that reads out, its characters spread evenly across the part's
    // rectangle: exactly so for the display's cells, near enough for a reading.
    QString text(int startOffset, int endOffset) const override
    {
        return textNow().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(textNow().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect whole = rect();
        const int count = characterCount();
        if (offset < 0 || offset >= count)
            return {};
        // Both edges are computed from the whole width, so rounding leaves no gap between
        // neighbours: 3 characters over 100 pixels start at 0, 33 and 66, and are 33, 33 and 34
        // wide.
        const int left = whole.left() + whole.width() * offset / count;
        const int right = whole.left() + whole.width() * (offset + 1) / count;
        return {left, whole.top(), right - left, whole.height()};
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QRect whole = rect();
        // Also keeps the division below from dividing by zero: the empty rectangle of an invalid
        // part contains no point. Inside, the distance from the left is less than the width, so 50
        // of 100 pixels with 3 characters gives 150 / 100 = 1, and the result stays below the
        // count.
        if (!whole.contains(point))
            return -1;
        return (point.x() - whole.left()) * characterCount() / whole.width();
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // Needs a valid index, so callers check isValid() first. It returns a copy, which lets a
    // method that takes it once work from one consistent state.
    BoardPart part() const { return m_parted->parts().at(m_index); }
    QString textNow() const { return isValid() ? part().value : QString(); }

    static QString descriptionOf(const BoardPart &shown)
    {
        if (!shown.operable)
            return {};
        if (!shown.choices.isEmpty())
            return QStringLiteral("Space sets the next of: %1").arg(shown.choices.join(QStringLiteral(", ")));
        return shown.pressable ? QStringLiteral("Space holds it down, Enter latches it")
                               : QStringLiteral("Space switches it");
    }

    // Becomes null when the widget is destroyed, which also tells that m_parted may no longer be
    // used.
    QPointer<QWidget> m_widget;
    PartedWidget *m_parted; // the same object as m_widget
    int m_index;
};

} // namespace

PartedWidgetAccessible::PartedWidgetAccessible(QWidget *widget, PartedWidget *parted)
    : QAccessibleWidget(widget, QAccessible::Grouping), m_parted(parted)
{
}

// The part interfaces belong to no QObject whose end would make Qt drop them, so they are removed
// from Qt's registry here, which deletes them.
PartedWidgetAccessible::~PartedWidgetAccessible()
{
    for (QAccessible::Id id : m_partIds)
        QAccessible::deleteAccessibleInterface(id);
}

void PartedWidgetAccessible::installFactory()
{
    // The static's initializer runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(create);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *PartedWidgetAccessible::create(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    auto *parted = dynamic_cast<PartedWidget *>(object);
    // Null for any other object lets Qt go on to its other factories, so ordinary widgets keep
    // their usual interfaces.
    return widget && parted ? new PartedWidgetAccessible(widget, parted) : nullptr;
}

int PartedWidgetAccessible::childCount() const
{
    return widgetChildCount() + int(m_parted->parts().size());
}

// Real child widgets come first, then the parts: with 2 child widgets and 3 parts, indices 0 and 1
// are widgets, 2 to 4 are parts, and child(3) is part 1. childCount(), indexOfChild() and
// announcePartChanges() rely on this order.
QAccessibleInterface *PartedWidgetAccessible::child(int index) const
{
    if (index < widgetChildCount())
        return QAccessibleWidget::child(index);
    return part(index - widgetChildCount());
}

QAccessibleInterface *PartedWidgetAccessible::part(int index) const
{
    if (index < 0 || index >= m_parted->parts().size())
        return nullptr;
    // Fills the list in order, so that position i always holds the id of part i: a first call for
    // part 2 makes parts 0, 1 and 2. Interfaces are not removed when the parts become fewer; they
    // report themselves invalid until the index exists again.
    while (m_partIds.size() <= index) {
        auto *made = new BoardPartAccessible(widget(), m_parted, int(m_partIds.size()));
        m_partIds << QAccessible::registerAccessibleInterface(made);
    }
    return QAccessible::accessibleInterface(m_partIds[index]);
}

int PartedWidgetAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Matched by registered id, whose position in the list is the part's index; an interface that
    // is not among them is left to the base class.
    const int part = m_partIds.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)));
    return part >= 0 ? widgetChildCount() + part : QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface *PartedWidgetAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates, the parts' rectangles are in the widget's. Where
    // parts overlap, the first in the list wins, and a point on no part falls through to the child
    // widgets.
    const QPoint inWidget = widget()->mapFromGlobal(QPoint(x, y));
    const QList<BoardPart> parts = m_parted->parts();
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].rect.contains(inWidget))
            return part(i);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *PartedWidgetAccessible::focusChild() const
{
    const int inHand = m_parted->partInHand();
    return widget()->hasFocus() && inHand >= 0 ? part(inHand) : nullptr;
}

// Compares the snapshots index by index, so both must list the same parts in the same order. If
// their lengths differ, the indices no longer match and nothing is announced.
void announcePartChanges(QWidget *widget, const QList<BoardPart> &before, const QList<BoardPart> &after)
{
    if (!QAccessible::isActive() || before.size() != after.size())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // The parts are the last children, so with 5 children and 3 parts the first part is child 2.
    // This holds only while `after` is as long as the widget's current list of parts.
    const int first = accessible->childCount() - int(after.size());
    for (int i = 0; i < after.size(); ++i) {
        if (after[i].checked != before[i].checked) {
            QAccessible::State changed;
            // In this event a set bit means that the state changed, not that it is now on; the
            // listener asks state() for the new value. A pressable part's pressed state follows
            // checked, so both bits are set for it.
            changed.checked = true;
            changed.pressed = after[i].pressable;
            QAccessibleStateChangeEvent event(widget, changed);
            event.setChild(first + i);
            QAccessible::updateAccessibility(&event);
        }
        if (after[i].name != before[i].name) {
            QAccessibleEvent event(widget, QAccessible::NameChanged);
            event.setChild(first + i);
            QAccessible::updateAccessibility(&event);
        }
        if (after[i].value != before[i].value) {
            // A part that reads out is offered as text and as a value, so a new reading is
            // announced both ways: first as the old text replaced from offset 0, then as a value
            // change.
            if (readsOut(after[i])) {
                QAccessibleTextUpdateEvent event(widget, 0, before[i].value, after[i].value);
                event.setChild(first + i);
                QAccessible::updateAccessibility(&event);
            }
            QAccessibleValueChangeEvent event(widget, after[i].value);
            event.setChild(first + i);
            QAccessible::updateAccessibility(&event);
        }
    }
}
