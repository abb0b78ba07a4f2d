#pragma once

// Tfrm8Relay8Photo: the 8 relay output / 8 photo-isolator input panel. Its logic is the mixed
// panels' (mixedpanel.h); this window gives it its layout: the relay toggles in the upper box
// "TB2 (8 Output Relay)", the input lamps in the lower box "TB1 (Input Photo Isolator)".
//
// Toggle36-Toggle39 are children of the window itself, over the upper box at the places of
// Toggle12-Toggle15, and come last, so that they lie over everything.

#include "panels/io/mixedpanel.h"

class Tfrm8Relay8Photo : public MixedPanel {
    Q_OBJECT

public:
    explicit Tfrm8Relay8Photo(QWidget *parent);

    QGroupBox *GroupBox1;
    QPushButton *btnIni;
    QComboBox *cbo8re8Pho;
    QGroupBox *grpPortB;
    TKivOcx *KivOcx1;
    QPushButton *btnClose;
    QTimer *tmrTimer88;

public slots:
    void tmrTimer88Timer();
};
