// The references of the start-up benchmark: the least a Qt 6 Widgets program does to show a
// window of the launcher's size; with --with-text, the same window holding a caption and a
// push button with the style's Close icon, the least that a window with text and standard
// icons needs (fonts, the icon theme).

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    const bool withText = argc > 1 && std::strcmp(argv[1], "--with-text") == 0;
    window.setWindowTitle(withText ? QStringLiteral("minimal with text") : QStringLiteral("minimal"));
    window.resize(331, 377);
    if (withText) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("LCD Keyboard")));
        auto *close = new QPushButton(app.style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Close"));
        layout->addWidget(close);
    }
    window.show();
    return app.exec();
}
