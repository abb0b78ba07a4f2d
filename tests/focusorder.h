#pragma once

// The keyboard order of a window's controls: the names from `names`, in the order in which
// the focus chain from `first` meets them.

#include <QStringList>
#include <QWidget>

inline QStringList focusOrder(QWidget *first, const QStringList &names)
{
    QStringList order;
    QWidget *widget = first;
    do {
        if (names.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first);
    return order;
}
