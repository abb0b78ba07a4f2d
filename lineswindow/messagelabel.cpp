#include "lineswindow/messagelabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class MessageAccessible final : public QAccessibleWidget {
public:
    explicit MessageAccessible(MessageLabel *label) : QAccessibleWidget(label, QAccessible::Notification) {}

    // A mouse click may select its text; while it says nothing there is nothing to take the focus for.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = state.focusable && !label()->text().isEmpty();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(kind);
    }

private:
    const MessageLabel *label() const { return static_cast<const MessageLabel *>(widget()); }
};

QAccessibleInterface *messageAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("MessageLabel") && object->isWidgetType())
        return new MessageAccessible(static_cast<MessageLabel *>(object));
    return nullptr;
}

} // namespace

MessageLabel::MessageLabel(QWidget *parent) : QLabel(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(messageAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void MessageLabel::say(const QString &message, bool problem)
{
    setStyleSheet(problem ? QStringLiteral("color: #b01010") : QString());
    setText(message);
    if (message.isEmpty())
        return;
    // A notification that shows is what screen readers speak; the label shows already, so it is
    // shown to them again with its new text.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
