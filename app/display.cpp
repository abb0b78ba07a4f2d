#include "app/display.h"

#include "base/exitstatus.h"
#include "base/message.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::vector<HeldMessage> heldMessages;
QtMessageHandler qtHandler = nullptr;

// What keeps the platform from starting, from what the environment asks of it.
QString whyNoDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    if (!platform.isEmpty() && platform != QLatin1String("xcb"))
        return QStringLiteral("cannot start the Qt platform \"%1\" named by QT_QPA_PLATFORM").arg(platform);
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString why = display.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                          : QStringLiteral("no X server answers on DISPLAY %1").arg(display);
    return QStringLiteral("cannot reach a graphical display (%1); for a headless check run it under xvfb-run").arg(why);
}

// Holds back what Qt says while it starts; its fatal message, the last before the abort, is
// replaced by the program's own line and the end of the program.
void holdOrFail(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category ? context.category : "", text});
        return;
    }
    dio::printError(whyNoDisplay().toLocal8Bit().toStdString());
    std::fflush(stderr);
    ::_exit(dio::exitCode(dio::ExitStatus::Failed));
}

// On a Wayland session that also offers XWayland, the windows go through XWayland: they are
// placed at fixed places on the screen, which native Wayland leaves to the compositor. A
// platform that the user names is kept.
void preferXWayland()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

std::unique_ptr<QApplication> startApplication(int &argc, char **argv)
{
    preferXWayland();
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    qtHandler = qInstallMessageHandler(holdOrFail);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qtHandler(message.type, context, message.text);
    }
    heldMessages.clear();
    return application;
}
