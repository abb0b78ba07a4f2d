#pragma once

// TToggle: an on-screen toggle switch. A click or Space flips Value (a WordBool: -1 on, 0 off);
// a program can set Value too, and any non-zero value sets the switch on.
//
// A toggle made as an indicator shows only what the program sets: a click or Space leaves it
// as it is. It stays in the tab order, so that the keyboard and a screen reader reach it.
//
// ValueChanged reports every change, `clicked` only the user's, so that showing a value never
// looks like the user asking for it.
//
// Qt's own accessibility serves a switch as a checkable button; an indicator is a check box that
// the user cannot change, with no action. The name is set by the window that places it
// (setAccessibleName), in the words of the board.

#include "kivocx.h"

#include <QAbstractButton>

class QPainter;

class TToggle : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(WordBool Value READ Value WRITE setValue NOTIFY ValueChanged)

public:
    enum class Use { Switch, Indicator };

    explicit TToggle(QWidget *parent = nullptr, Use use = Use::Switch);

    bool isIndicator() const { return m_use == Use::Indicator; }

    WordBool Value() const { return isChecked() ? WordTrue : WordFalse; }
    void setValue(WordBool value) { setChecked(value != 0); }

    QSize sizeHint() const override { return {33, 41}; }

signals:
    void ValueChanged(WordBool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    void paintFocusMark(QPainter &painter) const;

    const Use m_use;
};
