#pragma once

// Tfrm16Relay: the 16-relay output panel. After Initialize it copies 16 toggles to the 16
// relay lines of the connector chosen in cbo16Port, every 200 ms; closing switches every
// output of the card off.
//
//   "Port A": Toggle1-Toggle16  -> channels 0-15  (ports 0 and 1)
//   "Port B": Toggle24-Toggle39 -> channels 24-39 (ports 3 and 4)

#include "panels/panelwindow.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QTimer;
class TKivOcx;

class Tfrm16Relay : public PanelWindow {
    Q_OBJECT

public:
    explicit Tfrm16Relay(QWidget *parent);

    QGroupBox *GroupBox2;
    QGroupBox *GroupBox1;
    QPushButton *btnClose16;
    QComboBox *cbo16Port;
    TKivOcx *KivOcx1;
    QPushButton *btnINI;
    QTimer *Timer1;

public slots:
    void btnINIClick();
    void Timer1Timer();
    void btnClose16Click();
    void FormClose() override;

private:
    void addToggles(int first, int last, int left, int top);
    void writeToggles(int firstToggle, int firstChannel);
    void closeSteps();
};
