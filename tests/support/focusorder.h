#pragma once

// The keyboard order of a window's controls.

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The names from `names`, in the order in which the focus chain from `first` meets them.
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

// The focus as an operator meets it in an active window: the control that holds it, then
// each control that a real Tab press moves it to, until it comes round to the first again.
inline QStringList tabCycle()
{
    constexpr int MostControls = 100; // a cycle that never closes ends here
    QStringList cycle;
    QWidget *first = QApplication::focusWidget();
    QWidget *focus = first;
    while (focus && cycle.size() < MostControls) {
        cycle << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus == first)
            break;
    }
    return cycle;
}
