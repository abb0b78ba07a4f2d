#pragma once

// Tfrm16Photo: the 16 photo-isolator input panel. Initialize programs both 8255s as inputs;
// from then on, every 300 ms, the 16 inputs of the connector chosen in cbo16Photo light the
// lamps of the same number. The panel writes nothing to the card.
//
//   "Port A": channels 0-15  -> LED0-LED15
//   "Port B": channels 24-39 -> LED24-LED39
//
// Both sets stand at the same places; Initialize hides the set of the other connector.

#include "panels/panelwindow.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QTimer;
class TKivOcx;

class Tfrm16Photo : public PanelWindow {
    Q_OBJECT

public:
    explicit Tfrm16Photo(QWidget *parent);

    QComboBox *cbo16Photo;
    QPushButton *btnIni;
    TKivOcx *KivOcx1;
    QTimer *tmr16Photo;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QPushButton *btnClose;

public slots:
    void btnIniClick();
    void tmr16PhotoTimer();
    void btnCloseClick();
    void FormClose() override;

private:
    void addLamps(QGroupBox *box, int first, int last, int height, bool withTooltip);
    void readInputs(int firstChannel);
    void closeSteps();
};
