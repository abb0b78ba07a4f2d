#include "photo16.h"

Tfrm16Photo::Tfrm16Photo(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm16Photo"), QStringLiteral("16 Photo Isolator"),
                  {QPoint(201, 144), insideOf(QSize(416, 332)), true})
{
}
