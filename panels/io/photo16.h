#pragma once

// Tfrm16Photo: the 16 photo-isolator input panel, shown modally by the launcher. The window holds no controls yet.

#include "panelwindow.h"

class Tfrm16Photo : public PanelWindow {
    Q_OBJECT

public:
    explicit Tfrm16Photo(QWidget *parent);
};
