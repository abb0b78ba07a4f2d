#pragma once

// TLED: an on-screen lamp. Value 1 lights it, 0 darkens it (any non-zero value lights it).
//
// For assistive technology a lamp is a check box that the user cannot change: checked while
// lit, with the value 1 or 0, and a change of either is announced. Its name is set by the
// window that places it (setAccessibleName), in the words of the board.

#include <QColor>
#include <QWidget>

class TLED : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue NOTIFY ValueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit TLED(QWidget *parent = nullptr);

    int Value() const { return m_value; }
    void setValue(int value);
    bool isLit() const { return m_value != 0; }

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {16, 16}; }

signals:
    void ValueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void announceChange(bool wasLit);

    int m_value = 0;
    QColor m_color = QColor(230, 30, 30);
};
