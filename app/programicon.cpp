#include "app/programicon.h"

#include <QApplication>
#include <QWidget>

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {48, 128})
        icon.addFile(QStringLiteral(":/icon/%1x%1/zoblet-dio.png").arg(size));
    return icon;
}

// Qt sends a window's icon to the X server when it makes the window, and once more when the
// widget takes the application's icon; in its two sizes the icon is 73 KB.
// The window is therefore made before the application has its icon, so that it goes once.
void showWithProgramIcon(QWidget &firstWindow)
{
    firstWindow.winId(); // makes the window
    QApplication::setWindowIcon(programIcon());
    firstWindow.show();
}
