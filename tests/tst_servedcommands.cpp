// The command line on the served simulated card: commands that run one after the other reach one
// card, a watch sees the bench's inputs as they are flipped, and a command with nobody serving says
// that it runs on a card of its own. --serve from start to end, its trace naming each client, and
// its end writing 0 to what a client drove; --run with the program's exit status passed on.

#include "cards/sim/boards/photoboard.h"
#include "cards/sim/simcard.h"
#include "tests/support/childprocess.h"
#include "tests/support/filecontents.h"
#include "tests/support/owncardnote.h"
#include "tests/support/servedintest.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The levels that a wire of a Value Change Dump takes, in order: "010".
QByteArray levelsRecorded(const QByteArray &dump, const QByteArray &wire)
{
    QByteArray code;
    QByteArray levels;
    for (const QByteArray &line : dump.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0] == "$var" && words[4] == wire)
            code = words[3];
        else if (!code.isEmpty() && line.size() == code.size() + 1 && line.endsWith(code))
            levels += line[0];
    }
    return levels;
}

class ServedCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void setThenGetAgreeOnTheServedCard();
    void watchSeesTheBenchsInputsFlipped();
    void withNobodyServingACommandSaysItsCardIsItsOwn();
    void serveHoldsTheCardUntilEndedAndSwitchesOffWhatClientsDrove();
    void aSecondServerIsRefused();
    void windowsFindTheServedCard();
    void runPassesTheProgramsStatusOn_data();
    void runPassesTheProgramsStatusOn();
    void runServesACardOfItsOwnWhileTheProgramRuns();

private:
    // A command of the program, in the runtime folder of this test; its standard output.
    std::unique_ptr<ChildProcess> start(const QStringList &arguments);

    std::optional<QTemporaryDir> m_runtime;
};

void ServedCommandsTest::init()
{
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
}

std::unique_ptr<ChildProcess> ServedCommandsTest::start(const QStringList &arguments)
{
    auto child = std::make_unique<ChildProcess>();
    child->environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    child->environment.remove(QStringLiteral("ZOBLET_DIO_SOCKET"));
    if (!child->start(QStringLiteral(ZOBLET_DIO), arguments))
        qFatal("cannot start the program");
    return child;
}

void ServedCommandsTest::setThenGetAgreeOnTheServedCard()
{
    ServedInTest served(m_runtime->path());
    auto set = start({"--direction", "CN1.PA=out", "--set", "CN1.PA=0x5a"});
    QVERIFY(served.serveUntilEnd(*set));
    QVERIFY(set->finish());
    QCOMPARE(set->standardError(), QByteArray());
    QCOMPARE(set->exitCode(), 0);
    int latch = 0;
    QVERIFY(served.card.readPort(0, latch));
    QCOMPARE(latch, 0x5a);

    auto get = start({"--get", "CN1.PA"});
    QVERIFY(served.serveUntilEnd(*get));
    QVERIFY(get->finish());
    QCOMPARE(get->standardOutput(), QByteArray("0x5a\n"));
    QCOMPARE(get->exitCode(), 0);
}

void ServedCommandsTest::watchSeesTheBenchsInputsFlipped()
{
    ServedInTest served(m_runtime->path());
    served.card.plug(1, std::make_unique<dio::sim::PhotoBoard16>());
    auto &board = static_cast<dio::sim::PhotoBoard16 &>(*served.card.board(1));
    const auto flip = [&](bool on) {
        board.setInput(1, on);
        served.card.refresh(1);
    };
    auto watch = start({"--watch", "CN2.PA0", "--num-events", "2", "--initial-state"});
    // Once it has told the line's level, the watch has read it: a flip from then on is an edge.
    QVERIFY(served.serveUntil([&] { return watch->standardOutput().contains("\n"); }));
    flip(true);
    QVERIFY(served.serveUntil([&] { return watch->standardOutput().contains("rising"); }));
    flip(false);
    QVERIFY(served.serveUntilEnd(*watch));
    QVERIFY(watch->finish());
    const QList<QByteArray> lines = watch->standardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith("\tlow\tCN2.PA0") && lines[1].endsWith("\trising\tCN2.PA0")
                 && lines[2].endsWith("\tfalling\tCN2.PA0"),
             watch->standardOutput().constData());
    QCOMPARE(watch->exitCode(), 0);
}

void ServedCommandsTest::withNobodyServingACommandSaysItsCardIsItsOwn()
{
    auto set = start({"--direction", "CN1.PA=out", "--set", "CN1.PA=0x5a", "--get", "CN2.PA"});
    QVERIFY(set->finish());
    QCOMPARE(set->standardOutput(), QByteArray("0x5a\n"));
    QCOMPARE(set->standardError(), OwnCardNote);
    auto get = start({"--get", "CN1.PA"});
    QVERIFY(get->finish());
    QCOMPARE(get->standardOutput(), QByteArray("0x00\n"));
}

void ServedCommandsTest::serveHoldsTheCardUntilEndedAndSwitchesOffWhatClientsDrove()
{
    const QString trace = m_runtime->filePath(QStringLiteral("calls.csv"));
    const QString record = m_runtime->filePath(QStringLiteral("lines.vcd"));
    auto server = start({"--serve", "--trace", trace, "--vcd", record});
    QVERIFY(server->waitForStandardError("until ended"));

    auto set = start({"--direction", "CN1.PA=out", "--set", "CN1.PA=0x5a"});
    QVERIFY(set->finish());
    QCOMPARE(set->exitCode(), 0);
    QCOMPARE(set->standardError(), QByteArray());
    // Through the served card's loopback cable, in a later command.
    auto get = start({"--get", "CN1.PA", "CN2.PA"});
    QVERIFY(get->finish());
    QCOMPARE(get->standardOutput(), QByteArray("0x5a\n0x5a\n"));

    server->signal(SIGTERM);
    QVERIFY(server->finish());
    QCOMPARE(server->exitCode(), 128 + SIGTERM);
    const QList<QByteArray> rows = fileContents(trace).split('\n');
    const QByteArray client = "client:" + QByteArray::number(qint64(set->pid())) + ":zoblet-dio,";
    QVERIFY2(std::any_of(rows.begin(), rows.end(),
                         [&](const QByteArray &row) { return row.contains(client + "WriteDigitalPort,0,90,1"); }),
             fileContents(trace).constData());
    QVERIFY2(rows.size() >= 2 && rows[rows.size() - 2].endsWith(",programEnd,WriteDigitalPort,0,0,1,"),
             fileContents(trace).constData());

    // The record: PA1 driven high by the client, and low at the end.
    QCOMPARE(levelsRecorded(fileContents(record), "CN1_PA1"), QByteArray("010"));
}

void ServedCommandsTest::aSecondServerIsRefused()
{
    auto first = start({"--serve"});
    QVERIFY(first->waitForStandardError("until ended"));
    auto second = start({"--serve"});
    QVERIFY(second->finish());
    QCOMPARE(second->exitCode(), 3);
    QVERIFY2(second->standardError().contains("(process " + QByteArray::number(qint64(first->pid())) + ")"),
             second->standardError().constData());
    first->signal(SIGINT);
    QVERIFY(first->finish());
    QCOMPARE(first->exitCode(), 128 + SIGINT);
}

// A second program's windows drive the served card, whose bench is the first program's: here the
// Lines window alone, which reads the card as it opens.
void ServedCommandsTest::windowsFindTheServedCard()
{
    const QString trace = m_runtime->filePath(QStringLiteral("calls.csv"));
    auto server = start({"--serve", "--trace", trace});
    QVERIFY(server->waitForStandardError("until ended"));
    auto lines = start({"--lines"});
    QVERIFY(lines->waitForStandardError("zoblet-dio: the windows use the simulated card that zoblet-dio (process "
                                        + QByteArray::number(qint64(server->pid())) + ") serves: its bench shows "
                                                                                     "what they do\n"));
    const QByteArray client = "client:" + QByteArray::number(qint64(lines->pid())) + ":zoblet-dio,";
    QTRY_VERIFY_WITH_TIMEOUT(fileContents(trace).contains(client + "ReadDigitalLines"), 20000);
    lines->signal(SIGTERM);
    QVERIFY(lines->finish());
    QCOMPARE(lines->exitCode(), 128 + SIGTERM);
    server->signal(SIGTERM);
    QVERIFY(server->finish());
}

void ServedCommandsTest::runPassesTheProgramsStatusOn_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("its exit status") << QStringList{"sh", "-c", "exit 7"} << 7 << QByteArray("runs on one of");
    QTest::newRow("the signal that ended it") << QStringList{"sh", "-c", "kill -TERM $$"} << 128 + SIGTERM
                                              << QByteArray("runs on one of");
    QTest::newRow("no such program") << QStringList{"/nonexistent/program"} << 3
                                     << QByteArray("cannot run /nonexistent/program: No such file or directory");
}

void ServedCommandsTest::runPassesTheProgramsStatusOn()
{
    QFETCH(QStringList, program);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    auto run = start(QStringList{"--run"} + program);
    QVERIFY(run->finish());
    QCOMPARE(run->exitCode(), status);
    QVERIFY2(run->standardError().contains(said), run->standardError().constData());
}

// The program that --run starts finds the card served to it: here, the program itself, whose
// commands reach the card of the --run that started them rather than one of their own.
void ServedCommandsTest::runServesACardOfItsOwnWhileTheProgramRuns()
{
    auto run = start({"--run", ZOBLET_DIO, "--direction", "CN1.PA=out", "--set", "CN1.PA=0x5a", "--get", "CN2.PA"});
    QVERIFY(run->finish());
    QCOMPARE(run->standardOutput(), QByteArray("0x5a\n"));
    QCOMPARE(run->exitCode(), 0);
    QVERIFY(!run->standardError().contains("this command runs on a simulated card of its own"));
}

} // namespace

QTEST_GUILESS_MAIN(ServedCommandsTest)
#include "tst_servedcommands.moc"
