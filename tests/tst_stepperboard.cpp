// The stepper board model: steps, missed steps, the rotor's angle and the measured rate,
// from the port A patterns it is given and the times the card passes in.

#include "cards/sim/boards/stepperboard.h"

#include <QtTest>

using dio::sim::Nanoseconds;
using dio::sim::StepperBoard;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t AllOutputs = 0xFFFFFF;

// Port A drives `pattern`; the levels of ports B and C must not matter.
void drive(StepperBoard &board, std::uint8_t pattern, Nanoseconds now = {})
{
    board.takeLines(AllOutputs, 0x5A5A00u | pattern, now);
}

// Drives the patterns `interval` apart, the first at `start`; returns the time of the last.
Nanoseconds driveEvery(StepperBoard &board, const QList<int> &patterns, Nanoseconds interval,
                       Nanoseconds start = {})
{
    Nanoseconds now = start;
    for (int pattern : patterns) {
        drive(board, std::uint8_t(pattern), now);
        now += interval;
    }
    return now - interval;
}

const QList<int> Clockwise{0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C};
const QList<int> CounterClockwise{0x3C, 0x24, 0x25, 0x26, 0x2E, 0x36, 0x37};

QList<int> repeated(const QList<int> &run, int times)
{
    QList<int> patterns;
    for (int i = 0; i < times; ++i)
        patterns += run;
    return patterns;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestStepperBoard : public QObject {
    Q_OBJECT

private slots:
    void countsStepsOfAPatternSequence_data();
    void countsStepsOfAPatternSequence();
    void portAAsAnInputReleasesTheMotor();
    void revisionGrowsOnlyWhenTheLinesChange();
    void rotorAngleFollowsThePosition_data();
    void rotorAngleFollowsThePosition();
    void measuresStepsPerSecond_data();
    void measuresStepsPerSecond();
    void rateFallsToZeroWhenTheMotorStands();
    void rateAfterAStandstillStartsAfresh();
    void timesNearTheLimitsOfTime_data();
    void timesNearTheLimitsOfTime();
};

void TestStepperBoard::countsStepsOfAPatternSequence_data()
{
    QTest::addColumn<QList<int>>("patterns");
    QTest::addColumn<int>("forwards");
    QTest::addColumn<int>("backwards");
    QTest::addColumn<int>("missed");
    QTest::addColumn<std::optional<int>>("phase");

    // The first pattern only pulls the rotor into its phase.
    QTest::newRow("clockwise run") << Clockwise << 6 << 0 << 0 << std::optional(6);
    QTest::newRow("clockwise runs in a row") << repeated(Clockwise, 3) << 20 << 0 << 0 << std::optional(6);
    QTest::newRow("counter-clockwise run") << CounterClockwise << 0 << 6 << 0 << std::optional(0);
    QTest::newRow("counter-clockwise runs in a row") << repeated(CounterClockwise, 2) << 0 << 13 << 0 << std::optional(0);
    QTest::newRow("phase 7 to 1 is forwards") << QList<int>{0x3C, 0x37} << 1 << 0 << 0 << std::optional(0);
    QTest::newRow("phase 1 to 7 is backwards") << QList<int>{0x37, 0x3C} << 0 << 1 << 0 << std::optional(6);
    QTest::newRow("reversal") << QList<int>{0x37, 0x36, 0x2E, 0x36, 0x37} << 2 << 2 << 0 << std::optional(0);
    QTest::newRow("repeated pattern") << QList<int>{0x37, 0x37, 0x36, 0x36} << 1 << 0 << 0 << std::optional(1);
    QTest::newRow("jump of two phases") << QList<int>{0x37, 0x2E} << 0 << 0 << 1 << std::optional(2);
    QTest::newRow("jump, then on from there") << QList<int>{0x37, 0x26, 0x25} << 1 << 0 << 1 << std::optional(4);
    QTest::newRow("garbled pattern loses the phase")
        << QList<int>{0x37, 0x36, 0x3F, 0x26} << 1 << 0 << 1 << std::optional(3);
    QTest::newRow("bit 7 set is garbled") << QList<int>{0x37, 0xB6} << 0 << 0 << 1 << std::optional<int>();
    QTest::newRow("garbled before any phase is no miss") << QList<int>{0x3F, 0x37, 0x36} << 1 << 0 << 0 << std::optional(1);
    QTest::newRow("released motor keeps its phase") << QList<int>{0x37, 0x00, 0x36} << 1 << 0 << 0 << std::optional(1);
    QTest::newRow("one enable low releases") << QList<int>{0x37, 0x33, 0x13, 0x36} << 1 << 0 << 0 << std::optional(1);
    QTest::newRow("same phase after release") << QList<int>{0x37, 0x00, 0x37} << 0 << 0 << 0 << std::optional(0);
    QTest::newRow("never energised") << QList<int>{0x00, 0x12, 0xC3} << 0 << 0 << 0 << std::optional<int>();
}

void TestStepperBoard::countsStepsOfAPatternSequence()
{
    QFETCH(QList<int>, patterns);
    QFETCH(int, forwards);
    QFETCH(int, backwards);
    QFETCH(int, missed);
    QFETCH(std::optional<int>, phase);

    StepperBoard board;
    driveEvery(board, patterns, 5ms);
    QCOMPARE(board.state().forwards, forwards);
    QCOMPARE(board.state().backwards, backwards);
    QCOMPARE(board.state().missed, missed);
    QCOMPARE(board.state().phase, phase);
    QCOMPARE(board.position(), forwards - backwards);
}

void TestStepperBoard::portAAsAnInputReleasesTheMotor()
{
    StepperBoard board;
    drive(board, 0x37);
    board.takeLines(0xFFFF00, 0x000036, 1ms); // port A an input: its lines float low
    QVERIFY(board.released());
    QCOMPARE(board.state().lines, 0);
    drive(board, 0x36, 2ms);
    QCOMPARE(board.state().forwards, 1);
}

void TestStepperBoard::revisionGrowsOnlyWhenTheLinesChange()
{
    StepperBoard board;
    const auto revision = board.revision();
    drive(board, 0x00);
    QCOMPARE(board.revision(), revision);
    drive(board, 0x37);
    QCOMPARE(board.revision(), revision + 1);
    const StepperBoard::State before = board.state();
    drive(board, 0x37, 7ms);
    board.takeLines(AllOutputs, 0xFFFF37, 8ms);
    QCOMPARE(board.revision(), revision + 1);
    QCOMPARE(board.state(), before);
    drive(board, 0x00, 9ms);
    QCOMPARE(board.revision(), revision + 2);
}

void TestStepperBoard::rotorAngleFollowsThePosition_data()
{
    QTest::addColumn<QList<int>>("patterns");
    QTest::addColumn<double>("angle");

    QTest::newRow("not moved") << QList<int>{0x37} << 0.0;
    QTest::newRow("one step clockwise") << QList<int>{0x37, 0x36} << 1.8;
    QTest::newRow("one step back") << QList<int>{0x37, 0x3C} << 358.2;
    // 29 runs of seven patterns: 202 steps, two past a full turn
    QTest::newRow("past a full turn") << repeated(Clockwise, 29) << 3.6;
    QTest::newRow("past a full turn back") << repeated(CounterClockwise, 29) << 356.4;
}

void TestStepperBoard::rotorAngleFollowsThePosition()
{
    QFETCH(QList<int>, patterns);
    QFETCH(double, angle);
    StepperBoard board;
    driveEvery(board, patterns, 5ms);
    QVERIFY2(qAbs(board.rotorAngle() - angle) < 1e-9, qPrintable(QString::number(board.rotorAngle())));
}

void TestStepperBoard::measuresStepsPerSecond_data()
{
    QTest::addColumn<int>("intervalUs");
    QTest::addColumn<QList<int>>("run");
    QTest::addColumn<double>("rate");

    QTest::newRow("5 ms clockwise") << 5000 << Clockwise << 200.0;
    QTest::newRow("5 ms counter-clockwise") << 5000 << CounterClockwise << 200.0;
    QTest::newRow("1 ms") << 1000 << Clockwise << 1000.0;
    QTest::newRow("99 ms") << 99000 << Clockwise << 1000.0 / 99;
    QTest::newRow("uneven ms") << 1234 << Clockwise << 1e6 / 1234;
}

void TestStepperBoard::measuresStepsPerSecond()
{
    QFETCH(int, intervalUs);
    QFETCH(QList<int>, run);
    QFETCH(double, rate);
    const Nanoseconds interval = std::chrono::microseconds(intervalUs);

    StepperBoard board;
    const Nanoseconds last = driveEvery(board, repeated(run, 50), interval);
    QVERIFY2(qAbs(board.stepsPerSecond(last) - rate) < 1e-6 * rate,
             qPrintable(QString::number(board.stepsPerSecond(last))));
    QCOMPARE(board.stepsPerSecond(last + interval), board.stepsPerSecond(last));
}

void TestStepperBoard::rateFallsToZeroWhenTheMotorStands()
{
    StepperBoard board;
    QCOMPARE(board.stepsPerSecond(0ms), 0.0);
    const Nanoseconds last = driveEvery(board, repeated(Clockwise, 10), 5ms);
    QCOMPARE(board.stepsPerSecond(last + StepperBoard::RateGate), 200.0);
    QCOMPARE(board.stepsPerSecond(last + StepperBoard::RateGate + 1ns), 0.0);

    // Releasing the motor is no step: the rate still falls to 0 a gate after the last step.
    drive(board, 0x00, last + 10ms);
    QCOMPARE(board.stepsPerSecond(last + 20ms), 200.0);
    QCOMPARE(board.stepsPerSecond(last + StepperBoard::RateGate + 1ns), 0.0);
}

void TestStepperBoard::rateAfterAStandstillStartsAfresh()
{
    StepperBoard board;
    const Nanoseconds stopped = driveEvery(board, repeated(Clockwise, 10), 5ms);
    const Nanoseconds restart = stopped + 2s;

    // 20 ms steps for less than a gate: no full gate yet at the new rate, so none is shown.
    const Nanoseconds last = driveEvery(board, repeated(CounterClockwise, 1), 20ms, restart);
    QCOMPARE(board.stepsPerSecond(last), 0.0);
    QCOMPARE(board.state().lastStep, StepperBoard::Direction::Backwards);

    const Nanoseconds later = driveEvery(board, repeated(CounterClockwise, 3), 20ms, last + 20ms);
    QCOMPARE(board.stepsPerSecond(later), 50.0);
}

void TestStepperBoard::timesNearTheLimitsOfTime_data()
{
    QTest::addColumn<QList<Nanoseconds>>("times");
    QTest::addColumn<Nanoseconds>("asked");
    QTest::addColumn<double>("rate");

    constexpr Nanoseconds earliest = Nanoseconds::min();
    constexpr Nanoseconds latest = Nanoseconds::max();
    QList<Nanoseconds> endingAtTheLatest;
    for (int i = 60; i >= 0; --i)
        endingAtTheLatest << latest - i * 5ms;
    QList<Nanoseconds> fromTheEarliest;
    for (int i = 0; i <= 60; ++i)
        fromTheEarliest << earliest + i * 5ms;

    QTest::newRow("5 ms steps up to the latest time") << endingAtTheLatest << latest << 200.0;
    QTest::newRow("5 ms steps from the earliest time") << fromTheEarliest << fromTheEarliest.last() << 200.0;
    QTest::newRow("a step at the earliest time, then at the latest")
        << QList<Nanoseconds>{earliest, earliest + 5ms, latest} << latest << 0.0;
    QTest::newRow("asked at the latest time after steps at the earliest")
        << fromTheEarliest << latest << 0.0;
    QTest::newRow("time running back from the latest to the earliest")
        << QList<Nanoseconds>{latest - 5ms, latest, earliest} << earliest << 0.0;
}

// Steps one phase apart at the given times: every step counts, and the rate is the one the
// times give, however far apart they lie on the clock.
void TestStepperBoard::timesNearTheLimitsOfTime()
{
    QFETCH(QList<Nanoseconds>, times);
    QFETCH(Nanoseconds, asked);
    QFETCH(double, rate);

    StepperBoard board;
    for (qsizetype i = 0; i < times.size(); ++i)
        drive(board, std::uint8_t(Clockwise[i % Clockwise.size()]), times[i]);
    QCOMPARE(board.state().forwards, std::int64_t(times.size() - 1));
    QCOMPARE(board.stepsPerSecond(asked), rate);
}

QTEST_APPLESS_MAIN(TestStepperBoard)
#include "tst_stepperboard.moc"
