#include "stepper.h"

TfrmStepper::TfrmStepper(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frmStepper"), QStringLiteral("Stepper Motor Control"),
                  {QPoint(300, 217), QSize(262, 188)})
{
}
