#pragma once

// TfrmStepper: the stepper motor panel, shown modally by the launcher. The window holds no controls yet.

#include "panelwindow.h"

class TfrmStepper : public PanelWindow {
    Q_OBJECT

public:
    explicit TfrmStepper(QWidget *parent);
};
