// zoblet-dio: start-up. Reads the options, picks the card, creates the eight windows in
// order (and the bench for the simulated card) and runs the event loop; or, for --check-card,
// runs the loopback check without any window.

#include "benchwindow.h"
#include "checkcommand.h"
#include "comedicard.h"
#include "kivocx.h"
#include "main8255.h"
#include "options.h"
#include "simcard.h"
#include "trace.h"
#include "windows.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char *Version = "0.1.0";

// Qt aborts when its platform cannot open a display; say why in one line instead. Only the
// X11 case is checked: a local display whose socket is missing, or no DISPLAY at all.
bool displayReachable(QString &why)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        why = QStringLiteral("DISPLAY is not set");
        return false;
    }
    const QString localPrefix = display.startsWith(QLatin1String("unix:")) ? QStringLiteral("unix:")
                                                                          : QStringLiteral(":");
    if (!display.startsWith(localPrefix))
        return true;
    const QString number = display.mid(localPrefix.size()).section(QLatin1Char('.'), 0, 0);
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number))
        return true;
    why = QStringLiteral("no X server answers on DISPLAY %1").arg(display);
    return false;
}

void printError(const char *message)
{
    std::fprintf(stderr, "zoblet-dio: %s\n", message);
}

int fail(const QString &message, int status)
{
    printError(qPrintable(message));
    return status;
}

// The simulated card, and the bench that draws its boards.
int runOnSimulatedCard(QApplication &app, dio::Trace *trace)
{
    dio::sim::SimCard card;
    TKivOcx::useCard(&card, trace);

    Windows windows;
    BenchWindow bench(card);
    bench.followPanels(windows.inCreationOrder());

    windows.frmMain->show();
    bench.show();
    return app.exec();
}

// A real card through comedi: it opens when a panel initializes, and says on standard error,
// one line each, why it cannot.
int runOnComediCard(QApplication &app, const QString &device, dio::Trace *trace)
{
    dio::comedi::ComediCard card(device.toStdString(), dio::comedi::comedilibCalls(),
                                 [](const std::string &line) { printError(line.c_str()); });
    TKivOcx::useCard(&card, trace);

    Windows windows;
    windows.frmMain->show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Options options = parseOptions(arguments);
    switch (options.action) {
    case Options::Action::Help:
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    case Options::Action::Version:
        std::printf("zoblet-dio %s\n", Version);
        return 0;
    case Options::Action::Fail:
        return fail(options.error, 2);
    case Options::Action::Run:
        break;
    }
    QString why;
    if (!options.checkCard && !displayReachable(why))
        return fail(QStringLiteral("cannot reach a graphical display (%1); "
                                   "for a headless check run it under xvfb-run").arg(why), 1);

    std::unique_ptr<std::FILE, int (*)(std::FILE *)> traceFile(nullptr, std::fclose);
    std::unique_ptr<dio::Trace> trace;
    if (options.traceFile == QLatin1String("-")) {
        trace = std::make_unique<dio::Trace>(stdout);
    } else if (!options.traceFile.isEmpty()) {
        traceFile.reset(std::fopen(QFile::encodeName(options.traceFile).constData(), "w"));
        if (!traceFile)
            return fail(QStringLiteral("cannot write the trace to %1: %2")
                            .arg(options.traceFile, QString::fromLocal8Bit(std::strerror(errno))), 1);
        trace = std::make_unique<dio::Trace>(traceFile.get());
    }

    // The check needs no window and no display, so it creates no application object at all.
    if (options.checkCard)
        return runCardCheck(QFile::encodeName(options.device).toStdString(), options.confirmed, trace.get(),
                            {stdin, stdout, stderr, isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1});

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return options.simulated() ? runOnSimulatedCard(app, trace.get())
                               : runOnComediCard(app, options.device, trace.get());
}
