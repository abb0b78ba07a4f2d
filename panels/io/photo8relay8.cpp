#include "photo8relay8.h"

Tfrm8Relay8Photo::Tfrm8Relay8Photo(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm8Relay8Photo"), QStringLiteral("8 Output Relay / 8 Photo Isolator"),
                  {QPoint(215, 128), QSize(428, 335)})
{
}
