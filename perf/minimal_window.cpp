// The reference of the start-up benchmark: the least a Qt 6 Widgets program does to show a
// window of the launcher's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(331, 377);
    window.show();
    return app.exec();
}
