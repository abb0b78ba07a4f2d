// The program's end: what it writes to the card and to the trace, and the ending guard that
// stands by for a program too stuck to reach it.

#include "app/session/programend.h"
#include "cards/forwardingcard.h"
#include "cards/safecard.h"
#include "cards/tracedcard.h"
#include "tests/support/childprocess.h"
#include "tests/support/memorytrace.h"
#include "tests/support/recordingcard.h"

#include <QtTest>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

struct PortWrite {
    int port;
    int value;
};

// A card that says each port write on standard output as it is made, without a buffer, so that a
// test sees what a child process wrote however the child ended.
class SayingCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool writePort(int port, int value) override
    {
        const std::string line = "WriteDigitalPort," + std::to_string(port) + ',' + std::to_string(value) + '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        return ForwardingCard::writePort(port, value);
    }

    // Port by port, through writePort(), so that each write is said.
    void switchOff(std::uint8_t ports) override { Card::switchOff(ports); }
};

// A guard's patience that a test waits out, and a wait long enough for a guard to act after it.
constexpr std::chrono::milliseconds ShortPatience{20};
constexpr std::chrono::milliseconds GuardsChance{500};

// A guard's patience that no test waits out.
constexpr std::chrono::milliseconds LongPatience = std::chrono::hours(1);

// A user-interface thread that never comes back.
[[noreturn]] void stuck()
{
    for (;;)
        ::pause();
}

} // namespace

Q_DECLARE_METATYPE(QList<PortWrite>)

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void switchesOffTheDrivenPortsOnce_data();
    void switchesOffTheDrivenPortsOnce();
    void standsTheGuardDown();
    void guardActsOnlyWhenTheOrderlyCloseDoesNotCome_data();
    void guardActsOnlyWhenTheOrderlyCloseDoesNotCome();
};

void TestProgramEnd::switchesOffTheDrivenPortsOnce_data()
{
    QTest::addColumn<QList<PortWrite>>("run");
    QTest::addColumn<bool>("traced");
    QTest::addColumn<QStringList>("switchedOff");

    const QList<PortWrite> drivingTwo{{1, 0x10}, {4, 0xFF}, {2, 0}, {1, 0}};
    const QStringList portsOneAndFour{QStringLiteral("WriteDigitalPort,1,0,1,"),
                                      QStringLiteral("WriteDigitalPort,4,0,1,")};
    QTest::newRow("nothing written") << QList<PortWrite>() << true << QStringList();
    QTest::newRow("only zeros written") << QList<PortWrite>{{0, 0}, {5, 0}} << true << QStringList();
    QTest::newRow("two ports driven, traced") << drivingTwo << true << portsOneAndFour;
    QTest::newRow("two ports driven, untraced") << drivingTwo << false << portsOneAndFour;
}

// What reaches the card at the end is seen in front of it; what the trace says, in the trace.
// A port driven during the run is switched off even when the run wrote it 0 itself after.
void TestProgramEnd::switchesOffTheDrivenPortsOnce()
{
    QFETCH(QList<PortWrite>, run);
    QFETCH(bool, traced);
    QFETCH(QStringList, switchedOff);

    RecordingCard card;
    MemoryTrace reachingTheCard;
    dio::TracedCard watched(card, reachingTheCard.trace(), "card");
    dio::SafeCard safe(watched);
    for (const PortWrite &write : run)
        QVERIFY(safe.writePort(write.port, write.value));
    reachingTheCard.clear();
    MemoryTrace programTrace;

    ProgramEnd end(safe, traced ? &programTrace.trace() : nullptr);
    end.run();
    end.run();

    QStringList atTheCard;
    QStringList inTheTrace;
    for (const QString &call : switchedOff) {
        atTheCard << QStringLiteral("card,") + call;
        inTheTrace << QStringLiteral("programEnd,") + call;
    }
    QCOMPARE(reachingTheCard.calls(), atTheCard);
    QCOMPARE(programTrace.calls(), traced ? inTheTrace : QStringList());
}

// In a child process: after the program's end, an ending signal finds no guard to act on it once
// the guard's patience has passed, and the program ends as it chooses.
void TestProgramEnd::standsTheGuardDown()
{
    ChildProcess child;
    QVERIFY(child.run([] {
        RecordingCard card;
        SayingCard saying(card);
        dio::SafeCard safe(saying);
        safe.writePort(2, 0x0F);
        ProgramEnd end(safe, nullptr, ShortPatience);
        if (!end.guard().started())
            return 2;
        end.run();
        EndingGuard::signalArrived(SIGTERM);
        std::this_thread::sleep_for(GuardsChance);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.standardOutput(), QByteArray("WriteDigitalPort,2,15\nWriteDigitalPort,2,0\n"));
}

void TestProgramEnd::guardActsOnlyWhenTheOrderlyCloseDoesNotCome_data()
{
    QTest::addColumn<QList<int>>("signalNumbers");
    QTest::addColumn<int>("patienceMs");
    QTest::addColumn<bool>("closesInOrder");
    QTest::addColumn<int>("status");

    const int longPatience = int(LongPatience.count());
    QTest::newRow("one signal, the close does not come")
        << QList<int>{SIGTERM} << int(ShortPatience.count()) << false << 128 + SIGTERM;
    QTest::newRow("a second signal cuts the patience short")
        << QList<int>{SIGHUP, SIGINT} << longPatience << false << 128 + SIGINT;
    QTest::newRow("the close comes within the patience") << QList<int>{SIGTERM} << longPatience << true << 0;
}

// In a child process that has driven port 3 and written 0 to port 0: after the signals the
// program either closes in order, a while later but within the guard's patience, or is stuck for
// good. The guard leaves an orderly close alone; otherwise it writes 0 to the driven port alone
// and ends the program with 128 + the number of the last signal.
void TestProgramEnd::guardActsOnlyWhenTheOrderlyCloseDoesNotCome()
{
    QFETCH(QList<int>, signalNumbers);
    QFETCH(int, patienceMs);
    QFETCH(bool, closesInOrder);
    QFETCH(int, status);

    ChildProcess child;
    QVERIFY(child.run([&] {
        RecordingCard card;
        SayingCard saying(card);
        dio::SafeCard safe(saying);
        safe.writePort(0, 0);
        safe.writePort(3, 0x55);
        EndingGuard guard(safe, std::chrono::milliseconds(patienceMs));
        if (!guard.started())
            return 2;
        for (const int number : signalNumbers)
            EndingGuard::signalArrived(number);
        if (!closesInOrder)
            stuck();
        std::this_thread::sleep_for(GuardsChance);
        guard.standDown();
        return 0;
    }));
    QVERIFY(child.finish());

    QCOMPARE(child.exitCode(), status);
    const QByteArray run("WriteDigitalPort,0,0\nWriteDigitalPort,3,85\n");
    QCOMPARE(child.standardOutput(), closesInOrder ? run : run + "WriteDigitalPort,3,0\n");
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
