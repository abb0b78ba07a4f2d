#include "pho8SSR8.h"

Tfrm8SSR8pho::Tfrm8SSR8pho(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm8SSR8pho"), QStringLiteral("8 Photo Input / 8 SSR Output Board"),
                  {QPoint(192, 107), insideOf(QSize(434, 344)), true})
{
}
