// zoblet-dio: start-up. Reads the options and the user's names of the lines, picks the card,
// creates the eight windows in order (and the bench for the simulated card) and runs the event
// loop; for --lines, the Lines window alone in place of the eight; or, for --check-card and the
// line commands (--direction, --set, --get, --watch), runs the command without any window.
// However the windows' run ends, it ends with every port that was driven non-zero written 0.

#include "argumentbytes.h"
#include "benchchoices.h"
#include "benchwindow.h"
#include "checkcommand.h"
#include "comedicard.h"
#include "display.h"
#include "displayloss.h"
#include "endingguard.h"
#include "kivocx.h"
#include "linecommand.h"
#include "linenames.h"
#include "lineswindow.h"
#include "main8255.h"
#include "openwatchingcard.h"
#include "options.h"
#include "printable.h"
#include "programicon.h"
#include "timing/realtimescheduling.h"
#include "rememberedchoices.h"
#include "resourcelimits.h"
#include "safecard.h"
#include "showafterfirstpaint.h"
#include "signals.h"
#include "simcard.h"
#include "trace.h"
#include "tracedcard.h"
#include "vcdwriter.h"
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

void printError(std::string_view message)
{
    std::fprintf(stderr, "zoblet-dio: %.*s\n", int(message.size()), message.data());
}

// A message that may quote an argument: its bytes as given, on one line.
int fail(const QString &message, int status)
{
    printError(dio::printable(argumentBytes(message)));
    return status;
}

constexpr int OutputNotWritten = 1;

int outputNotWritten(int error)
{
    printError(std::string("standard output: cannot write: ") + std::strerror(error));
    return OutputNotWritten;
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
    return closeStandardOutput(0);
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
    const auto report = [](const std::string &line) { printError(line); };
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
                         .labels = names.lineLabels()};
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

// The line command that the options ask for, its names resolved; nothing, having said why,
// when one names no line or its value is refused.
std::optional<LineRequest> lineRequest(const Options &options, dio::lines::LineNames names)
{
    LineRequest request{.device = argumentBytes(options.device),
                        .subdevices = options.subdevices,
                        .confirmed = options.confirmed,
                        .watch = {.period = options.period,
                                  .eventLimit = options.numEvents,
                                  .idleTimeout = options.idleTimeout,
                                  .initialState = options.initialState},
                        .vcdFile = argumentBytes(options.vcdFile),
                        .names = std::move(names)};
    if (!options.format.isEmpty())
        request.format = argumentBytes(options.format);
    const LineArguments arguments{argumentsBytes(options.directions), argumentsBytes(options.sets),
                                  argumentsBytes(options.gets), argumentsBytes(options.watches)};
    std::string error;
    if (!resolveLineArguments(arguments, request, error)) {
        printError(error);
        return std::nullopt;
    }
    return request;
}

// The user's names of the lines from a names file, or none; nothing, having said why (and
// `note`), when the file cannot be read or is refused.
std::optional<dio::lines::LineNames> loadNames(const QString &file, const std::string &note = {})
{
    if (file.isEmpty())
        return dio::lines::LineNames();
    const std::string path = argumentBytes(file);
    std::string error;
    std::optional<dio::lines::LineNames> names = dio::lines::LineNames::load(path, dio::printable(path), error);
    if (!names)
        printError(error + note);
    return names;
}

// What a termination signal or the loss of the display does before the program ends: the panel
// that shows, and the Lines window, close as the operator would close them. False when none
// was closed.
bool closeShownPanel(const QList<QWidget *> &closable)
{
    bool closed = false;
    for (QWidget *window : closable) {
        if (window->isVisible() && window->close())
            closed = true;
    }
    return closed;
}

// Each line a real card reports goes to standard error, and to the Lines window once it listens.
struct CardReports {
    std::function<void(const QString &line)> listener;

    void operator()(const std::string &line) const
    {
        printError(line);
        if (listener)
            listener(QString::fromStdString(line));
    }
};

// What start-up knows of the card that the windows cannot: whether it is real, and its reports.
struct CardFacts {
    QString realDevice; // empty for the simulated card
    CardReports *reports = nullptr;
};

// The --vcd record of the card's lines from start-up on, written out a few times a second.
class LineRecord {
public:
    // Records nothing when `path` is empty; says on standard error why it cannot record.
    LineRecord(const QString &path, dio::LineObservers &observers, dio::VcdWriter::Clock clock,
               const dio::LineLabels &labels)
    {
        if (path.isEmpty())
            return;
        std::string error;
        m_writer = dio::VcdWriter::create(
            argumentBytes(path), observers, std::move(clock), [](const std::string &line) { printError(line); },
            error, labels);
        if (!m_writer) {
            printError(error);
            m_refused = true;
            return;
        }
        QObject::connect(&m_flushes, &QTimer::timeout, [this] { m_writer->flush(); });
        m_flushes.start(dio::VcdWriter::FlushInterval);
    }

    bool refused() const { return m_refused; }

    // Writes out what is left, with the record's closing time, and records no more.
    void finish()
    {
        m_flushes.stop();
        m_writer.reset();
    }

private:
    std::unique_ptr<dio::VcdWriter> m_writer;
    QTimer m_flushes;
    bool m_refused = false;
};

// The program's end, after the shown panel's own close steps: a panel may leave its lines
// driven when it closes (a stepper holds its pattern, a keypad panel its column), which is
// right while the program runs, but nothing would switch them off after it. The guard stands
// by for a program that gets stuck before this.
class ProgramEnd {
public:
    ProgramEnd(dio::SafeCard &card, dio::Trace *trace) : m_card(card), m_trace(trace), m_guard(card) {}

    const EndingGuard &guard() const { return m_guard; }

    // Writes 0 to every port driven non-zero during the run, in the trace as "programEnd".
    void run()
    {
        if (m_ran)
            return;
        m_ran = true;
        std::optional<dio::TracedCard> traced;
        if (m_trace)
            traced.emplace(m_card, *m_trace, "programEnd");
        dio::Card &card = traced ? static_cast<dio::Card &>(*traced) : m_card;
        card.switchOff(m_card.drivenPorts());
        m_guard.standDown();
    }

private:
    dio::SafeCard &m_card;
    dio::Trace *m_trace;
    EndingGuard m_guard;
    bool m_ran = false;
};

// Run when the display is lost, right before Qt ends the program with status 1.
void endWithoutDisplay(const QList<QWidget *> &closable, LineRecord &record, ProgramEnd &end)
{
    const bool closed = closeShownPanel(closable);
    end.run();
    record.finish();
    printError(closed ? "lost the connection to the display; the shown panel was closed, and the program ends"
                      : "lost the connection to the display; the program ends");
}

// The bench that draws the simulated card's boards. It is made once the launcher shows, and
// shows right after the launcher is drawn, so that neither the launcher's showing nor its first
// paint waits for the bench.
class Bench {
public:
    // Shown after `first` is drawn; follows the panels among `windows`. The boards and the
    // recordings' folder are those of the last run, and kept for the next.
    Bench(dio::sim::SimCard &card, QWidget &first, const QList<QWidget *> &windows, RememberedChoices &choices)
        : m_window(card), m_afterLauncher(first, m_window)
    {
        m_window.followPanels(windows);
        keepBenchChoices(m_window, choices);
        dio::timing::RealtimeScheduling::setRefusalListener([this](const QString &reason) {
            m_window.showStepperNote(QStringLiteral("The motor runs without real-time scheduling, so a busy "
                                                    "machine may delay its steps: ")
                                     + reason);
        });
    }
    ~Bench() { dio::timing::RealtimeScheduling::setRefusalListener(nullptr); }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    BenchWindow &window() { return m_window; }

private:
    BenchWindow m_window;
    const ShowAfterFirstPaint m_afterLauncher;
};

// The Lines window over the program's card, its calls traced under its own name, told by the
// card's observers of every change of direction. On a real card it asks before it first drives a
// line, and shows why the card does not open.
class Lines {
public:
    Lines(dio::Card &card, dio::LineObservers &observers, dio::Trace *trace, const CardFacts &facts)
        : m_window(traced(card, trace), observers)
    {
        if (!facts.realDevice.isEmpty()) {
            m_window.setWindowTitle(QStringLiteral("Lines: %1").arg(facts.realDevice));
            m_window.askBeforeDriving(facts.realDevice, [](const QString &question) {
                return TfrmMain::confirmationBox(question)->exec() == QMessageBox::Yes;
            });
        } else {
            m_window.setWindowTitle(QStringLiteral("Lines: simulated card"));
        }
        if (facts.reports) {
            m_reports = facts.reports;
            m_reports->listener = [this](const QString &line) { m_window.showCardReport(line); };
        }
    }
    ~Lines()
    {
        if (m_reports)
            m_reports->listener = nullptr;
    }
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;

    LinesWindow &window() { return m_window; }

    void open()
    {
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }

private:
    dio::Card &traced(dio::Card &card, dio::Trace *trace)
    {
        if (!trace)
            return card;
        return m_traced.emplace(card, *trace, "frmLines");
    }

    std::optional<dio::TracedCard> m_traced;
    LinesWindow m_window;
    CardReports *m_reports = nullptr;
};

// The names of the lines in the windows: those of --names, whose file is remembered for the next
// run, or else those of the file remembered from an earlier run, while it can be read.
dio::lines::LineNames namesForWindows(const Options &options, const dio::lines::LineNames &given,
                                      RememberedChoices &choices)
{
    if (!options.namesFile.isEmpty()) {
        choices.setNamesFile(QDir::current().absoluteFilePath(options.namesFile));
        return given;
    }
    const std::optional<dio::lines::LineNames> remembered =
        loadNames(choices.namesFile(), " (the names file of the last run; the lines keep their own names)");
    return remembered ? *remembered : given;
}

bool anyShown(const QList<QWidget *> &windows)
{
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) { return window->isVisible(); });
}

// The eight windows over `card`, or the Lines window alone for --lines, and the bench when
// `benchCard` is the simulated card, from the first showing to the program's end. A real card
// opens when a panel initializes, and says on standard error, one line each, why it cannot. The
// user's `names` of the lines go into the record and the Lines window.
int runWindows(QApplication &app, dio::Card &card, dio::sim::SimCard *benchCard, dio::LineObservers &observers,
               dio::VcdWriter::Clock clock, const Options &options, const dio::lines::LineNames &names,
               dio::Trace *trace, const CardFacts &facts)
{
    dio::SafeCard safeCard(card);
    ProgramEnd end(safeCard, trace);
    if (!end.guard().started()) {
        printError("cannot guard the program's end: " + end.guard().whyNotStarted());
        return 1;
    }
    RememberedChoices choices([](const QString &line) { printError(line.toLocal8Bit().toStdString()); });
    const dio::lines::LineNames windowNames = namesForWindows(options, names, choices);
    LineRecord record(options.vcdFile, observers, std::move(clock), windowNames.lineLabels());
    if (record.refused())
        return 1;
    Lines lines(safeCard, observers, trace, facts);
    lines.window().setLabels(windowNames.lineLabels());
    // The panels' Initialize takes the lines over from the Lines window.
    dio::OpenWatchingCard panelsCard(safeCard, [&lines] { lines.window().panelOpenedCard(); });
    TKivOcx::useCard(&panelsCard, trace);
    std::unique_ptr<Windows> windows;
    QList<QWidget *> panels;
    if (!options.lines) {
        windows = std::make_unique<Windows>();
        panels = windows->inCreationOrder().mid(1);
        lines.window().setPanelShown([&panels] { return anyShown(panels); });
        windows->frmMain->offerLines([&lines] { lines.open(); });
    } else {
        QObject::connect(&lines.window(), &LinesWindow::closed, &app, &QCoreApplication::quit);
    }
    const QList<QWidget *> closable = QList<QWidget *>(panels) << &lines.window();
    TerminationSignals termination([&closable] { closeShownPanel(closable); });
    const DisplayLoss displayLoss([&] { endWithoutDisplay(closable, record, end); });
    QWidget &first = windows ? static_cast<QWidget &>(*windows->frmMain) : lines.window();
    showWithProgramIcon(first);
    std::optional<Bench> bench;
    if (benchCard) {
        bench.emplace(*benchCard, first, windows ? windows->inCreationOrder() : QList<QWidget *>(), choices);
        bench->window().offerLines([&lines] { lines.open(); });
        bench->window().setLabels(windowNames.lineLabels());
        lines.window().setContention([benchCard](int device) { return benchCard->contendedLines(device); });
    }
    const int status = app.exec();
    // The launcher closed with the Lines window open: it leaves the lines as it found them.
    closeShownPanel({&lines.window()});
    end.run();
    return status;
}

int runOnSimulatedCard(QApplication &app, const Options &options, const dio::lines::LineNames &names,
                       dio::Trace *trace)
{
    dio::sim::SimCard card;
    return runWindows(app, card, &card, card.lineObservers(), [&card] { return card.now(); }, options, names, trace,
                      CardFacts{});
}

int runOnComediCard(QApplication &app, const Options &options, const dio::lines::LineNames &names, dio::Trace *trace)
{
    CardReports reports;
    dio::comedi::ComediCard card(
        argumentBytes(options.device), dio::comedi::comedilibCalls(), [&reports](const std::string &line) { reports(line); },
        options.subdevices);
    const CardFacts facts{QString::fromStdString(dio::printable(argumentBytes(options.device))), &reports};
    return runWindows(app, card, nullptr, card.lineObservers(), dio::monotonicNow, options, names, trace, facts);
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
        return fail(options.error, 2);
    case Options::Action::Run:
        break;
    }
    // Read once, before anything else is done: a file that is refused ends the program at once.
    const std::optional<dio::lines::LineNames> names = loadNames(options.namesFile);
    if (!names)
        return 2;
    std::optional<LineRequest> request;
    if (options.lineCommand() && !(request = lineRequest(options, *names)))
        return 2;
    const bool withoutWindows = options.checkCard || request;
    if (!withoutWindows) {
        if (const std::string tooSmall = raiseLimitsForWindows(); !tooSmall.empty())
            return fail(QString::fromStdString(tooSmall), 1);
    }
    // Before Qt opens files of its own, which could take a closed standard output's number.
    TraceOutput trace;
    if (!options.traceFile.isEmpty() && !openTrace(options.traceFile, trace))
        return 1;

    // The commands need no window and no display, so they create no application object at all.
    const CommandConsole console{stdin, stdout, stderr, isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1};
    if (options.checkCard)
        return closeStandardOutput(runCardCheck(checkRequest(options, *names), trace.trace.get(), console));
    if (request)
        return closeStandardOutput(runLineCommand(*request, trace.trace.get(), console));

    const std::unique_ptr<QApplication> app = startApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    app->setDesktopFileName(QStringLiteral("zoblet-dio"));
    return options.simulated() ? runOnSimulatedCard(*app, options, *names, trace.trace.get())
                               : runOnComediCard(*app, options, *names, trace.trace.get());
}
