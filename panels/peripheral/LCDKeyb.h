#pragma once

// TfrmKeyboard: the keypad panel. After Initialize it scans the 24-key matrix on CN1 ten
// times a second and appends the legend of every key it finds held to mmoDisplay.
//
//   port 1 (PB0-PB4): the five column lines, driven one at a time
//   port 0 (PA0-PA4): the five row lines, read back; bits 5-7 are ignored
//
// Shown modelessly while the launcher is disabled; whenever it hides it enables the launcher
// again and gives it the focus.

#include "panels/panelwindow.h"

class GrowingTextBox;
class QPushButton;
class QTimer;
class TKivOcx;

class TfrmKeyboard : public PanelWindow {
    Q_OBJECT

public:
    // `launcher` is the window to give back; it is not this window's parent, since disabling
    // the launcher would disable this window too.
    explicit TfrmKeyboard(QWidget *launcher);

    GrowingTextBox *mmoDisplay;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QPushButton *BitBtn3;
    TKivOcx *KivOcx1;
    QTimer *Timer1;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Timer1Timer();
    void FormClose() override;

private:
    void closeSteps();

    QWidget *m_launcher;
};
