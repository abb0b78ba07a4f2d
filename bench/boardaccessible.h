#pragma once

// What assistive technology sees of a board on the bench: the board, with its parts (relays,
// input switches, keys) as children after its own child widgets, each with its name, its
// state and the actions the mouse has on it.

#include <QAccessibleWidget>

#include <QList>

class BoardView;

class BoardViewAccessible final : public QAccessibleWidget {
public:
    explicit BoardViewAccessible(BoardView *view);
    ~BoardViewAccessible() override;

    static QAccessibleInterface *create(const QString &className, QObject *object);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    BoardView *view() const;
    int widgetChildCount() const { return QAccessibleWidget::childCount(); }
    QAccessibleInterface *part(int index) const;

    // The parts' interfaces, made when first asked for and kept, so that a part keeps its id.
    mutable QList<QAccessible::Id> m_partIds;
};
