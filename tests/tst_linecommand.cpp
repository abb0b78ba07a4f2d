// The line commands (--direction, --set, --get, --watch): on the simulated card with its
// loopback cable, a set read back through the cable, a watch of edges that another thread
// makes, its idle time, its end by Ctrl+C, by a reader that goes away, and by an ending signal
// while it waits for a reader that does not read; on the real card's
// driver as FakeComedi plays it, the question before driving, a set of an input refused before
// anything is driven, a card held by another program, a card that fails midway, and the
// subdevices chosen; the record of a watch, read by sigrok-cli. Below them, CardLines with a card
// that refuses a call: what it puts back after a failure, and what it takes for changed.

#include "cards/safecard.h"
#include "cards/forwardingcard.h"
#include "commands/linecommand.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"
#include "tests/support/childprocess.h"
#include "tests/support/owncardnote.h"
#include "tests/support/fakecomedi.h"
#include "tests/support/fakeconsole.h"
#include "tests/support/fiforeader.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>

using dio::lines::Direction;
using dio::lines::Group;
using dio::lines::LineSpan;

namespace dio::lines {

char *toString(const ChipLines &chip)
{
    return QTest::toString(QStringLiteral("word 0x%1, lines 0x%2").arg(chip.word, 2, 16, QLatin1Char('0')).arg(chip.levels, 6, 16, QLatin1Char('0')));
}

} // namespace dio::lines

namespace {

constexpr std::chrono::milliseconds FinishTimeout{20000};

// A card in front of another that refuses a mode-set word while told to, and a port's next
// writes.
class FailingCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool configure(int device, int word) override
    {
        return !refuseDirections && ForwardingCard::configure(device, word);
    }
    bool writePort(int port, int value) override
    {
        if (port == failingPort && failures > 0) {
            --failures;
            return false;
        }
        return ForwardingCard::writePort(port, value);
    }

    bool refuseDirections = false;
    int failingPort = -1; // the port whose next writes fail
    int failures = 1;     // how many of them
};

// What the card drives: both chips' directions and their outputs' levels. An input's level
// is left out: a wire of the cable that nothing drives keeps the level it had.
QList<dio::lines::ChipLines> drivenBy(dio::Card &card)
{
    dio::lines::CardLines lines(card);
    QList<dio::lines::ChipLines> chips;
    for (int device = 0; device < dio::DeviceCount; ++device) {
        dio::lines::ChipLines chip;
        if (!lines.read(device, chip))
            qFatal("the simulated card did not tell chip %d", device);
        chip.levels &= chip.outputs();
        chips << chip;
    }
    return chips;
}

// A card in front of another that notes each port write ("0=0x5a") with the time it ended, and
// raises an ending signal at the write of a given number, as a Ctrl+C at that moment would.
class TimedWrites final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool writePort(int port, int value) override
    {
        const bool written = ForwardingCard::writePort(port, value);
        times.push_back(dio::monotonicNow());
        writes << QStringLiteral("%1=0x%2").arg(port).arg(value, 2, 16, QLatin1Char('0'));
        if (writes.size() == signalAtWrite)
            ::raise(SIGTERM);
        return written;
    }

    QStringList writes;
    std::vector<dio::Nanoseconds> times;
    int signalAtWrite = 0; // none
};

// A card whose CN2 reads as a script says, one level of its lines a read: "0 1x3 0" is 0, then
// 1 three times, then 0 from then on. It notes whether real-time scheduling was on at each read.
class ScriptedLines final : public dio::ForwardingCard {
public:
    ScriptedLines(dio::Card &card, const QString &script) : ForwardingCard(card)
    {
        for (const QString &step : script.split(' ', Qt::SkipEmptyParts)) {
            const QStringList parts = step.split('x');
            for (int i = 0; i < (parts.size() > 1 ? parts[1].toInt() : 1); ++i)
                m_levels.push_back(parts[0].toUInt());
        }
    }

    bool readLines(int device, std::uint32_t &levels) override
    {
        if (device != 1)
            return ForwardingCard::readLines(device, levels);
        levels = m_levels[std::min(m_read++, m_levels.size() - 1)];
        readsWithoutRealtime += realtime ? 0 : 1;
        return true;
    }

    bool realtime = false;
    int readsWithoutRealtime = 0;

private:
    std::vector<std::uint32_t> m_levels;
    std::size_t m_read = 0;
};

std::unique_ptr<dio::sim::SimCard> cabledSimCard()
{
    auto card = std::make_unique<dio::sim::SimCard>();
    dio::sim::plugLoopbackCable(*card);
    return card;
}

LineRequest request(const LineArguments &arguments, const std::string &device = "sim",
                    const std::string &names = {})
{
    LineRequest made;
    made.device = device;
    std::string error;
    if (!names.empty())
        made.names = *dio::lines::LineNames::parse(names, "names", error);
    if (!resolveLineArguments(arguments, made, error))
        qFatal("refused: %s", error.c_str());
    return made;
}

void sleepUntil(const timespec &deadline)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

void addNanoseconds(timespec &time, long nanoseconds)
{
    time.tv_nsec += nanoseconds;
    time.tv_sec += time.tv_nsec / 1000000000;
    time.tv_nsec %= 1000000000;
}

// The real card's class over the fake driver, kept after the command, so that the test can see
// what the driver was left with.
struct FakeCard {
    explicit FakeCard(std::unique_ptr<FakeComedi> driver)
        : fake(*driver),
          card{std::make_unique<dio::comedi::ComediCard>(
                   "/dev/comedi0", std::move(driver), [this](const std::string &line) { said.push_back(line); }),
               lineObservers, "/dev/comedi0", false}
    {
    }

    FakeComedi &fake;
    std::vector<std::string> said;
    dio::LineObservers lineObservers;
    CommandCard card;
};

QString zobletDio()
{
    return QStringLiteral(ZOBLET_DIO);
}

} // namespace

class TestLineCommand : public QObject {
    Q_OBJECT

private slots:
    void watchFormat_data();
    void watchFormat();
    void periods_data();
    void periods();
    void argumentsRefused_data();
    void argumentsRefused();
    void setIsReadBackThroughTheCable();
    void activeLowLinesAreSetAndReadInverted_data();
    void activeLowLinesAreSetAndReadInverted();
    void timedSetsHoldEachLevel_data();
    void timedSetsHoldEachLevel();
    void endingSignalCutsTimedSetsShort_data();
    void endingSignalCutsTimedSetsShort();
    void togglesAreWatchedThroughTheCable();
    void setOfAnInputIsRefusedBeforeAnythingIsDriven();
    void edgesAreDebounced_data();
    void edgesAreDebounced();
    void watchTellsWhatItIsAskedFor_data();
    void watchTellsWhatItIsAskedFor();
    void watchPollsWithRealtimeScheduling();
    void watchSeesEdgesOfAnotherThread();
    void idleTimeoutEndsTheWatch();
    void readerThatGoesAwayEndsTheWatchQuietly();
    void ctrlCEndsTheWatchWith130();
    void endingSignalEndsAWatchWhoseReaderStalls_data();
    void endingSignalEndsAWatchWhoseReaderStalls();
    void realCardAsksBeforeDriving_data();
    void realCardAsksBeforeDriving();
    void cardHeldByAnotherProgram();
    void cardThatFailsMidwayHasTheChangeTakenBack();
    void whatWasChangedIsPutBackAsItWas_data();
    void whatWasChangedIsPutBackAsItWas();
    void takingBackThatFailsIsSaid();
    void directionTheCardRefusedIsNotUndone_data();
    void directionTheCardRefusedIsNotUndone();
    void subdevicesChooseTheChips();
    void recordOfAWatchIsReadBySigrok();
    void recordStreamedToStandardOutputIsReadBySigrok();
    void aReaderOfTheStreamedRecordThatStopsStopsOnlyTheRecord_data();
    void aReaderOfTheStreamedRecordThatStopsStopsOnlyTheRecord();
};

void TestLineCommand::watchFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("printed");

    using Event = dio::lines::WatchEvent;
    const auto defaultFormat = [](EventTimeShown shown) { return QString::fromStdString(defaultWatchFormat(shown)); };
    QTest::newRow("the default: gpiomon's columns") << defaultFormat(EventTimeShown::Seconds) << int(Event::Rising)
                                                    << "1715938212.000345678\trising\tCN2.PA3 (pump)";
    QTest::newRow("the default on the wall clock") << defaultFormat(EventTimeShown::Utc) << int(Event::Falling)
                                                   << "2024-05-17T09:30:12.000345678Z\tfalling\tCN2.PA3 (pump)";
    QTest::newRow("the default in local time") << defaultFormat(EventTimeShown::LocalTime) << int(Event::Rising)
                                               << "2024-05-17T11:30:12.000345678\trising\tCN2.PA3 (pump)";
    QTest::newRow("every specifier") << "%S|%o|%C|%c|%l|%n|%d|%e|%E|%v|%%" << int(Event::Falling)
                                     << "1715938212.000345678|3|27|CN2|CN2.PA3|pump|CN2.PA3 (pump)|2|falling|0|%";
    QTest::newRow("an initial level") << "%l %e %E %v" << int(Event::InitialHigh) << "CN2.PA3 0 high 1";
    QTest::newRow("text around, no specifier") << "edge!" << int(Event::Rising) << "edge!";
}

void TestLineCommand::watchFormat()
{
    QFETCH(QString, format);
    QFETCH(int, kind);
    QFETCH(QString, printed);
    std::string error;
    const auto names = dio::lines::LineNames::parse("CN2.PA3 = pump\n", "names", error);
    // The local time of the test's own time zone, two hours east of UTC in May.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const dio::lines::WatchEvent event{27, dio::lines::WatchEvent::Kind(kind),
                                       std::chrono::nanoseconds(1'715'938'212'000'345'678)};
    QCOMPARE(QString::fromStdString(watchFormatError(format.toStdString())), QString());
    QCOMPARE(QString::fromStdString(formatWatchEvent(format.toStdString(), event, *names)), printed);
}

void TestLineCommand::periods_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("nanoseconds"); // -1: refused
    QTest::addColumn<QString>("shown");      // as periodText() writes it back

    QTest::newRow("milliseconds without a unit") << "250" << qint64(250'000'000) << "250ms";
    QTest::newRow("seconds") << "1s" << qint64(1'000'000'000) << "1s";
    QTest::newRow("a fraction of a second") << "1.5s" << qint64(1'500'000'000) << "1.5s";
    QTest::newRow("minutes") << "2m" << qint64(120'000'000'000) << "120s";
    QTest::newRow("milliseconds") << "20ms" << qint64(20'000'000) << "20ms";
    QTest::newRow("microseconds") << "500us" << qint64(500'000) << "500us";
    QTest::newRow("a fraction of a millisecond") << "1.25ms" << qint64(1'250'000) << "1.25ms";
    QTest::newRow("zero: no period") << "0" << qint64(0) << "0";
    QTest::newRow("zero with a unit") << "0ms" << qint64(0) << "0";
    QTest::newRow("a day") << "1440m" << qint64(86'400'000'000'000) << "86400s";
    QTest::newRow("nothing") << "" << qint64(-1) << "";
    QTest::newRow("a unit alone") << "s" << qint64(-1) << "";
    QTest::newRow("negative") << "-1s" << qint64(-1) << "";
    QTest::newRow("an unknown unit") << "2min" << qint64(-1) << "";
    QTest::newRow("a space before the unit") << "2 s" << qint64(-1) << "";
    QTest::newRow("infinite") << "inf" << qint64(-1) << "";
    QTest::newRow("longer than a day") << "90000s" << qint64(-1) << "";
}

void TestLineCommand::periods()
{
    QFETCH(QString, text);
    QFETCH(qint64, nanoseconds);
    QFETCH(QString, shown);
    const std::optional<dio::Nanoseconds> period = parsePeriod(text.toStdString());
    QCOMPARE(period.has_value(), nanoseconds >= 0);
    if (!period)
        return;
    QCOMPARE(qint64(period->count()), nanoseconds);
    QCOMPARE(QString::fromStdString(periodText(*period)), shown);
}

void TestLineCommand::argumentsRefused_data()
{
    QTest::addColumn<QStringList>("directions");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("gets");
    QTest::addColumn<QString>("error");

    const QStringList none;
    QTest::newRow("unknown line") << none << none << QStringList{"CN1.PX"}
        << "option --get: unknown line \"CN1.PX\"; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47";
    QTest::newRow("channel out of range") << none << none << QStringList{"48"}
                                          << "option --get: channel 48 is out of range: channels are 0-47";
    QTest::newRow("a user's name not given") << none << none << QStringList{"heater"}
        << "option --get: unknown line \"heater\"; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47";
    QTest::newRow("direction without a direction") << QStringList{"CN1.PA"} << none << none
        << "option --direction: \"CN1.PA\" is not GROUP=in or GROUP=out, as in CN1.PA=out";
    QTest::newRow("direction of no word") << QStringList{"CN1.PA=sideways"} << none << none
                                          << "option --direction: \"sideways\" is no direction: in or out";
    QTest::newRow("direction of a line") << QStringList{"pump=out"} << none << none
        << "option --direction: CN1.PA0 is not a group: directions are set for a port A or B, port C's halves "
           "(PCL, PCH) or the whole port C, as in CN1.PA=out";
    QTest::newRow("both directions") << QStringList{"CN1.PC=out", "CN1.PCH=in"} << none << none
                                     << "option --direction: CN1.PCH is given both directions, in and out";
    QTest::newRow("set without a value") << none << QStringList{"CN1.PA"} << none
        << "option --set: \"CN1.PA\" is not NAME=VALUE, as in CN1.PA=0x5a or CN1.PA3=1";
    QTest::newRow("set of no number") << none << QStringList{"CN1.PA=0x5g"} << none
        << "option --set: \"0x5g\" is no value: a number such as 1, 90, 0x5a or 0b1011";
    QTest::newRow("a line takes 0 or 1") << none << QStringList{"pump=2"} << none
                                         << "option --set: 2 does not fit CN1.PA0, a line: 0 or 1";
    QTest::newRow("a half port takes 4 bits") << none << QStringList{"CN2.PCL=0x10"} << none
                                              << "option --set: 0x10 does not fit CN2.PCL: 0 to 0xf";
}

void TestLineCommand::argumentsRefused()
{
    QFETCH(QStringList, directions);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, gets);
    QFETCH(QString, error);
    const auto bytes = [](const QStringList &list) {
        std::vector<std::string> result;
        for (const QString &item : list)
            result.push_back(item.toStdString());
        return result;
    };
    LineRequest made;
    std::string said;
    made.names = *dio::lines::LineNames::parse("CN1.PA0 = pump\n", "names", said);
    QVERIFY(!resolveLineArguments({bytes(directions), bytes(sets), bytes(gets), {}}, made, said));
    QCOMPARE(QString::fromStdString(said), error);
}

void TestLineCommand::setIsReadBackThroughTheCable()
{
    FakeConsole console;
    const int status = runLineCommand(
        request({{"CN1.PA=out", "CN1.PCH=out"}, {"CN1.PA=0x5a", "CN1.PCH=0xc", "CN1.PA0=1"}, {"CN2.PA", "CN2.PCH", "pump", "CN2.PA1"}, {}},
                "sim", "CN2.PA0 = pump\n"),
        nullptr, console.console());
    QCOMPARE(withoutOwnCardNote(console.errors()), QString());
    QCOMPARE(status, 0);
    QCOMPARE(console.output(), QStringLiteral("0x5b\n0xc\n1\n1\n"));
}

namespace {

// The writes of a command that sets `sets` on CN1's ports A and B, made outputs first, with a
// hold period and toggles, timed; the command's status.
int runTimedSets(TimedWrites &card, dio::LineObservers &observers, const QStringList &sets, const QString &hold,
                 const QString &toggles)
{
    std::vector<std::string> setArguments;
    for (const QString &set : sets)
        setArguments.push_back(set.toStdString());
    LineRequest made = request({{"CN1.PA=out", "CN1.PB=out"}, setArguments, {}, {}});
    if (!hold.isEmpty())
        made.holdPeriod = *parsePeriod(hold.toStdString());
    for (const QString &period : toggles.split(',', Qt::SkipEmptyParts))
        made.togglePeriods.push_back(*parsePeriod(period.toStdString()));
    std::vector<std::string> said;
    CommandCard checked{std::make_unique<dio::ForwardingCard>(static_cast<dio::Card &>(card)), observers, "the simulated card", true};
    FakeConsole console;
    const int status = runLineCommand(made, checked, said, nullptr, console.console());
    if (!console.errors().isEmpty())
        qWarning("%s", qPrintable(console.errors()));
    return status;
}

} // namespace

void TestLineCommand::timedSetsHoldEachLevel_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("toggles");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QList<int>>("leastGaps"); // ms from each write to the next, at least

    QTest::newRow("a pulse of two sets held") << QStringList{"CN1.PA0=1", "CN1.PA0=0"} << "20ms" << ""
                                              << QStringList{"0=0x01", "0=0x00"} << QList<int>{20};
    QTest::newRow("a pulse of a set and a toggle that ends") << QStringList{"CN1.PA0=1"} << "" << "10ms,0"
                                                             << QStringList{"0=0x01", "0=0x00"} << QList<int>{10};
    QTest::newRow("two edges 10 ms apart") << QStringList{"CN1.PA0=1"} << "" << "10ms,10ms,0"
                                           << QStringList{"0=0x01", "0=0x00", "0=0x01"} << QList<int>{10, 10};
    QTest::newRow("periods in turn") << QStringList{"CN1.PA0=1"} << "" << "4ms,12ms,4ms,0"
                                     << QStringList{"0=0x01", "0=0x00", "0=0x01", "0=0x00"} << QList<int>{4, 12, 4};
    QTest::newRow("the toggles follow the hold period") << QStringList{"CN1.PA0=1"} << "15ms" << "5ms,0"
                                                        << QStringList{"0=0x01", "0=0x00"} << QList<int>{20};
    QTest::newRow("a port and a line of another port flip together")
        << QStringList{"CN1.PA=0x0f", "CN1.PB3=1"} << "" << "5ms,0"
        << QStringList{"0=0x0f", "1=0x08", "0=0xf0", "1=0x00"} << QList<int>{0, 5, 0};
    QTest::newRow("a line set twice flips once") << QStringList{"CN1.PA0=1", "CN1.PA0=0"} << "" << "2ms,0"
                                                 << QStringList{"0=0x01", "0=0x00", "0=0x01"} << QList<int>{0, 2};
}

// Each level is held at least as long as asked, counted from the end of the write that made it.
void TestLineCommand::timedSetsHoldEachLevel()
{
    QFETCH(QStringList, sets);
    QFETCH(QString, hold);
    QFETCH(QString, toggles);
    QFETCH(QStringList, writes);
    QFETCH(QList<int>, leastGaps);
    const auto sim = cabledSimCard();
    TimedWrites card(*sim);
    QCOMPARE(runTimedSets(card, sim->lineObservers(), sets, hold, toggles), 0);
    QCOMPARE(card.writes, writes);
    for (qsizetype i = 0; i < leastGaps.size(); ++i) {
        const auto gap = card.times[std::size_t(i + 1)] - card.times[std::size_t(i)];
        QVERIFY2(gap >= std::chrono::milliseconds(leastGaps[i]),
                 qPrintable(QStringLiteral("write %1 came %2 ms after the one before").arg(i + 1).arg(gap.count() / 1e6)));
    }
}

void TestLineCommand::endingSignalCutsTimedSetsShort_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<QString>("toggles");
    QTest::addColumn<int>("signalAtWrite");
    QTest::addColumn<QStringList>("writes");

    QTest::newRow("the sets after it made without their holds")
        << QStringList{"CN1.PA0=1", "CN1.PA0=0", "CN1.PA0=1"} << "10s" << "" << 1
        << QStringList{"0=0x01", "0=0x00", "0=0x01"};
    QTest::newRow("three toggles left of a sequence that ends: one made")
        << QStringList{"CN1.PA0=1"} << "" << "10s,10s,10s,0" << 1 << QStringList{"0=0x01", "0=0x00"};
    QTest::newRow("two toggles left of a sequence that ends: none made")
        << QStringList{"CN1.PA0=1"} << "" << "1ms,10s,10s,0" << 2 << QStringList{"0=0x01", "0=0x00"};
    QTest::newRow("a sequence that repeats stops where it is")
        << QStringList{"CN1.PA0=1"} << "" << "1ms,10s" << 2 << QStringList{"0=0x01", "0=0x00"};
}

// An ending signal cuts every wait short: the sets asked for are made, and the lines end as a
// sequence of toggles that ends would leave them; then the command ends for the signal.
void TestLineCommand::endingSignalCutsTimedSetsShort()
{
    QFETCH(QStringList, sets);
    QFETCH(QString, hold);
    QFETCH(QString, toggles);
    QFETCH(int, signalAtWrite);
    QFETCH(QStringList, writes);
    const auto sim = cabledSimCard();
    TimedWrites card(*sim);
    card.signalAtWrite = signalAtWrite;
    QCOMPARE(runTimedSets(card, sim->lineObservers(), sets, hold, toggles), 128 + SIGTERM);
    QCOMPARE(card.writes, writes);
}

// The toggles of one command seen by the watch of another on the served card, through its cable.
void TestLineCommand::togglesAreWatchedThroughTheCable()
{
    QTemporaryDir runtime;
    const auto start = [&runtime](ChildProcess &child, const QStringList &arguments) {
        child.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return child.start(zobletDio(), arguments);
    };
    ChildProcess server;
    QVERIFY(start(server, {"--serve"}));
    QVERIFY(server.waitForStandardError("until ended", FinishTimeout));
    ChildProcess watch;
    QVERIFY(start(watch, {"--watch", "CN2.PA0", "--initial-state", "--num-events", "3", "--format", "%E"}));
    QVERIFY(watch.waitForStandardOutput("\n", FinishTimeout));
    ChildProcess toggles;
    QVERIFY(start(toggles, {"--direction", "CN1.PA=out", "--set", "CN1.PA0=1", "--toggle", "10ms,10ms,0"}));
    QVERIFY(toggles.finish(FinishTimeout));
    QCOMPARE(toggles.exitCode(), 0);
    QVERIFY(watch.finish(FinishTimeout));
    QCOMPARE(watch.exitCode(), 0);
    QCOMPARE(watch.standardOutput(), QByteArray("low\nrising\nfalling\nrising\n"));
    server.signal(SIGTERM);
    QVERIFY(server.finish(FinishTimeout));
}

void TestLineCommand::activeLowLinesAreSetAndReadInverted_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("everyLine"); // --active-low
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("gets");
    QTest::addColumn<int>("latch");      // CN1.PA's, as driven
    QTest::addColumn<QString>("output");

    QTest::newRow("a line of the names file") << "CN1.PA0 = relay active-low\nCN2.PA0 = door active-low\n" << false
                                              << QStringList{"relay=1"} << QStringList{"door", "CN2.PA1", "relay"}
                                              << 0x00 << "1\n0\n1\n";
    QTest::newRow("a port's lines, but one named on its own")
        << "CN1.PA = relays active-low\nCN1.PA7 = lamp\n" << false << QStringList{"relays=0x0f"}
        << QStringList{"CN1.PA", "CN2.PA", "lamp"} << 0x70 << "0x0f\n0x70\n0\n";
    QTest::newRow("--active-low: every line") << "" << true << QStringList{"CN1.PA=0x5a", "CN1.PA7=1"}
                                              << QStringList{"CN2.PA", "CN2.PB3", "CN1.PCL"} << 0x25
                                              << "0xda\n1\n0xf\n";
}

// What --set writes and --get reads of an active-low line is turned over: a 1 is a low line.
void TestLineCommand::activeLowLinesAreSetAndReadInverted()
{
    QFETCH(QString, names);
    QFETCH(bool, everyLine);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, gets);
    QFETCH(int, latch);
    QFETCH(QString, output);
    std::vector<std::string> setArguments;
    for (const QString &set : sets)
        setArguments.push_back(set.toStdString());
    std::vector<std::string> getArguments;
    for (const QString &get : gets)
        getArguments.push_back(get.toStdString());
    LineRequest made = request({{"CN1.PA=out"}, setArguments, getArguments, {}}, "sim", names.toStdString());
    made.activeLow = everyLine ? dio::ActiveLowLines{0xffffff, 0xffffff}
                               : made.names.activeLowLines();
    auto sim = cabledSimCard();
    dio::sim::SimCard &card = *sim;
    CommandCard checked{std::move(sim), card.lineObservers(), "the simulated card", true};
    FakeConsole console;
    QCOMPARE(runLineCommand(made, checked, {}, nullptr, console.console()), 0);
    QCOMPARE(console.output(), output);
    QCOMPARE(int(card.chip(0).state().latch[0]), latch);
}

void TestLineCommand::setOfAnInputIsRefusedBeforeAnythingIsDriven()
{
    std::vector<std::string> said;
    auto sim = cabledSimCard();
    dio::sim::SimCard &card = *sim;
    CommandCard checked{std::move(sim), card.lineObservers(), "the simulated card", true};
    FakeConsole console;
    const int status = runLineCommand(request({{"CN1.PA=out"}, {"CN1.PA=0x5a", "CN1.PCL=3"}, {"CN2.PA"}, {}}), checked,
                                      said, nullptr, console.console());
    QCOMPARE(status, 2);
    QCOMPARE(withoutOwnCardNote(console.errors()),
             "zoblet-dio: cannot set CN1.PCL: it is an input; add --direction CN1.PCL=out to make it an output\n");
    QCOMPARE(console.output(), QString());
    QCOMPARE(int(card.chip(0).state().control), int(dio::AllInputsWord)); // the direction was not made either
}

void TestLineCommand::edgesAreDebounced_data()
{
    QTest::addColumn<int>("debounce"); // ms
    QTest::addColumn<QString>("levels"); // CN2.PA0 at each millisecond, from 0
    QTest::addColumn<QString>("events"); // "rising@10"

    QTest::newRow("without a debounce period every change") << 0 << "0x10 1 0x9" << "rising@10 falling@11";
    QTest::newRow("a 1 ms glitch hidden") << 5 << "0x10 1 0x20" << "";
    QTest::newRow("a 10 ms pulse told, with the times it began and ended") << 5 << "0x10 1x10 0x10"
                                                                            << "rising@10 falling@20";
    QTest::newRow("a bouncing contact told once, when it settled") << 5 << "0x10 1 0 1 0 1x10" << "rising@14";
    QTest::newRow("a level seen for 4 ms not told") << 5 << "0x10 1x5 0x10" << "";
    QTest::newRow("a level seen for 5 ms told") << 5 << "0x10 1x6 0x10" << "rising@10 falling@16";
}

// The debounce on the watch's own readings, one a millisecond, so that nothing sleeps.
void TestLineCommand::edgesAreDebounced()
{
    QFETCH(int, debounce);
    QFETCH(QString, levels);
    QFETCH(QString, events);
    dio::lines::EdgeDetector detector({0, 1}, std::chrono::milliseconds(debounce));
    QStringList told;
    int millisecond = 0;
    for (const QString &step : levels.split(' ')) {
        const QStringList parts = step.split('x');
        for (int i = 0; i < (parts.size() > 1 ? parts[1].toInt() : 1); ++i, ++millisecond) {
            const dio::Nanoseconds time = std::chrono::milliseconds(millisecond);
            if (millisecond == 0) {
                detector.start(1, parts[0].toUInt(), time);
                continue;
            }
            for (const dio::lines::WatchEvent &event : detector.compare(1, parts[0].toUInt(), time)) {
                QCOMPARE(event.channel, 24);
                told << QStringLiteral("%1@%2").arg(event.high() ? "rising" : "falling").arg(event.time.count() / 1000000);
            }
        }
    }
    QCOMPARE(told.join(' '), events);
}

void TestLineCommand::watchTellsWhatItIsAskedFor_data()
{
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QString>("levels"); // CN2's lines at each read, the first as the watch starts
    QTest::addColumn<int>("debounce");   // ms
    QTest::addColumn<int>("edges");      // dio::lines::Edges
    QTest::addColumn<bool>("initialState");
    QTest::addColumn<int>("events");     // the count that ends the watch
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<uint>("activeLow"); // CN2's active-low lines
    QTest::addColumn<QString>("output"); // a regular expression

    using dio::lines::Edges;
    const QStringList pa0{"CN2.PA0"};
    QTest::newRow("a glitch hidden and a pulse told") << pa0 << "0x5 1 0x5 1x30 0x30" << 5 << int(Edges::Both) << false
                                                      << 2 << "%l %E" << false << 0u << "^CN2.PA0 rising\nCN2.PA0 falling\n$";
    QTest::newRow("the glitch told without a debounce period")
        << pa0 << "0x5 1 0x5 1x30 0x30" << 0 << int(Edges::Both) << false << 2 << "%E" << false << 0u
        << "^rising\nfalling\n$";
    QTest::newRow("only the falling edges") << pa0 << "0 1x3 0x3 1x3 0x3" << 0 << int(Edges::Falling) << false << 2
                                            << "%E %v" << false << 0u << "^falling 0\nfalling 0\n$";
    QTest::newRow("only the rising edges, but every initial level")
        << QStringList{"CN2.PA0", "CN2.PA1"} << "2 3 1" << 0 << int(Edges::Rising) << true << 1 << "%l %E" << false << 0u
        << "^CN2.PA0 low\nCN2.PA1 high\nCN2.PA0 rising\n$";
    QTest::newRow("the initial levels in the order asked")
        << QStringList{"CN2.PA1", "CN2.PA0"} << "2 2 0" << 0 << int(Edges::Both) << true << 1 << "%l %E" << false << 0u
        << "^CN2.PA1 high\nCN2.PA0 low\nCN2.PA1 falling\n$";
    QTest::newRow("the edges of one read in the order asked")
        << QStringList{"CN2.PA1", "CN2.PA0"} << "0 3" << 0 << int(Edges::Both) << false << 2 << "%l %E" << false << 0u
        << "^CN2.PA1 rising\nCN2.PA0 rising\n$";
    QTest::newRow("an active-low line: its levels and edges turned over")
        << pa0 << "0 1 0" << 0 << int(Edges::Both) << true << 2 << "%E %v" << false << 1u
        << "^high 1\nfalling 0\nrising 1\n$";
    QTest::newRow("quiet: nothing printed") << pa0 << "0 1 0" << 0 << int(Edges::Both) << true << 2 << "%E" << true << 0u
                                            << "^$";
}

void TestLineCommand::watchTellsWhatItIsAskedFor()
{
    QFETCH(QStringList, watched);
    QFETCH(QString, levels);
    QFETCH(int, debounce);
    QFETCH(int, edges);
    QFETCH(bool, initialState);
    QFETCH(int, events);
    QFETCH(QString, format);
    QFETCH(bool, quiet);
    QFETCH(uint, activeLow);
    QFETCH(QString, output);
    std::vector<std::string> names;
    for (const QString &name : watched)
        names.push_back(name.toStdString());
    LineRequest watch = request({{}, {}, {}, names});
    watch.watch.debounce = std::chrono::milliseconds(debounce);
    watch.watch.edges = dio::lines::Edges(edges);
    watch.watch.initialState = initialState;
    watch.watch.eventLimit = events;
    watch.format = format.toStdString();
    watch.quiet = quiet;
    watch.activeLow = {0, activeLow};
    const auto sim = cabledSimCard();
    CommandCard checked{std::make_unique<ScriptedLines>(*sim, levels), sim->lineObservers(), "the simulated card", true};
    FakeConsole console;
    QCOMPARE(runLineCommand(watch, checked, {}, nullptr, console.console()), 0);
    QVERIFY2(QRegularExpression(output).match(console.output()).hasMatch(), qPrintable(console.output()));
    QCOMPARE(console.errors().startsWith("zoblet-dio: watched with "), !quiet);
}

// The watch asks for real-time scheduling before its first poll and gives it back after its
// last, and tells a refusal in its summary.
void TestLineCommand::watchPollsWithRealtimeScheduling()
{
    const auto sim = cabledSimCard();
    auto scripted = std::make_unique<ScriptedLines>(*sim, "0 1 0");
    ScriptedLines &card = *scripted;
    CommandCard checked{std::move(scripted), sim->lineObservers(), "the simulated card", true};
    LineRequest watch = request({{}, {}, {}, {"CN2.PA0"}});
    watch.watch.eventLimit = 2;
    int ended = 0;
    watch.realtime = {[&card] {
                          card.realtime = true;
                          return std::string("RealtimeKit: not allowed");
                      },
                      [&card, &ended] {
                          card.realtime = false;
                          ++ended;
                      }};
    FakeConsole console;
    QCOMPARE(runLineCommand(watch, checked, {}, nullptr, console.console()), 0);
    QCOMPARE(card.readsWithoutRealtime, 0);
    QCOMPARE(ended, 1);
    QVERIFY2(console.errors().endsWith("; without real-time scheduling: RealtimeKit: not allowed\n"),
             qPrintable(console.errors()));
}

void TestLineCommand::watchSeesEdgesOfAnotherThread()
{
    constexpr int Events = 100;
    constexpr long ToggleNanoseconds = 10'000'000;
    auto sim = cabledSimCard();
    dio::sim::SimCard &simCard = *sim;
    QVERIFY(simCard.configure(0, 0x80));
    // Behind the program's own lock, so that a second thread can drive the lines while the
    // watch reads them.
    auto locked = std::make_unique<dio::SafeCard>(simCard);
    dio::SafeCard &card = *locked;
    CommandCard checked{std::move(locked), simCard.lineObservers(), "the simulated card", true};

    std::atomic<bool> done = false;
    std::thread toggler([&] {
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (bool high = true; !done; high = !high) {
            addNanoseconds(next, ToggleNanoseconds);
            sleepUntil(next);
            card.writeChannel(0, high);
        }
    });
    LineRequest watch = request({{}, {}, {}, {"pump"}}, "sim", "CN2.PA0 = pump\n");
    watch.watch.eventLimit = Events;
    FakeConsole console;
    const int status = runLineCommand(watch, checked, {}, nullptr, console.console());
    done = true;
    toggler.join();

    QCOMPARE(status, 0);
    const QStringList lines = console.output().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), Events);
    std::vector<double> spacings;
    double before = 0;
    for (int i = 0; i < Events; ++i) {
        const QStringList fields = lines[i].split('\t');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[1], QLatin1String(i % 2 == 0 ? "rising" : "falling"));
        QCOMPARE(fields[2], QStringLiteral("CN2.PA0 (pump)"));
        const double time = fields[0].toDouble();
        if (i > 0)
            spacings.push_back(time - before);
        before = time;
    }
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    const double median = spacings[spacings.size() / 2];
    QVERIFY2(median > 0.009 && median < 0.011, qPrintable(QString::number(median)));
    QVERIFY2(withoutOwnCardNote(console.errors()).startsWith("zoblet-dio: watched with "), qPrintable(withoutOwnCardNote(console.errors())));
}

void TestLineCommand::idleTimeoutEndsTheWatch()
{
    LineRequest watch = request({{}, {}, {}, {"CN2.PA"}});
    watch.watch.idleTimeout = std::chrono::seconds(1);
    watch.watch.initialState = true;
    FakeConsole console;
    QElapsedTimer timer;
    timer.start();
    const int status = runLineCommand(watch, nullptr, console.console());
    const qint64 took = timer.elapsed();
    QCOMPARE(status, 0);
    QVERIFY2(took >= 1000 && took <= 1100, qPrintable(QString::number(took)));
    const QStringList lines = console.output().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 8);
    QVERIFY2(lines[7].endsWith("\tlow\tCN2.PA7"), qPrintable(lines[7]));
}

void TestLineCommand::readerThatGoesAwayEndsTheWatchQuietly()
{
    ChildProcess shell;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(shell.start(QStringLiteral("bash"),
                        {QStringLiteral("-c"), QStringLiteral("\"$0\" --watch CN2.PA0 --initial-state | head -1; "
                                                              "echo \"status ${PIPESTATUS[0]}\""),
                         zobletDio()}));
    QVERIFY(shell.finish(FinishTimeout));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(QString::fromLocal8Bit(withoutOwnCardNote(shell.standardError())), QString());
    const QString output = QString::fromLocal8Bit(shell.standardOutput());
    QVERIFY2(QRegularExpression("^[0-9]+\\.[0-9]{9}\tlow\tCN2\\.PA0\\nstatus 0\\n$").match(output).hasMatch(),
             qPrintable(output));
}

void TestLineCommand::ctrlCEndsTheWatchWith130()
{
    ChildProcess program;
    QVERIFY(program.start(zobletDio(), {"--watch", "CN2.PA0", "--initial-state", "--format", "%l=%v"}));
    QVERIFY(program.waitForStandardOutput("\n", FinishTimeout));
    program.signal(SIGINT);
    QVERIFY(program.finish(FinishTimeout));
    QCOMPARE(program.exitCode(), 130);
    QCOMPARE(QString::fromLocal8Bit(program.standardOutput()), QStringLiteral("CN2.PA0=0\n"));
    const QString errors = QString::fromLocal8Bit(withoutOwnCardNote(program.standardError()));
    QVERIFY2(QRegularExpression("^zoblet-dio: watched with [0-9]+ polls, one every 1 ms: ").match(errors).hasMatch(),
             qPrintable(errors));
}

void TestLineCommand::endingSignalEndsAWatchWhoseReaderStalls_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// A watch whose lines are each some five times longer than a pipe takes in one write, printing
// into a pipe that nobody reads: a write that the pipe takes only in part, and then waits for
// room, does not keep the first signal from ending it.
void TestLineCommand::endingSignalEndsAWatchWhoseReaderStalls()
{
    QFETCH(int, number);

    QTemporaryDir folder;
    const QString pipe = folder.filePath("stalled");
    const FifoReader reader(pipe); // reads nothing
    QVERIFY(reader.isOpen());
    const int capacity = reader.capacity();
    QVERIFY(capacity > 0);

    ChildProcess program;
    program.standardOutputTo = ChildProcess::Output::File;
    program.outputFile = pipe;
    const QString longLine = QStringLiteral("%l ") + QString(5 * PIPE_BUF + 100, QLatin1Char('x'));
    QVERIFY(program.start(zobletDio(), {"--watch", "CN1.PA", "CN1.PB", "CN1.PC", "CN2.PA", "CN2.PB", "CN2.PC",
                                        "--initial-state", "--format", longLine}));
    QTRY_VERIFY_WITH_TIMEOUT(reader.waiting() >= capacity / 2, int(FinishTimeout.count()));
    program.signal(number);
    QVERIFY(program.finish(FinishTimeout));
    QCOMPARE(program.exitCode(), 128 + number);
    const QString errors = QString::fromLocal8Bit(withoutOwnCardNote(program.standardError()));
    QVERIFY2(errors.startsWith("zoblet-dio: watched with "), qPrintable(errors));
}

void TestLineCommand::realCardAsksBeforeDriving_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");

    const QString warning = QStringLiteral(
        "zoblet-dio: this changes lines of /dev/comedi0 (--direction CN1.PB=out, --set CN1.PB=0xa5), and they "
        "stay so when the program ends; a board plugged in may switch its relays or turn its motor");
    QTest::newRow("yes on the terminal") << QByteArray("y\n") << true << false << 0
                                         << warning + ".\nChange them? [y/N] ";
    QTest::newRow("no on the terminal") << QByteArray("\n") << true << false << 2
                                        << warning + ".\nChange them? [y/N] zoblet-dio: nothing was changed\n";
    QTest::newRow("no terminal") << QByteArray() << false << false << 2
                                 << warning + ". Refused without a terminal to confirm on: add --yes to run it anyway.\n";
    QTest::newRow("--yes") << QByteArray() << false << true << 0 << "";
}

void TestLineCommand::realCardAsksBeforeDriving()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, interactive);
    QFETCH(bool, confirmed);
    QFETCH(int, status);
    QFETCH(QString, errors);
    auto driver = std::make_unique<FakeComedi>();
    const std::shared_ptr<QStringList> log = driver->log;
    LineRequest made = request({{"CN1.PB=out"}, {"CN1.PB=0xa5"}, {}, {}}, "/dev/comedi0");
    made.confirmed = confirmed;
    FakeConsole console(answer, interactive);
    QCOMPARE(runLineCommand(made, nullptr, console.console(), std::move(driver)), status);
    QCOMPARE(withoutOwnCardNote(console.errors()), errors);
    const bool driven = log->contains(QStringLiteral("dio_config(0,8,output)"));
    QCOMPARE(driven, status == 0);
    QVERIFY(log->contains(QStringLiteral("lock(0)")) && log->contains(QStringLiteral("lock(1)")));
    if (driven)
        QCOMPARE(log->filter(QStringLiteral("dio_bitfield2(0,0xff,0xa5,8)")).size(), 1);
}

void TestLineCommand::cardHeldByAnotherProgram()
{
    auto driver = std::make_unique<FakeComedi>();
    driver->failing = QStringLiteral("lock(0)");
    driver->failure = QStringLiteral("Device or resource busy");
    FakeConsole console;
    QCOMPARE(runLineCommand(request({{}, {}, {"CN2.PB"}, {}}, "/dev/comedi0"), nullptr, console.console(), std::move(driver)), 3);
    QCOMPARE(withoutOwnCardNote(console.errors()), "zoblet-dio: /dev/comedi0: cannot reserve subdevice 0 against other programs: Device or "
                               "resource busy; nothing was done\n");
    QCOMPARE(console.output(), QString());
}

void TestLineCommand::cardThatFailsMidwayHasTheChangeTakenBack()
{
    FakeCard card(std::make_unique<FakeComedi>());
    card.fake.failing = QStringLiteral("dio_bitfield2(1,0xff,0x3,0)");
    card.fake.failure = QStringLiteral("Input/output error");
    LineRequest made = request({{"CN1.PA=out", "CN2.PA=out"}, {"CN1.PA=0x81", "CN2.PA=3"}, {}, {}}, "/dev/comedi0");
    made.confirmed = true;
    FakeConsole console;
    QCOMPARE(runLineCommand(made, card.card, card.said, nullptr, console.console()), 3);
    QCOMPARE(withoutOwnCardNote(console.errors()), "zoblet-dio: /dev/comedi0: writing port 3 failed: Input/output error; the card did not "
                               "take a write to CN2.PA; what was changed was taken back\n");
    QCOMPARE(card.fake.subdevices[0].outputBlocks, 0u); // CN1.PA an input again
    QCOMPARE(card.fake.subdevices[1].outputBlocks, 0u);
}

void TestLineCommand::whatWasChangedIsPutBackAsItWas_data()
{
    QTest::addColumn<int>("cn1Word");
    QTest::addColumn<QList<int>>("cn1Ports"); // PA, PB, PC, as written before the command
    QTest::addColumn<QStringList>("directions");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<int>("failingPort");

    const QList<int> driven{0x33, 0x5a, 0x0c};
    QTest::newRow("a port written over") << 0x80 << driven << QStringList() << QStringList{"CN1.PA=0x81", "CN1.PB=0x7e"} << 1;
    QTest::newRow("an output made an input") << 0x80 << driven << QStringList{"CN1.PA=in"} << QStringList{"CN1.PB=0x7e"} << 1;
    QTest::newRow("inputs made outputs") << 0x9A << QList<int>{0, 0, 0x05} << QStringList{"CN1.PA=out", "CN1.PB=out"}
                                         << QStringList{"CN1.PA=0x81", "CN1.PB=0x7e"} << 1;
    QTest::newRow("an output not written back after a change of direction")
        << 0x80 << driven << QStringList{"CN1.PA=in"} << QStringList() << 1;
    QTest::newRow("the other chip's port") << 0x80 << driven << QStringList{"CN2.PB=out"}
                                           << QStringList{"CN1.PA=0x81", "CN2.PB=0x7e"} << 4;
}

// A card that fails one call midway: the lines that the command changed before it are as the
// command found them, directions and values, not merely inputs or 0.
void TestLineCommand::whatWasChangedIsPutBackAsItWas()
{
    QFETCH(int, cn1Word);
    QFETCH(QList<int>, cn1Ports);
    QFETCH(QStringList, directions);
    QFETCH(QStringList, sets);
    QFETCH(int, failingPort);

    const auto sim = cabledSimCard();
    QVERIFY(sim->configure(0, cn1Word));
    for (int port = 0; port < dio::PortsPerDevice; ++port)
        QVERIFY(sim->writePort(port, cn1Ports[port]));
    const QList<dio::lines::ChipLines> before = drivenBy(*sim);
    auto failing = std::make_unique<FailingCard>(*sim);
    failing->failingPort = failingPort;
    CommandCard checked{std::move(failing), sim->lineObservers(), "the simulated card", true};
    const auto bytes = [](const QStringList &items) {
        std::vector<std::string> result;
        for (const QString &item : items)
            result.push_back(item.toStdString());
        return result;
    };
    FakeConsole console;
    QCOMPARE(runLineCommand(request({bytes(directions), bytes(sets), {}, {}}), checked, {}, nullptr, console.console()), 3);
    QVERIFY2(withoutOwnCardNote(console.errors()).endsWith("; what was changed was taken back\n"), qPrintable(withoutOwnCardNote(console.errors())));
    QCOMPARE(drivenBy(*sim), before);
}

void TestLineCommand::takingBackThatFailsIsSaid()
{
    const auto sim = cabledSimCard();
    QVERIFY(sim->configure(0, 0x80));
    QVERIFY(sim->writePort(1, 0x5a));
    auto failing = std::make_unique<FailingCard>(*sim);
    failing->failingPort = 1;
    failing->failures = 2;
    CommandCard checked{std::move(failing), sim->lineObservers(), "the simulated card", true};
    FakeConsole console;
    QCOMPARE(runLineCommand(request({{"CN1.PA=in"}, {}, {}, {}}), checked, {}, nullptr, console.console()), 3);
    const QString notWrittenBack =
        QStringLiteral("the card did not take the value of CN1.PB written back after its chip's directions changed");
    QCOMPARE(withoutOwnCardNote(console.errors()), "zoblet-dio: the simulated card: " + notWrittenBack + "; taking what was changed back failed too: "
                                   + notWrittenBack + "\n");
}

void TestLineCommand::directionTheCardRefusedIsNotUndone_data()
{
    QTest::addColumn<bool>("madeOutputFirst"); // by a call that the card took
    QTest::addColumn<int>("elsewhere");        // a word that another caller sets meanwhile, or -1
    QTest::addColumn<bool>("driven");
    QTest::addColumn<int>("released");         // CN1's word after the release

    QTest::newRow("an input that the card did not make an output") << false << 0x8B << false << 0x8B;
    QTest::newRow("an output made here that the card did not make an input again") << true << -1 << true << 0x9B;
}

// Releasing the lines undoes the directions that the card took, and only those: a group that
// another caller made an output is left so.
void TestLineCommand::directionTheCardRefusedIsNotUndone()
{
    QFETCH(bool, madeOutputFirst);
    QFETCH(int, elsewhere);
    QFETCH(bool, driven);
    QFETCH(int, released);

    const auto sim = cabledSimCard();
    FailingCard card(*sim);
    dio::lines::CardLines lines(card);
    const Group portA{0, Group::PortA};
    if (madeOutputFirst)
        QVERIFY(lines.setDirection(portA, Direction::Output).done());
    card.refuseDirections = true;
    const Direction asked = madeOutputFirst ? Direction::Input : Direction::Output;
    QCOMPARE(lines.setDirection(portA, asked).kind, dio::lines::Outcome::CardFailed);
    card.refuseDirections = false;
    if (elsewhere >= 0)
        QVERIFY(sim->configure(0, elsewhere));

    QCOMPARE(lines.hasDriven(), driven);
    QVERIFY(lines.release().done());
    QCOMPARE(int(sim->chip(0).state().control), released);
}

void TestLineCommand::subdevicesChooseTheChips()
{
    using Kind = FakeComedi::Kind;
    const std::vector<std::pair<Kind, int>> fourChips{
        {Kind::DigitalIO, 24}, {Kind::DigitalIO, 24}, {Kind::DigitalIO, 24}, {Kind::DigitalIO, 24}};
    auto driver = std::make_unique<FakeComedi>(fourChips);
    FakeComedi &fake = *driver;
    std::vector<std::string> said;
    dio::LineObservers observers;
    CommandCard card{std::make_unique<dio::comedi::ComediCard>(
                         "/dev/comedi0", std::move(driver), [&said](const std::string &line) { said.push_back(line); },
                         dio::comedi::ComediCard::Subdevices{2, 3}),
                     observers, "/dev/comedi0", false};
    LineRequest made = request({{"CN1.PA=out", "CN2.PCH=out"}, {"CN1.PA=0x5a", "CN2.PCH=9"}, {}, {}}, "/dev/comedi0");
    made.confirmed = true;
    FakeConsole console;
    QCOMPARE(runLineCommand(made, card, said, nullptr, console.console()), 0);
    QCOMPARE(withoutOwnCardNote(console.errors()), QString());
    QCOMPARE(fake.subdevices[2].chip.state().latch[0], 0x5a);
    QCOMPARE(fake.subdevices[3].chip.state().latch[2], 0x90);
    QCOMPARE(fake.subdevices[0].outputBlocks | fake.subdevices[1].outputBlocks, 0u);
    QVERIFY(fake.log->contains(QStringLiteral("lock(2)")) && fake.log->contains(QStringLiteral("lock(3)")));

    auto analog = std::make_unique<FakeComedi>(
        std::vector<std::pair<Kind, int>>{{Kind::DigitalIO, 24}, {Kind::AnalogInput, 16}, {Kind::DigitalIO, 24}});
    made.subdevices = {{0, 1}};
    FakeConsole refused;
    QCOMPARE(runLineCommand(made, nullptr, refused.console(), std::move(analog)), 3);
    QCOMPARE(withoutOwnCardNote(refused.errors()),
             "zoblet-dio: /dev/comedi0: subdevice 1 is not a digital I/O subdevice; nothing was done\n");
}

void TestLineCommand::recordOfAWatchIsReadBySigrok()
{
    const QString sigrok = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (sigrok.isEmpty())
        QSKIP("sigrok-cli is missing: scripts/install-deps installs it");
    QTemporaryDir folder;
    const QString names = folder.filePath("jig.names");
    QFile file(names);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("CN2.PA0 = pump\nCN1.PA0 = pump.drive\n");
    file.close();
    const QString record = folder.filePath("watch.vcd");
    ChildProcess program;
    QVERIFY(program.start(zobletDio(), {"--names", names, "--vcd", record, "--direction", "CN1.PA=out", "--set",
                                        "pump.drive=1", "--watch", "pump", "--idle-timeout", "50ms", "--initial-state"}));
    QVERIFY(program.finish(FinishTimeout));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.standardOutput()).section('\t', 1), QStringLiteral("high\tCN2.PA0 (pump)\n"));

    ChildProcess reader;
    QVERIFY(reader.start(sigrok, {"-I", "vcd", "-i", record, "-O", "bits", "-C", "CN1_PA0_pump_drive,CN2_PA0_pump"}));
    QVERIFY(reader.finish(FinishTimeout));
    const QString bits = QString::fromLocal8Bit(reader.standardOutput());
    QVERIFY2(reader.exitCode() == 0 && bits.contains("CN1_PA0_pump_drive:1") && bits.contains("CN2_PA0_pump:1"),
             qPrintable(bits + reader.standardError()));
}

// --vcd - streams the record of the toggles into sigrok-cli, which reads it from its standard input.
void TestLineCommand::recordStreamedToStandardOutputIsReadBySigrok()
{
    const QString sigrok = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (sigrok.isEmpty())
        QSKIP("sigrok-cli is missing: scripts/install-deps installs it");
    ChildProcess shell;
    QVERIFY(shell.start(QStringLiteral("bash"),
                        {QStringLiteral("-c"),
                         QStringLiteral("\"$0\" --vcd - --direction CN1.PA=out --set CN1.PA0=1 --toggle 5ms,5ms,5ms,0 "
                                        "| \"$1\" -I vcd -i - -P timing:data=CN1_PA0:edge=rising"),
                         zobletDio(), sigrok}));
    QVERIFY(shell.finish(FinishTimeout));
    const QString periods = QString::fromLocal8Bit(shell.standardOutput());
    QVERIFY2(QRegularExpression("^timing-1: [0-9.]+ ms").match(periods).hasMatch(),
             qPrintable(periods + QString::fromLocal8Bit(shell.standardError())));
}

void TestLineCommand::aReaderOfTheStreamedRecordThatStopsStopsOnlyTheRecord_data()
{
    QTest::addColumn<bool>("stalls"); // the reader takes nothing, rather than going away
    QTest::addColumn<QString>("reason");

    QTest::newRow("a reader gone") << false << "Broken pipe";
    QTest::newRow("a reader that takes nothing") << true << "nothing was read from it for 1 s";
}

// The trace's rule: one line says why, the record stops there, and the command makes every
// toggle it was asked for and ends as it would have.
void TestLineCommand::aReaderOfTheStreamedRecordThatStopsStopsOnlyTheRecord()
{
    QFETCH(bool, stalls);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString trace = folder.filePath("calls.csv");
    std::optional<FifoReader> reader;
    ChildProcess program;
    program.standardOutputTo = ChildProcess::Output::PipeWithoutReader;
    if (stalls) {
        reader.emplace(folder.filePath("stalled"));
        QVERIFY(reader->isOpen() && reader->setCapacity(4096));
        program.standardOutputTo = ChildProcess::Output::File;
        program.outputFile = folder.filePath("stalled");
    }
    // Some 5 kB of changes, past what the pipe holds beside the record's header.
    constexpr int Toggles = 400;
    const QString periods = QStringLiteral("1ms,").repeated(Toggles) + QStringLiteral("0");
    QVERIFY(program.start(zobletDio(), {"--vcd", "-", "--trace", trace, "--direction", "CN1.PA=out", "--set", "CN1.PA0=1",
                                        "--toggle", periods}));
    QVERIFY(program.finish(FinishTimeout));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(withoutOwnCardNote(program.standardError())),
             "zoblet-dio: standard output: cannot record the lines: " + reason + "; the record stops here\n");
    QFile calls(trace);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QCOMPARE(calls.readAll().count(",WriteDigitalPort,0,"), 1 + Toggles);
}

QTEST_GUILESS_MAIN(TestLineCommand)
#include "tst_linecommand.moc"
