#pragma once

// What assistive technology sees of a bench widget that draws parts (a board, the line
// monitor): the widget, with its parts as children after its own child widgets, each with its
// name, its state, its text and the actions the mouse has on it.

#include "bench/partedwidget.h"

#include <QAccessibleWidget>

#include <QList>

class PartedWidgetAccessible final : public QAccessibleWidget {
public:
    PartedWidgetAccessible(QWidget *widget, PartedWidget *parted);
    ~PartedWidgetAccessible() override;

    // Makes the accessible interface of every PartedWidget from now on.
    static void installFactory();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    static QAccessibleInterface *create(const QString &className, QObject *object);
    int widgetChildCount() const { return QAccessibleWidget::childCount(); }
    QAccessibleInterface *part(int index) const;

    PartedWidget *m_parted;
    // The parts' interfaces, made when first asked for and kept, so that a part keeps its id.
    mutable QList<QAccessible::Id> m_partIds;
};

// Tells assistive technology what changed between two looks at a widget's parts: a part
// switched or held, a part renamed, a reading's new text. Nothing while no assistive
// technology listens, or when the parts are not the same parts.
void announcePartChanges(QWidget *widget, const QList<BoardPart> &before, const QList<BoardPart> &after);
