#include "LCDKeyb.h"

TfrmKeyboard::TfrmKeyboard(QWidget *launcher)
    : PanelWindow(nullptr, QStringLiteral("frmKeyboard"), QStringLiteral("LCD Keyboard"),
                  {QPoint(208, 162), QSize(370, 195)}),
      m_launcher(launcher)
{
}

void TfrmKeyboard::FormClose()
{
    giveBackLauncher(m_launcher);
}
