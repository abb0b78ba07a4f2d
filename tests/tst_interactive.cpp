// --interactive: one answer line per command on the simulated card with its loopback cable (the
// values, ok, or an error that leaves the session going), the line commands' names and errors,
// a watch until its count or quiet time, the input's end and exit; driven by a here-document; on
// the real card's driver as FakeComedi plays it, the card held for the session and the question
// asked once, before the first drive; the served card locked against its panels while the
// session runs; an ending signal after the command under way; and on a terminal, the prompt,
// line editing and history.

#include "commands/interactivecommand.h"
#include "cards/sim/boards/photoboard.h"
#include "tests/support/childprocess.h"
#include "tests/support/fakecomedi.h"
#include "tests/support/fakeconsole.h"
#include "tests/support/owncardnote.h"
#include "tests/support/servedintest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace {

constexpr std::chrono::milliseconds Limit{20000};

// Commands given one a line, as a test writes them, with each prompt that was shown.
class ScriptedReader final : public dio::commands::LineReader {
public:
    explicit ScriptedReader(const QStringList &lines) : m_lines(lines) {}

    std::optional<std::string> read(const std::string &prompt) override
    {
        prompts << QString::fromStdString(prompt);
        if (m_lines.isEmpty())
            return std::nullopt;
        return m_lines.takeFirst().toStdString();
    }
    void remember(const std::string &line) override { remembered << QString::fromStdString(line); }

    QStringList prompts;
    QStringList remembered;

private:
    QStringList m_lines;
};

LineRequest session(const std::string &device = "sim", const std::string &names = {})
{
    LineRequest request;
    request.device = device;
    std::string error;
    if (!names.empty())
        request.names = *dio::lines::LineNames::parse(names, "jig.names", error);
    return request;
}

// The program on a terminal of its own, a pseudo-terminal, as a user at a terminal runs it.
class OnTerminal {
public:
    ~OnTerminal()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_terminal >= 0)
            ::close(m_terminal);
    }

    bool start(const QStringList &arguments, const QString &runtime)
    {
        const QByteArray program = ZOBLET_DIO;
        QList<QByteArray> words{program};
        for (const QString &argument : arguments)
            words << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        QByteArray home = "XDG_RUNTIME_DIR=" + runtime.toLocal8Bit();
        QByteArray term = "TERM=xterm";
        QByteArray encoding = "LC_ALL=C.UTF-8";
        QByteArray config = "XDG_CONFIG_HOME=" + qgetenv("XDG_CONFIG_HOME");
        char *environment[] = {home.data(), term.data(), encoding.data(), config.data(), nullptr};
        m_pid = ::forkpty(&m_terminal, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::execve(program.constData(), argv.data(), environment);
            ::_exit(127);
        }
        return m_pid > 0;
    }

    // Types `keys` once the line editor has taken the terminal over (no longer line by line, as
    // the terminal is between commands and until the editor reads the first key), so that they
    // reach it as typed.
    bool type(const QByteArray &keys)
    {
        QDeadlineTimer deadline(Limit);
        termios modes{};
        while (::tcgetattr(m_terminal, &modes) == 0 && (modes.c_lflag & ICANON) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !(modes.c_lflag & ICANON) && ::write(m_terminal, keys.constData(), std::size_t(keys.size())) == keys.size();
    }

    // Whether the terminal shows `text` within the limit, after what it showed when last asked.
    bool shows(const QByteArray &text)
    {
        QDeadlineTimer deadline(Limit);
        while (!m_shown.mid(m_seen).contains(text)) {
            if (!readSome(deadline))
                return false;
        }
        m_seen = m_shown.indexOf(text, m_seen) + text.size();
        return true;
    }

    // The program's exit status, once it has ended within the limit.
    std::optional<int> finish()
    {
        QDeadlineTimer deadline(Limit);
        while (readSome(deadline)) {
        }
        int status = 0;
        if (deadline.hasExpired() || ::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    QByteArray shown() const { return m_shown; }

private:
    // False once the program has closed the terminal, or the deadline passed.
    bool readSome(const QDeadlineTimer &deadline)
    {
        pollfd ready{m_terminal, POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            return false;
        char bytes[4096];
        const ssize_t count = ::read(m_terminal, bytes, sizeof bytes);
        if (count <= 0)
            return false;
        m_shown.append(bytes, count);
        return true;
    }

    pid_t m_pid = -1;
    int m_terminal = -1;
    QByteArray m_shown;
    qsizetype m_seen = 0;
};

} // namespace

class TestInteractive : public QObject {
    Q_OBJECT

private slots:
    void init();
    void answersOneLinePerCommand_data();
    void answersOneLinePerCommand();
    void activeLowLinesAreToldAndToggledAsGetSaysThem();
    void aHereDocumentGetsItsAnswers();
    void realCardIsHeldAndAskedAboutOnce_data();
    void realCardIsHeldAndAskedAboutOnce();
    void servedCardIsLockedForTheSession();
    void endingSignalEndsTheSessionAfterTheCommand();
    void terminalGetsPromptEditingAndHistory();

private:
    std::unique_ptr<ChildProcess> start(const QStringList &arguments);

    std::optional<QTemporaryDir> m_runtime;
};

void TestInteractive::init()
{
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    qunsetenv("ZOBLET_DIO_SOCKET");
}

std::unique_ptr<ChildProcess> TestInteractive::start(const QStringList &arguments)
{
    auto child = std::make_unique<ChildProcess>();
    child->environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    child->environment.remove(QStringLiteral("ZOBLET_DIO_SOCKET"));
    child->standardInputPiped = true;
    if (!child->start(QStringLiteral(ZOBLET_DIO), arguments))
        qFatal("cannot start the program");
    return child;
}

void TestInteractive::answersOneLinePerCommand_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("status");

    QTest::newRow("set, then get through the cable")
        << QStringList{"direction CN1.PA=out", "set CN1.PA=0x5a pump=1", "get CN2.PA CN2.PA1 valve"}
        << "ok\nok\n0x5b 1 1\n" << 0;
    QTest::newRow("toggle flips each line named") << QStringList{"DIRECTION CN1.PA=out", "set CN1.PA=0x0f",
                                                                 "toggle CN1.PA0 CN1.PA7", "toggle CN1.PCL", "get CN1.PA"}
        << "ok\nok\nok\nerror: cannot set CN1.PCL: it is an input; add --direction CN1.PCL=out to make it an output\n0x8e\n"
        << 1;
    QTest::newRow("an error leaves the session going")
        << QStringList{"get CN9", "set CN1.PB3=1", "set CN1.PB3", "direction pump=out", "frobnicate", "get CN1.PB3"}
        << "error: get: \"CN9\" names no connector: the card has CN1 and CN2\n"
           "error: cannot set CN1.PB3: it is an input; add --direction CN1.PB=out to make it an output\n"
           "error: set: \"CN1.PB3\" is not NAME=VALUE, as in CN1.PA=0x5a or CN1.PA3=1\n"
           "error: direction: CN1.PA0 is not a group: directions are set for a port A or B, port C's halves (PCL, PCH) "
           "or the whole port C, as in CN1.PA=out\n"
           "error: unknown command \"frobnicate\"; the commands are get NAME..., set NAME=VALUE..., direction "
           "GROUP=in|out..., toggle NAME..., sleep PERIOD, watch NAME... [--num-events N] [--idle-timeout PERIOD], help, "
           "exit\n"
           "0\n"
        << 1;
    QTest::newRow("commands without their arguments") << QStringList{"get", "set", "direction", "toggle", "sleep", "watch"}
        << "error: get needs a line's name, as in get CN2.PA0\nerror: set needs NAME=VALUE, as in set CN1.PA3=1\n"
           "error: direction needs GROUP=in|out, as in direction CN1.PA=out\n"
           "error: toggle needs a line's name, as in toggle CN1.PA0\nerror: sleep needs one period, as in sleep 10ms\n"
           "error: watch needs a line's name, as in watch CN2.PA0 --num-events 2\n"
        << 1;
    QTest::newRow("sleep") << QStringList{"sleep 1ms", "sleep 0", "sleep ten"}
                           << "ok\nok\nerror: sleep: \"ten\" is no period: such as 10ms, 500us, 1.5s or 1m\n" << 1;
    QTest::newRow("a watch until its quiet time, and its errors")
        << QStringList{"watch CN2.PA0 valve --idle-timeout 5ms", "watch CN2.PA0", "watch CN2.PA0 --num-events",
                       "watch CN2.PA0 --num-events many", "watch CN2.PA0 --period 5"}
        << "CN2.PA0=0\nCN2.PA1=0\nok\nerror: watch needs an end: --num-events N or --idle-timeout PERIOD\n"
           "error: watch --num-events needs a value\nerror: watch --num-events needs a number of events, not \"many\"\n"
           "error: watch takes --num-events N and --idle-timeout PERIOD, not \"--period\"\n"
        << 1;
    QTest::newRow("blank lines and comments are no commands; exit ends")
        << QStringList{"", "   ", "# the jig's start", "get 0", "exit", "get 1"} << "0\n" << 0;
}

// Each on the command's own card, with the command line's watch format and initial states.
void TestInteractive::answersOneLinePerCommand()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, answers);
    QFETCH(int, status);
    LineRequest request = session("sim", "CN1.PA0 = pump\nCN2.PA1 = valve\n");
    request.format = "%l=%v";
    request.watch.initialState = true;
    ScriptedReader reader(commands);
    FakeConsole console;
    QCOMPARE(dio::commands::runInteractive(request, reader, nullptr, console.console()), status);
    QCOMPARE(console.output(), answers);
    const QString errors = withoutOwnCardNote(console.errors());
    QVERIFY2(errors.isEmpty() || errors.startsWith("zoblet-dio: watched with "), qPrintable(errors));
    QVERIFY(reader.prompts.filter("zoblet-dio> ").size() == reader.prompts.size());
}

// A 1 set on an active-low line drives it low; get tells it as 1 again, through the cable too,
// and toggle flips what get tells.
void TestInteractive::activeLowLinesAreToldAndToggledAsGetSaysThem()
{
    LineRequest request = session("sim", "CN1.PA0 = pump active-low\nCN2.PA0 = seen active-low\n");
    request.activeLow = request.names.activeLowLines();
    ScriptedReader reader({"direction CN1.PA=out", "set pump=1", "get pump CN1.PA seen", "toggle pump",
                           "get pump CN1.PA seen"});
    FakeConsole console;
    QCOMPARE(dio::commands::runInteractive(request, reader, nullptr, console.console()), 0);
    QCOMPARE(console.output(), QStringLiteral("ok\nok\n1 0x01 1\nok\n0 0x00 0\n"));
}

void TestInteractive::aHereDocumentGetsItsAnswers()
{
    ChildProcess shell;
    shell.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    QVERIFY(shell.start(QStringLiteral("bash"),
                        {QStringLiteral("-c"), QStringLiteral("\"$0\" --interactive <<'END'\n"
                                                              "direction CN1.PB=out\n"
                                                              "set CN1.PB=0xa5\n"
                                                              "get CN2.PB\n"
                                                              "toggle CN1.PB\n"
                                                              "get CN2.PB CN1.PB0\n"
                                                              "END\n"),
                         QStringLiteral(ZOBLET_DIO)}));
    QVERIFY(shell.finish(Limit));
    QCOMPARE(shell.standardOutput(), QByteArray("ok\nok\n0xa5\nok\n0x5a 0\n"));
    QCOMPARE(shell.standardError(), OwnCardNote);
    QCOMPARE(shell.exitCode(), 0);
}

void TestInteractive::realCardIsHeldAndAskedAboutOnce_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("confirmed"); // --yes
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("questions");

    const QStringList drives{"get CN1.PB", "direction CN1.PB=out", "y", "set CN1.PB=0xa5", "get CN1.PB"};
    QTest::newRow("yes, once for the session") << drives << true << false << "0x00\nok\nok\n0xa5\n" << 1;
    QTest::newRow("no, then asked again") << QStringList{"direction CN1.PB=out", "n", "direction CN1.PB=out", "yes"}
                                          << true << false << "error: nothing was changed\nok\n" << 2;
    QTest::newRow("--yes") << QStringList{"direction CN1.PB=out", "set CN1.PB=0xa5"} << false << true << "ok\nok\n" << 0;
    QTest::newRow("no terminal") << QStringList{"direction CN1.PB=out", "get CN1.PB"} << false << false
        << "error: this session changes lines of /dev/comedi0, and what it sets stays set when it ends; a board plugged "
           "in may switch its relays or turn its motor: refused without a terminal to confirm on; start the session "
           "with --yes to drive the card\n0x00\n"
        << 0;
}

void TestInteractive::realCardIsHeldAndAskedAboutOnce()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, terminal);
    QFETCH(bool, confirmed);
    QFETCH(QString, answers);
    QFETCH(int, questions);
    auto driver = std::make_unique<FakeComedi>();
    const std::shared_ptr<QStringList> log = driver->log;
    LineRequest request = session("/dev/comedi0");
    request.confirmed = confirmed;
    ScriptedReader reader(commands);
    FakeConsole console({}, terminal);
    dio::commands::runInteractive(request, reader, nullptr, console.console(), std::move(driver));
    QCOMPARE(console.output(), answers);
    QCOMPARE(reader.prompts.count("Change them? [y/N] "), questions);
    QCOMPARE(console.errors().count("zoblet-dio: this session changes lines of /dev/comedi0"), questions);
    // Held from the start: both chips reserved once, before any command, and let go at the end.
    QCOMPARE(log->filter(QRegularExpression("^lock\\(")), (QStringList{"lock(0)", "lock(1)"}));
    const QString firstLineCall = log->filter(QRegularExpression("^dio_")).value(0);
    QVERIFY2(log->indexOf("lock(1)") < log->indexOf(firstLineCall), qPrintable(log->join(" ")));
    QCOMPARE(log->filter("open(").size(), 1);
    QCOMPARE(log->last(), QStringLiteral("close()"));
    // The answers to the question are not commands that the user goes back to.
    QVERIFY(!reader.remembered.contains("y") && !reader.remembered.contains("yes") && !reader.remembered.contains("n"));
}

// A panel cannot initialize the card while the session holds it; once it ends, it can. A
// session that finds a panel holding the card does not start.
void TestInteractive::servedCardIsLockedForTheSession()
{
    ServedInTest served(m_runtime->path());
    served.card.plug(1, std::make_unique<dio::sim::PhotoBoard16>());
    auto &board = static_cast<dio::sim::PhotoBoard16 &>(*served.card.board(1));
    auto session = start({"--interactive", "--format", "%l %E"});
    session->writeToStandardInput("direction CN1.PA=out\nset CN1.PA=0x5a\nwatch CN2.PA0 --num-events 1\n");
    QVERIFY(served.serveUntil([&] { return session->standardOutput() == "ok\nok\n"; }));
    QVERIFY(!served.server->lockForWindows());
    board.setInput(1, true);
    served.card.refresh(1);
    QVERIFY(served.serveUntil([&] { return session->standardOutput().endsWith("CN2.PA0 rising\nok\n"); }));
    session->closeStandardInput();
    QVERIFY(served.serveUntilEnd(*session));
    QVERIFY(session->finish());
    QCOMPARE(session->exitCode(), 0);
    QVERIFY2(session->standardError().startsWith("zoblet-dio: watched with "), session->standardError().constData());
    int latch = 0;
    QVERIFY(served.card.readPort(0, latch));
    QCOMPARE(latch, 0x5a); // what the session set stays set
    QVERIFY(served.serveUntil([&] { return served.server->lockForWindows(); }));

    auto refused = start({"--interactive"});
    refused->closeStandardInput();
    QVERIFY(served.serveUntilEnd(*refused));
    QVERIFY(refused->finish());
    QCOMPARE(refused->exitCode(), 3);
    QVERIFY2(refused->standardError().endsWith(": cannot reserve CN1 against other programs: Device or resource busy; "
                                               "no command was run\n"),
             refused->standardError().constData());
    QCOMPARE(refused->standardOutput(), QByteArray());
}

void TestInteractive::endingSignalEndsTheSessionAfterTheCommand()
{
    auto session = start({"--interactive"});
    session->writeToStandardInput("direction CN1.PA=out\n");
    QVERIFY(session->waitForStandardOutput("ok\n"));
    session->signal(SIGTERM);
    QVERIFY(session->finish());
    QCOMPARE(session->exitCode(), 128 + SIGTERM);
    QCOMPARE(session->standardOutput(), QByteArray("ok\n"));
    QCOMPARE(session->standardError(), OwnCardNote);
}

void TestInteractive::terminalGetsPromptEditingAndHistory()
{
    const QString names = m_runtime->filePath("jig.names");
    QFile file(names);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("CN2.PA1 = pompé\n") > 0);
    file.close();
    OnTerminal terminal;
    QVERIFY(terminal.start({"--interactive", "--names", names}, m_runtime->path()));
    QVERIFY2(terminal.shows("zoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("direction CN1.PA=out\r"));
    QVERIFY2(terminal.shows("ok\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("set CN1.PA=0x5\x7f" "3c\r")); // a typing slip taken back
    QVERIFY2(terminal.shows("ok\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("get CN2.PB\x1b[D\x04" "A\r")); // back to the B with the cursor, to put it right
    QVERIFY2(terminal.shows("0x3c\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("set CN1.PA=0\r"));
    QVERIFY2(terminal.shows("ok\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("\x1b[A\x1b[A\r")); // two commands back: the get again
    QVERIFY2(terminal.shows("0x00\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("set CN1.PA1=1\r"));
    QVERIFY2(terminal.shows("ok\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("get pompé\r")); // a name of the user's own, in UTF-8
    QVERIFY2(terminal.shows("get pompé\r\n1\r\nzoblet-dio> "), terminal.shown().constData());
    QVERIFY(terminal.type("\x04")); // the end of the input
    QCOMPARE(terminal.finish(), std::optional<int>(0));
}

QTEST_GUILESS_MAIN(TestInteractive)
#include "tst_interactive.moc"
