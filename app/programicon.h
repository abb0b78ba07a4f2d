#pragma once

// The program's icon, the one installed in the hicolor theme, for its windows: in the sizes of
// a title bar and a task switcher. The desktop's menus and launchers take the larger one
// installed in the theme, through the desktop file.

#include <QIcon>

class QWidget;

QIcon programIcon();

// Gives the application its icon and shows `firstWindow` with it.
void showWithProgramIcon(QWidget &firstWindow);
