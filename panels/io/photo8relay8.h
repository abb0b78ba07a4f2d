#pragma once

// Tfrm8Relay8Photo: the 8 relay output / 8 photo-isolator input panel, shown modally by the launcher. The window holds no controls yet.

#include "panelwindow.h"

class Tfrm8Relay8Photo : public PanelWindow {
    Q_OBJECT

public:
    explicit Tfrm8Relay8Photo(QWidget *parent);
};
