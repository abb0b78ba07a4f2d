#pragma once

// Tfrm8SSR8pho: the 8 photo-isolator input / 8 SSR output panel. Its logic is the mixed
// panels' (mixedpanel.h); this window gives it its layout: the input lamps in the upper box
// "TB1 (8 Photo Input)", the SSR toggles in the lower box "TB2 (8 SSR Output)", where the
// "Port B" toggles stand 16 pixels above the "Port A" ones.

#include "panels/io/mixedpanel.h"

class Tfrm8SSR8pho : public MixedPanel {
    Q_OBJECT

public:
    explicit Tfrm8SSR8pho(QWidget *parent);

    QComboBox *cbo8SSR8pho;
    QPushButton *btnIni;
    TKivOcx *KivOcx1;
    QTimer *tmr8SSR8pho;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QPushButton *btnClose;

public slots:
    void tmr8SSR8phoTimer();
};
