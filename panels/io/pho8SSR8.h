#pragma once

// Tfrm8SSR8pho: the 8 photo-isolator input / 8 SSR output panel, shown modally by the launcher. The window holds no controls yet.

#include "panelwindow.h"

class Tfrm8SSR8pho : public PanelWindow {
    Q_OBJECT

public:
    explicit Tfrm8SSR8pho(QWidget *parent);
};
