// zoblet-dio: start-up. Reads the options, the user's names of the lines and opens the trace;
// then runs --check-card, a line command (--direction, --set, --get, --watch), --interactive,
// --info, --list-cards, --serve or --run without any window, or else the windows' session on the card
// that the options choose.

#include "app/argumentbytes.h"
#include "app/display.h"
#include "app/options.h"
#include "app/resourcelimits.h"
#include "app/session/namesfile.h"
#include "app/session/session.h"
#include "base/exitstatus.h"
#include "base/message.h"
#include "base/printable.h"
#include "cards/trace.h"
#include "commands/cardinfo.h"
#include "commands/checkcommand.h"
#include "commands/interactivecommand.h"
#include "commands/linecommand.h"
#include "commands/servecommand.h"
#include "timing/realtimescheduling.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A message that may quote an argument: its bytes as given, on one line.
int fail(const QString &message, dio::ExitStatus status)
{
    dio::printError(dio::printable(argumentBytes(message)));
    return dio::exitCode(status);
}

int outputNotWritten(int error)
{
    dio::printError(std::string("standard output: cannot write: ") + std::strerror(error));
    return dio::exitCode(dio::ExitStatus::Failed);
}

// Closes standard output once the program has written all it writes there; what was left in its
// buffer goes out now, so a failure may show only here. A write that failed before was told
// by its writer (the check's report, a trace on standard output), and is not told again.
int closeStandardOutput(int status)
{
    const bool toldBefore = std::ferror(stdout) != 0;
    if (std::fclose(stdout) == 0 || toldBefore)
        return status;
    return outputNotWritten(errno);
}

// The help or the version: all of it reaches standard output, or the program says why not and
// ends with status 1, as GNU tools do.
int printAnswer(const QByteArray &text)
{
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size()))
        return outputNotWritten(errno);
    return closeStandardOutput(dio::exitCode(dio::ExitStatus::Done));
}

// The trace that --trace asks for, with the file it writes to.
struct TraceOutput {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file{nullptr, std::fclose};
    std::unique_ptr<dio::Trace> trace;
};

// Opens the trace; false when its file cannot be opened. A standard output that is closed is
// reported like a failed write, and the program runs without a trace.
bool openTrace(const QString &name, TraceOutput &output)
{
    const auto report = [](const std::string &line) { dio::printError(line); };
    std::string why;
    if (name == QLatin1String("-")) {
        if (std::FILE *out = dio::standardOutputForTrace(why))
            output.trace = std::make_unique<dio::Trace>(out, "standard output", report);
        else
            report("standard output: cannot write the trace: " + why);
        return true;
    }
    const std::string path = argumentBytes(name);
    output.file.reset(dio::openOutputFile(path, why));
    if (!output.file) {
        report(dio::printable(path) + ": cannot write the trace: " + why);
        return false;
    }
    output.trace = std::make_unique<dio::Trace>(output.file.get(), dio::printable(path), report);
    return true;
}

CheckRequest checkRequest(const Options &options, const dio::lines::LineNames &names)
{
    CheckRequest request{.device = argumentBytes(options.device),
                         .confirmed = options.confirmed,
                         .runs = options.runs,
                         .vcdFile = argumentBytes(options.vcdFile),
                         .subdevices = options.subdevices,
                         .labels = names.lineLabels(),
                         .activeLow = names.activeLowLines()};
    if (!options.reportFormat.isEmpty()) {
        request.reportFormat = dio::reportFormatNamed(options.reportFormat.toStdString());
        request.reportFile = argumentBytes(options.reportFile);
    }
    return request;
}

std::vector<std::string> argumentsBytes(const QStringList &arguments)
{
    std::vector<std::string> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(argumentBytes(argument));
    return bytes;
}

ServeRequest serveRequest(const Options &options, const dio::lines::LineNames &names)
{
    return {.vcdFile = argumentBytes(options.vcdFile),
            .labels = names.lineLabels(),
            .program = argumentsBytes(options.program),
            .devicePath = argumentBytes(options.runDevice)};
}

// --active-low: every line of both chips.
constexpr dio::ActiveLowLines AllLinesActiveLow{(1u << dio::LinesPerChip) - 1,
                                                                        (1u << dio::LinesPerChip) - 1};

// The line command that the options ask for, its names resolved; nothing, having said why,
// when one names no line or its value is refused.
std::optional<LineRequest> lineRequest(const Options &options, dio::lines::LineNames names)
{
    LineRequest request{.device = argumentBytes(options.device),
                        .subdevices = options.subdevices,
                        .confirmed = options.confirmed,
                        .holdPeriod = options.holdPeriod,
                        .togglePeriods = options.togglePeriods,
                        .watch = {.period = options.period,
                                  .eventLimit = options.numEvents,
                                  .idleTimeout = options.idleTimeout,
                                  .initialState = options.initialState,
                                  .edges = options.edges,
                                  .debounce = options.debounce,
                                  .clock = options.eventClock},
                        .format = options.format.isEmpty() ? defaultWatchFormat(options.timeShown)
                                                           : argumentBytes(options.format),
                        .quiet = options.quiet,
                        .vcdFile = argumentBytes(options.vcdFile),
                        .names = std::move(names)};
    const LineArguments arguments{argumentsBytes(options.directions), argumentsBytes(options.sets),
                                  argumentsBytes(options.gets), argumentsBytes(options.watches)};
    request.activeLow = options.activeLow ? AllLinesActiveLow : request.names.activeLowLines();
    std::string error;
    if (!resolveLineArguments(arguments, request, error)) {
        dio::printError(error);
        return std::nullopt;
    }
    return request;
}

// A standard descriptor that the program was started without is held by /dev/null, opened the
// other way round, so that writes to it (or reads) still fail as on a closed one, and no file
// that the program opens takes its number: a trace file as descriptor 1 would get the check's
// report.
void holdClosedStandardDescriptors()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    holdClosedStandardDescriptors();
    // A reader of standard output or standard error that goes away (a pipe into `head`, a
    // closed `less`), and a file that outgrows the size limit (`ulimit -f`), make a failed
    // write, rather than a SIGPIPE or SIGXFSZ ending the program with its outputs left on or
    // its help cut short without a word.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << argumentFromBytes(argv[i]);
    const Options options = parseOptions(arguments);
    switch (options.action) {
    case Options::Action::Help:
        return printAnswer(helpText().toLocal8Bit());
    case Options::Action::Version:
        return printAnswer(QByteArrayLiteral("zoblet-dio " ZOBLET_DIO_VERSION "\n"));
    case Options::Action::Fail:
        return fail(options.error, dio::ExitStatus::Refused);
    case Options::Action::Run:
        break;
    }
    // Read once, before anything else is done: a file that is refused ends the program at once.
    const std::optional<dio::lines::LineNames> names = loadNames(options.namesFile);
    if (!names)
        return dio::exitCode(dio::ExitStatus::Refused);
    std::optional<LineRequest> request;
    if ((options.lineCommand() || options.interactive) && !(request = lineRequest(options, *names)))
        return dio::exitCode(dio::ExitStatus::Refused);
    const bool running = !options.program.isEmpty();
    const bool withoutWindows = options.checkCard || request || options.serve || running || options.info
                                || options.listCards;
    if (!withoutWindows) {
        if (const std::string tooSmall = raiseLimitsForWindows(); !tooSmall.empty())
            return fail(QString::fromStdString(tooSmall), dio::ExitStatus::Failed);
    }
    // Before Qt opens files of its own, which could take a closed standard output's number.
    TraceOutput trace;
    if (!options.traceFile.isEmpty() && !openTrace(options.traceFile, trace))
        return dio::exitCode(dio::ExitStatus::Failed);

    // The commands need no window and no display, so they create no application object at all.
    const CommandConsole console{stdin, stdout, stderr, isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1};
    if (options.checkCard)
        return closeStandardOutput(runCardCheck(checkRequest(options, *names), trace.trace.get(), console));
    if (request) {
        // The stepper's real-time scheduling for the command's waits and polls; the command says a refusal.
        dio::timing::RealtimeScheduling scheduling(dio::timing::RealtimeScheduling::Refusal::LeftToCaller);
        request->realtime = {[&scheduling] { return scheduling.begin() ? std::string() : scheduling.refusal().toStdString(); },
                             [&scheduling] { scheduling.end(); }};
        if (options.interactive) {
            const std::unique_ptr<dio::commands::LineReader> reader = dio::commands::consoleReader(console);
            return closeStandardOutput(dio::commands::runInteractive(*request, *reader, trace.trace.get(), console));
        }
        return closeStandardOutput(runLineCommand(*request, trace.trace.get(), console));
    }
    if (options.info)
        return closeStandardOutput(dio::commands::runInfo(
            {.device = argumentBytes(options.device),
             .subdevices = options.subdevices,
             .names = *names,
             .activeLow = options.activeLow ? AllLinesActiveLow : names->activeLowLines()},
            trace.trace.get(), console));
    if (options.listCards)
        return closeStandardOutput(dio::commands::runListCards(console));
    if (options.serve)
        return closeStandardOutput(runServe(serveRequest(options, *names), trace.trace.get(), console));
    if (running)
        return closeStandardOutput(runProgram(serveRequest(options, *names), trace.trace.get(), console));

    const std::unique_ptr<QApplication> app = startApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    app->setDesktopFileName(QStringLiteral("zoblet-dio"));
    return Session({.options = options, .names = *names, .trace = trace.trace.get()}).run(*app);
}
