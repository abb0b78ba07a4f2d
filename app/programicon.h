#pragma once

// The program's icon, the one installed in the hicolor theme, for its windows.

#include <QIcon>

class QWidget;

QIcon programIcon();

// Gives the application its icon and shows `firstWindow` with it.
void showWithProgramIcon(QWidget &firstWindow);
