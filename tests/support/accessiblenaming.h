#pragma once

// Whether assistive technology can tell a window's controls apart, read through Qt's
// accessibility interfaces as the platform's bridge reads them.

#include <QAccessible>
#include <QStringList>

// An object that the user acts on or that shows a state of its own.
inline bool isInteractive(QAccessibleInterface *object)
{
    static const QList<QAccessible::Role> roles{
        QAccessible::Button,   QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::SpinBox,  QAccessible::EditableText, QAccessible::Slider};
    return roles.contains(object->role()) || object->state().focusable;
}

// "parent > child: problem" for every interactive object without a name, or with the name of
// an interactive sibling, anywhere under `object`.
inline QStringList namingFaults(QAccessibleInterface *object, const QString &path)
{
    QStringList faults;
    QStringList namesSeen;
    for (int i = 0; i < object->childCount(); ++i) {
        QAccessibleInterface *child = object->child(i);
        const QString name = child->text(QAccessible::Name);
        const QString where = path + QStringLiteral(" > ") + (child->object() ? child->object()->objectName() : name);
        if (isInteractive(child)) {
            if (name.trimmed().isEmpty())
                faults << where + QStringLiteral(": no name");
            else if (namesSeen.contains(name))
                faults << where + QStringLiteral(": same name as a sibling, ") + name;
            namesSeen << name;
        }
        faults << namingFaults(child, where);
    }
    return faults;
}
