#pragma once

// TToggle: an on-screen toggle switch. A click flips Value (a WordBool: -1 on, 0 off); a
// program can set Value too, and any non-zero value sets the switch on.
//
// ValueChanged reports every change, `clicked` only the user's, so that showing a value never
// looks like the user asking for it.
//
// Qt's own accessibility serves it as a checkable button; its name is set by the window that
// places it (setAccessibleName), in the words of the board.

#include "devices/kivocx.h"

#include <QAbstractButton>

class QPainter;

class TToggle : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(WordBool Value READ Value WRITE setValue NOTIFY ValueChanged)

public:
    explicit TToggle(QWidget *parent = nullptr);

    WordBool Value() const { return isChecked() ? WordTrue : WordFalse; }
    void setValue(WordBool value) { setChecked(value != 0); }

    QSize sizeHint() const override { return {33, 41}; }

signals:
    void ValueChanged(WordBool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintFocusMark(QPainter &painter) const;
};
