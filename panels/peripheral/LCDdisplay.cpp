#include "LCDdisplay.h"

TfrmLCD::TfrmLCD(QWidget *launcher)
    : PanelWindow(nullptr, QStringLiteral("frmLCD"), QStringLiteral("LCD Display"),
                  {QPoint(281, 144), QSize(274, 250)}),
      m_launcher(launcher)
{
}

void TfrmLCD::FormClose()
{
    giveBackLauncher(m_launcher);
}
