// The program's end: what it writes to the card and to the trace, and the ending guard that
// stands by for a program too stuck to reach it.

#include "app/session/programend.h"
#include "cards/safecard.h"
#include "cards/tracedcard.h"
#include "cards/forwardingcard.h"
#include "tests/support/memorytrace.h"
#include "tests/support/recordingcard.h"
#include "tests/support/childprocess.h"

#include <QtTest>

#include <chrono>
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
};

// Long enough for a guard that was not stood down to act on a second signal, which it does at once.
constexpr std::chrono::milliseconds GuardsChance{500};

} // namespace

Q_DECLARE_METATYPE(QList<PortWrite>)

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void switchesOffTheDrivenPortsOnce_data();
    void switchesOffTheDrivenPortsOnce();
    void standsTheGuardDown();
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

// In a child process: after the program's end, ending signals find no guard to act on them, and
// the program ends as it chooses.
void TestProgramEnd::standsTheGuardDown()
{
    ChildProcess child;
    QVERIFY(child.run([] {
        RecordingCard card;
        SayingCard saying(card);
        dio::SafeCard safe(saying);
        safe.writePort(2, 0x0F);
        ProgramEnd end(safe, nullptr);
        if (!end.guard().started())
            return 2;
        end.run();
        EndingGuard::signalArrived(SIGTERM);
        EndingGuard::signalArrived(SIGINT);
        std::this_thread::sleep_for(GuardsChance);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.standardOutput(), QByteArray("WriteDigitalPort,2,15\nWriteDigitalPort,2,0\n"));
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
