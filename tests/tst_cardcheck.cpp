// The loopback check on the simulated card with a loopback cable: a sound cable passes, each
// fault of the cable is reported as exactly that fault on exactly its lines; the order of the
// check's calls keeps two outputs off one wire and leaves both chips all inputs; a card that
// does not open or stops answering ends the check; the cable model on its own; repeated runs
// gathered, a wire that breaks in some runs only told as intermittent; the report, and the
// reports for other programs with the user's names of the lines.

#include "cards/cardcheck.h"
#include "cards/checkreports.h"
#include "cards/forwardingcard.h"
#include "cards/lines/linenames.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"
#include "cards/tracedcard.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

using dio::CardCheckReport;
using dio::LineResult;
using dio::sim::LoopbackCable;
using dio::sim::SimCard;
using Fault = LoopbackCable::Fault;
using Verdict = LineResult::Verdict;

using Faults = std::vector<std::pair<int, Fault>>;        // wire, fault
using Expected = std::map<int, LineResult>;               // channel -> result; every other line passes
using Runs = std::vector<Expected>;                       // the failing lines of each run

Q_DECLARE_METATYPE(Faults)
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(Runs)

namespace {

// A simulated card with a loopback cable across its connectors.
struct CabledCard {
    CabledCard() : cable(dio::sim::plugLoopbackCable(card)) {}

    void breakCable(const Faults &faults)
    {
        for (const auto &[wire, fault] : faults)
            QVERIFY(cable->setFault(wire, fault));
        card.refresh(0);
    }

    SimCard card;
    LoopbackCable *cable;
};

// A card in front of another that watches the directions the calls set, and can stop
// answering from a given call on.
class WatchingCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    int failFromCall = -1; // the number of the first call that fails, counting from 0
    bool bothDroveAtOnce = false;
    std::vector<std::string> calls;

    bool open() override
    {
        m_outputs = {true, true};
        m_sinceOpen = 0;
        return answer("OpenDevice", m_card.open());
    }
    bool configure(int device, int word) override
    {
        const bool ok = answer("ConfigureDigitalPorts " + std::to_string(device) + ' ' + std::to_string(word),
                               m_card.configure(device, word));
        if (ok)
            m_outputs[device] = (word & AllInputBits) != AllInputBits;
        // Right after OpenDevice both chips drive every line low, as the card contract has it.
        if (m_sinceOpen++ > 0 && m_outputs[0] && m_outputs[1])
            bothDroveAtOnce = true;
        return ok;
    }
    bool writePort(int port, int value) override
    {
        return answer("WriteDigitalPort " + std::to_string(port), m_card.writePort(port, value));
    }
    bool readPort(int port, int &value) override
    {
        return answer("ReadDigitalPort " + std::to_string(port), m_card.readPort(port, value));
    }

private:
    static constexpr int AllInputBits = dio::controlword::PortAInput | dio::controlword::PortBInput
                                        | dio::controlword::PortCUpperInput | dio::controlword::PortCLowerInput;

    bool answer(const std::string &call, bool ok)
    {
        const bool failing = failFromCall >= 0 && int(calls.size()) >= failFromCall;
        calls.push_back(call);
        return ok && !failing;
    }

    std::array<bool, 2> m_outputs{};
    int m_sinceOpen = 0;
};

// A card whose cable has a wire that breaks at each `period`-th opening, and is sound again
// at the others: a loose contact that each check finds as it is.
class LooseWireCard final : public dio::ForwardingCard {
public:
    LooseWireCard(CabledCard &cabled, int wire, Fault fault, int period)
        : ForwardingCard(cabled.card), m_cabled(cabled), m_wire(wire), m_fault(fault), m_period(period)
    {
    }

    bool open() override
    {
        m_cabled.cable->setFault(m_wire, ++m_opens % m_period == 0 ? m_fault : Fault::None);
        return ForwardingCard::open();
    }

private:
    CabledCard &m_cabled;
    int m_wire;
    Fault m_fault;
    int m_period;
    int m_opens = 0;
};

// A card whose calls take a microsecond each on a clock of the test's own, and a read of one
// port a millisecond: the times the check gives its lines are those of the calls that walked them.
class SlowPortCard final : public dio::ForwardingCard {
public:
    SlowPortCard(dio::Card &card, int slowPort) : ForwardingCard(card), m_slowPort(slowPort) {}

    bool open() override { return took(std::chrono::microseconds(1), ForwardingCard::open()); }
    bool configure(int device, int word) override
    {
        return took(std::chrono::microseconds(1), ForwardingCard::configure(device, word));
    }
    bool writePort(int port, int value) override
    {
        return took(std::chrono::microseconds(1), ForwardingCard::writePort(port, value));
    }
    bool readPort(int port, int &value) override
    {
        const dio::Nanoseconds time = port == m_slowPort ? std::chrono::milliseconds(1) : std::chrono::microseconds(1);
        return took(time, ForwardingCard::readPort(port, value));
    }

    dio::Nanoseconds now{};

private:
    bool took(dio::Nanoseconds time, bool result)
    {
        now += time;
        return result;
    }

    int m_slowPort;
};

CardCheckReport reportOf(const Expected &lines)
{
    CardCheckReport report;
    for (const auto &[channel, result] : lines)
        report.lines[channel] = result;
    return report;
}

QString describeFailures(const CardCheckReport &report)
{
    QStringList failures;
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        if (!report.lines[channel].passes())
            failures << QStringLiteral("%1: %2").arg(channel).arg(QString::fromStdString(describe(report.lines[channel])));
    }
    return failures.join(QStringLiteral("; "));
}

} // namespace

class TestCardCheck : public QObject {
    Q_OBJECT

private slots:
    void soundCablePassesEveryLine();
    void reportsExactlyTheBrokenWires_data();
    void reportsExactlyTheBrokenWires();
    void neverDrivesBothSidesAndEndsAllInputs();
    void endsWhenTheCardDoesNotAnswer_data();
    void endsWhenTheCardDoesNotAnswer();
    void tracesEveryCallUnderItsName();

    void cableCarriesLevels_data();
    void cableCarriesLevels();
    void cableRefusesFaultsItCannotHave();
    void plugAcrossUnplugsBothEnds();

    void runsGatherEachLine_data();
    void runsGatherEachLine();
    void looseWireFailsSomeRuns_data();
    void looseWireFailsSomeRuns();

    void reportRowsAndSummary_data();
    void reportRowsAndSummary();
    void reportsNameLinesAsTheUserDoes_data();
    void reportsNameLinesAsTheUserDoes();
    void linesTakeTheTimeOfTheirPatterns();
    void reportsCarryTheirTimes_data();
    void reportsCarryTheirTimes();
};

void TestCardCheck::soundCablePassesEveryLine()
{
    CabledCard cabled;
    const CardCheckReport report = dio::checkCard(cabled.card);
    QCOMPARE(report.outcome, CardCheckReport::Outcome::Completed);
    QVERIFY2(report.failingLines() == 0, qPrintable(describeFailures(report)));
}

void TestCardCheck::reportsExactlyTheBrokenWires_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Expected>("expected");

    const LineResult stuck0{Verdict::StuckAt0};
    const LineResult stuck1{Verdict::StuckAt1};
    const LineResult open{Verdict::Open};
    const auto shortedTo = [](int channel) { return LineResult{Verdict::ShortedTo, channel}; };

    QTest::newRow("first wire stuck at 0") << Faults{{0, Fault::StuckAt0}} << Expected{{0, stuck0}, {24, stuck0}};
    QTest::newRow("first wire stuck at 1") << Faults{{0, Fault::StuckAt1}} << Expected{{0, stuck1}, {24, stuck1}};
    QTest::newRow("first wire open") << Faults{{0, Fault::Open}} << Expected{{0, open}, {24, open}};
    QTest::newRow("last wire stuck at 0") << Faults{{23, Fault::StuckAt0}} << Expected{{23, stuck0}, {47, stuck0}};
    QTest::newRow("last wire stuck at 1") << Faults{{23, Fault::StuckAt1}} << Expected{{23, stuck1}, {47, stuck1}};
    QTest::newRow("last wire open") << Faults{{23, Fault::Open}} << Expected{{23, open}, {47, open}};
    QTest::newRow("first wire shorted to the second") << Faults{{0, Fault::ShortedToNext}}
        << Expected{{0, shortedTo(1)}, {1, shortedTo(0)}, {24, shortedTo(25)}, {25, shortedTo(24)}};
    QTest::newRow("last wire shorted to the one before") << Faults{{22, Fault::ShortedToNext}}
        << Expected{{22, shortedTo(23)}, {23, shortedTo(22)}, {46, shortedTo(47)}, {47, shortedTo(46)}};
    QTest::newRow("PA7 shorted to PB0, across ports") << Faults{{7, Fault::ShortedToNext}}
        << Expected{{7, shortedTo(8)}, {8, shortedTo(7)}, {31, shortedTo(32)}, {32, shortedTo(31)}};
    QTest::newRow("PB7 shorted to PC0, across ports") << Faults{{15, Fault::ShortedToNext}}
        << Expected{{15, shortedTo(16)}, {16, shortedTo(15)}, {39, shortedTo(40)}, {40, shortedTo(39)}};
    QTest::newRow("PC3 shorted to PC4, across port C's halves") << Faults{{19, Fault::ShortedToNext}}
        << Expected{{19, shortedTo(20)}, {20, shortedTo(19)}, {43, shortedTo(44)}, {44, shortedTo(43)}};
    QTest::newRow("PA7 stuck at 1, PB0 open, across ports") << Faults{{7, Fault::StuckAt1}, {8, Fault::Open}}
        << Expected{{7, stuck1}, {8, open}, {31, stuck1}, {32, open}};
    QTest::newRow("both ends of each connector: PA0 and PC7") << Faults{{0, Fault::Open}, {23, Fault::StuckAt0}}
        << Expected{{0, open}, {23, stuck0}, {24, open}, {47, stuck0}};
    QTest::newRow("neighbours stuck apart") << Faults{{11, Fault::StuckAt0}, {12, Fault::StuckAt1}}
        << Expected{{11, stuck0}, {12, stuck1}, {35, stuck0}, {36, stuck1}};
    QTest::newRow("three wires shorted together") << Faults{{4, Fault::ShortedToNext}, {5, Fault::ShortedToNext}}
        << Expected{{4, shortedTo(5)}, {5, shortedTo(4)}, {6, shortedTo(4)},
                    {28, shortedTo(29)}, {29, shortedTo(28)}, {30, shortedTo(28)}};
    QTest::newRow("one of each, far apart")
        << Faults{{1, Fault::StuckAt0}, {9, Fault::StuckAt1}, {13, Fault::Open}, {20, Fault::ShortedToNext}}
        << Expected{{1, stuck0}, {9, stuck1}, {13, open}, {20, shortedTo(21)}, {21, shortedTo(20)},
                    {25, stuck0}, {33, stuck1}, {37, open}, {44, shortedTo(45)}, {45, shortedTo(44)}};
}

void TestCardCheck::reportsExactlyTheBrokenWires()
{
    QFETCH(Faults, faults);
    QFETCH(Expected, expected);
    CabledCard cabled;
    cabled.breakCable(faults);

    const CardCheckReport report = dio::checkCard(cabled.card);
    QCOMPARE(report.outcome, CardCheckReport::Outcome::Completed);
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        const auto wanted = expected.find(channel);
        const LineResult result = wanted == expected.end() ? LineResult{} : wanted->second;
        QVERIFY2(report.lines[channel] == result,
                 qPrintable(QStringLiteral("channel %1: %2, expected %3")
                                .arg(channel)
                                .arg(QString::fromStdString(describe(report.lines[channel])),
                                     QString::fromStdString(describe(result)))));
    }
    QCOMPARE(report.failingLines(), int(expected.size()));
}

void TestCardCheck::neverDrivesBothSidesAndEndsAllInputs()
{
    CabledCard cabled;
    WatchingCard watching(cabled.card);
    dio::checkCard(watching);

    QVERIFY(!watching.bothDroveAtOnce);
    QCOMPARE(watching.calls.front(), "OpenDevice");
    const std::vector<std::string> lastCalls(watching.calls.end() - 2, watching.calls.end());
    QCOMPARE(lastCalls, (std::vector<std::string>{"ConfigureDigitalPorts 0 155", "ConfigureDigitalPorts 1 155"}));
    for (int connector = 0; connector < SimCard::ConnectorCount; ++connector) {
        QCOMPARE(cabled.card.chip(connector).state().control, dio::sim::Ppi8255::ResetWord);
        QCOMPARE(cabled.card.chip(connector).outputMask(), 0u);
    }

    // CN1 drives first: its first walking pattern goes out before any write to CN2 but the
    // reading side's setting up.
    const auto firstWalk = std::find(watching.calls.begin(), watching.calls.end(), "WriteDigitalPort 0");
    QVERIFY(firstWalk != watching.calls.end());
    QCOMPARE(*(firstWalk + 3), "ReadDigitalPort 3");
}

void TestCardCheck::endsWhenTheCardDoesNotAnswer_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("failFromCall");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("failedCall");

    using Outcome = CardCheckReport::Outcome;
    QTest::newRow("does not open") << false << -1 << int(Outcome::NotOpened) << "";
    QTest::newRow("the first direction word fails") << true << 1 << int(Outcome::CallFailed) << "ConfigureDigitalPorts 0 155";
    QTest::newRow("a read in the second direction fails") << true << 401 << int(Outcome::CallFailed) << "ReadDigitalPort 1";
}

void TestCardCheck::endsWhenTheCardDoesNotAnswer()
{
    QFETCH(bool, opens);
    QFETCH(int, failFromCall);
    QFETCH(int, outcome);
    QFETCH(QString, failedCall);

    CabledCard cabled;
    WatchingCard watching(cabled.card);
    watching.failFromCall = opens ? failFromCall : 0;
    const CardCheckReport report = dio::checkCard(watching);
    QCOMPARE(int(report.outcome), outcome);
    QCOMPARE(QString::fromStdString(report.failedCall), failedCall);
    QCOMPARE(report.failingLines(), 0);
    if (opens) {
        // It still tries to leave both chips all inputs, and stops there.
        const std::vector<std::string> lastCalls(watching.calls.end() - 2, watching.calls.end());
        QCOMPARE(lastCalls, (std::vector<std::string>{"ConfigureDigitalPorts 0 155", "ConfigureDigitalPorts 1 155"}));
    } else {
        QCOMPARE(watching.calls, std::vector<std::string>{"OpenDevice"});
    }
}

void TestCardCheck::tracesEveryCallUnderItsName()
{
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&buffer, &size);
    {
        CabledCard cabled;
        cabled.breakCable({{2, Fault::StuckAt1}});
        dio::Trace trace(stream);
        dio::TracedCard traced(cabled.card, trace, "checkCard");
        WatchingCard watching(traced);
        QCOMPARE(dio::checkCard(watching).failingLines(), 2);
        std::fflush(stream);

        const QStringList lines = QString::fromUtf8(buffer, qsizetype(size)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), "time_s,window,call,arg1,arg2,result,value");
        QCOMPARE(lines.size(), int(watching.calls.size()) + 1);
        const auto withoutTime = [&](int i) { return lines[i].section(',', 1); };
        QCOMPARE(withoutTime(1), "checkCard,OpenDevice,,,1,");
        QCOMPARE(withoutTime(2), "checkCard,ConfigureDigitalPorts,0,155,1,");
        QVERIFY(lines.contains(QRegularExpression("^[0-9.]+,checkCard,WriteDigitalPort,5,255,1,$")));
        // Wire 2 stuck at 1: CN2 reads PA2 high while CN1 walks a one over PA0.
        QVERIFY(lines.contains(QRegularExpression("^[0-9.]+,checkCard,ReadDigitalPort,3,,1,4$")));
        QCOMPARE(withoutTime(lines.size() - 1), "checkCard,ConfigureDigitalPorts,1,155,1,");
    }
    std::fclose(stream);
    std::free(buffer);
}

void TestCardCheck::cableCarriesLevels_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<quint32>("cn1Outputs");
    QTest::addColumn<quint32>("cn1Levels");
    QTest::addColumn<quint32>("cn2Outputs");
    QTest::addColumn<quint32>("cn2Levels");
    QTest::addColumn<quint32>("cn1Sees");
    QTest::addColumn<quint32>("cn2Sees");

    const quint32 all = 0xFFFFFF;
    QTest::newRow("CN1 drives CN2") << Faults{} << all << 0x00A5C3u << 0u << 0u << 0x00A5C3u << 0x00A5C3u;
    QTest::newRow("CN2 drives CN1") << Faults{} << 0u << 0u << all << 0x8000FFu << 0x8000FFu << 0x8000FFu;
    QTest::newRow("both drive: low wins") << Faults{} << all << 0x0000F0u << all << 0x0000CCu << 0x0000C0u << 0x0000C0u;
    QTest::newRow("stuck wires ignore the drivers") << Faults{{0, Fault::StuckAt1}, {1, Fault::StuckAt0}}
        << all << 0x000002u << 0u << 0u << 0x000001u << 0x000001u;
    QTest::newRow("an open wire: each half its own") << Faults{{4, Fault::Open}}
        << all << 0x000010u << 0u << 0u << 0x000010u << 0u;
    QTest::newRow("shorted wires: low wins") << Faults{{8, Fault::ShortedToNext}}
        << all << 0x000100u << 0u << 0u << 0u << 0u;
    QTest::newRow("shorted wires both high") << Faults{{8, Fault::ShortedToNext}}
        << all << 0x000300u << 0u << 0u << 0x000300u << 0x000300u;
}

void TestCardCheck::cableCarriesLevels()
{
    QFETCH(Faults, faults);
    QFETCH(quint32, cn1Outputs);
    QFETCH(quint32, cn1Levels);
    QFETCH(quint32, cn2Outputs);
    QFETCH(quint32, cn2Levels);
    QFETCH(quint32, cn1Sees);
    QFETCH(quint32, cn2Sees);

    LoopbackCable cable;
    const std::unique_ptr<dio::sim::Board> cn2End = cable.makeCn2End();
    for (const auto &[wire, fault] : faults)
        QVERIFY(cable.setFault(wire, fault));
    cable.takeLines(cn1Outputs, cn1Levels, {});
    cn2End->takeLines(cn2Outputs, cn2Levels, {});
    QCOMPARE(cable.drivenLines(), cn1Sees);
    QCOMPARE(cn2End->drivenLines(), cn2Sees);
}

void TestCardCheck::cableRefusesFaultsItCannotHave()
{
    LoopbackCable cable;
    const auto revision = cable.revision();
    QVERIFY(!cable.setFault(23, Fault::ShortedToNext));
    QVERIFY(!cable.setFault(24, Fault::Open));
    QVERIFY(!cable.setFault(-1, Fault::Open));
    QCOMPARE(cable.state(), LoopbackCable::State{});
    QCOMPARE(cable.revision(), revision);

    QVERIFY(cable.setFault(22, Fault::ShortedToNext));
    QCOMPARE(cable.fault(22), Fault::ShortedToNext);
    QVERIFY(cable.revision() > revision);
}

// A wire that nothing drives keeps its level; plugging anything into one connector takes the
// cable out of both, and the chips' inputs no longer see it.
void TestCardCheck::plugAcrossUnplugsBothEnds()
{
    CabledCard cabled;
    SimCard &card = cabled.card;
    QVERIFY(card.open());
    QVERIFY(card.configure(1, 0x9B));
    QVERIFY(card.writePort(0, 0x81));
    int value = 0;
    QVERIFY(card.readPort(3, value));
    QCOMPARE(value, 0x81);
    QCOMPARE(card.lineLevels(1), 0x81u);

    QVERIFY(card.configure(0, 0x9B));
    QVERIFY(card.readPort(3, value));
    QCOMPARE(value, 0x81);

    card.plug(1, nullptr);
    QCOMPARE(card.board(0), nullptr);
    QCOMPARE(card.board(1), nullptr);
    QVERIFY(card.readPort(3, value));
    QCOMPARE(value, 0);
    QCOMPARE(card.lineLevels(0), 0u);
}

void TestCardCheck::runsGatherEachLine_data()
{
    QTest::addColumn<Runs>("runs");
    QTest::addColumn<Expected>("gathered");

    const LineResult stuck1{Verdict::StuckAt1};
    const LineResult open{Verdict::Open};
    const auto failsOf = [](int failed, int runs) { return LineResult{Verdict::Intermittent, -1, failed, runs}; };

    QTest::newRow("one run: its verdicts") << Runs{{{3, open}}} << Expected{{3, open}};
    QTest::newRow("every run passes") << Runs{{}, {}, {}} << Expected{};
    QTest::newRow("failing every run: its verdict") << Runs{{{10, stuck1}}, {{10, stuck1}}, {{10, stuck1}}}
        << Expected{{10, stuck1}};
    QTest::newRow("failing every run in different ways: the first") << Runs{{{10, stuck1}}, {{10, open}}}
        << Expected{{10, stuck1}};
    QTest::newRow("failing the first run only") << Runs{{{0, open}}, {}, {}, {}} << Expected{{0, failsOf(1, 4)}};
    QTest::newRow("failing the last run only") << Runs{{}, {}, {{47, stuck1}}} << Expected{{47, failsOf(1, 3)}};
    QTest::newRow("lines apart: one always, one now and then")
        << Runs{{{5, open}, {30, stuck1}}, {{5, open}}, {{5, open}, {30, stuck1}}}
        << Expected{{5, open}, {30, failsOf(2, 3)}};
}

void TestCardCheck::runsGatherEachLine()
{
    QFETCH(Runs, runs);
    QFETCH(Expected, gathered);

    dio::CheckRuns checkRuns;
    for (const Expected &run : runs)
        checkRuns.add(reportOf(run));
    QCOMPARE(checkRuns.count(), int(runs.size()));
    const CardCheckReport report = checkRuns.report();
    QCOMPARE(report.outcome, CardCheckReport::Outcome::Completed);
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        const auto wanted = gathered.find(channel);
        const LineResult result = wanted == gathered.end() ? LineResult{} : wanted->second;
        QVERIFY2(report.lines[channel] == result,
                 qPrintable(QStringLiteral("channel %1: %2, expected %3")
                                .arg(channel)
                                .arg(QString::fromStdString(describe(report.lines[channel])),
                                     QString::fromStdString(describe(result)))));
    }
}

void TestCardCheck::looseWireFailsSomeRuns_data()
{
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("period"); // the wire is broken at every period-th check
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("result"); // of both of the wire's lines

    QTest::newRow("open at every third of ten checks") << 4 << int(Fault::Open) << 3 << 10 << "fails 3 of 10";
    QTest::newRow("stuck at 0 at every other check") << 23 << int(Fault::StuckAt0) << 2 << 4 << "fails 2 of 4";
    QTest::newRow("stuck at 1 at every check") << 9 << int(Fault::StuckAt1) << 1 << 3 << "stuck at 1";
    QTest::newRow("broken only past the last check") << 0 << int(Fault::Open) << 6 << 5 << "passes";
}

void TestCardCheck::looseWireFailsSomeRuns()
{
    QFETCH(int, wire);
    QFETCH(int, fault);
    QFETCH(int, period);
    QFETCH(int, runs);
    QFETCH(QString, result);

    CabledCard cabled;
    LooseWireCard card(cabled, wire, Fault(fault), period);
    dio::CheckRuns checkRuns;
    for (int run = 0; run < runs; ++run)
        checkRuns.add(dio::checkCard(card));
    const CardCheckReport report = checkRuns.report();
    QCOMPARE(QString::fromStdString(describe(report.lines[wire])), result);
    QCOMPARE(QString::fromStdString(describe(report.lines[wire + 24])), result);
    QCOMPARE(report.failingLines(), result == QLatin1String("passes") ? 0 : 2);
}

void TestCardCheck::reportRowsAndSummary_data()
{
    QTest::addColumn<Expected>("lines");
    QTest::addColumn<QStringList>("rows"); // rows that must be in the table
    QTest::addColumn<QString>("summary");

    QTest::newRow("all pass") << Expected{}
        << QStringList{"CN1        0 (A)  0    0        passes", "CN2        5 (C)  7    47       passes"}
        << "All 48 lines pass.";
    QTest::newRow("one fails") << Expected{{10, {Verdict::StuckAt1}}}
        << QStringList{"CN1        1 (B)  2    10       stuck at 1"} << "1 of 48 lines fail: channel 10.";
    QTest::newRow("several fail") << Expected{{3, {Verdict::Open}}, {26, {Verdict::StuckAt0}},
                                              {40, {Verdict::ShortedTo, 41}}}
        << QStringList{"CN1        0 (A)  3    3        open (never follows)",
                       "CN2        3 (A)  2    26       stuck at 0",
                       "CN2        5 (C)  0    40       shorted to channel 41"}
        << "3 of 48 lines fail: channels 3, 26, 40.";
    QTest::newRow("one fails now and then") << Expected{{47, {Verdict::Intermittent, -1, 3, 50}}}
        << QStringList{"CN2        5 (C)  7    47       fails 3 of 50"} << "1 of 48 lines fail: channel 47.";
}

void TestCardCheck::reportRowsAndSummary()
{
    QFETCH(Expected, lines);
    QFETCH(QStringList, rows);
    QFETCH(QString, summary);

    CardCheckReport report;
    for (const auto &[channel, result] : lines)
        report.lines[channel] = result;
    const QStringList text = QString::fromStdString(dio::formatReport(report)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(text.size(), 1 + dio::ChannelCount + 1);
    QCOMPARE(text.first(), "Connector  Port   Bit  Channel  Result");
    for (const QString &row : rows)
        QVERIFY2(text.contains(row), qPrintable(row));
    QCOMPARE(text.last(), summary);
}

// A line takes its own name, or else its half's or its port's, in each format (each line of the
// report starts as given); a name in the user's language is kept as it is; an active-low line's
// stuck level is told as its user reads it, with the wire's.
void TestCardCheck::reportsNameLinesAsTheUserDoes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("lines"); // lines that must be in the report

    QTest::newRow("tap") << "tap"
        << QStringList{"ok 1 - CN1.PA0 (pompé) (CN1 port 0 (A) bit 0, channel 0): passes",
                       "ok 11 - CN1.PB2 (pump) (CN1 port 1 (B) bit 2, channel 10): passes",
                       "not ok 12 - CN1.PB3 (valves) (CN1 port 1 (B) bit 3, channel 11): stuck at 0 (active-low: high "
                       "on the wire)",
                       "  message: \"channel 11 (CN1 port 1 (B) bit 3): stuck at 0 (active-low: high on the wire)\"",
                       "ok 16 - CN1.PB7 (valves) (CN1 port 1 (B) bit 7, channel 15): passes",
                       "not ok 36 - CN2.PB3 (CN2 port 4 (B) bit 3, channel 35): stuck at 1",
                       "ok 44 - CN2.PC3 (CN2 port 5 (C) bit 3, channel 43): passes",
                       "ok 45 - CN2.PC4 (leds) (CN2 port 5 (C) bit 4, channel 44): passes"};
    QTest::newRow("junit") << "junit"
        << QStringList{"    <testcase classname=\"CN1\" name=\"CN1.PA0 (pompé)\" time=",
                       "    <testcase classname=\"CN1\" name=\"CN1.PB2 (pump)\" time=",
                       "    <testcase classname=\"CN1\" name=\"CN1.PB3 (valves)\" time=",
                       "      <failure type=\"stuck at 0 (active-low: high on the wire)\" message=\"channel 11 (CN1 port 1 "
                       "(B) bit 3): stuck at 0 (active-low: high on the wire)\"/>",
                       "    <testcase classname=\"CN2\" name=\"CN2.PB3\" time=",
                       "    <testcase classname=\"CN2\" name=\"CN2.PC4 (leds)\" time="};
    QTest::newRow("csv") << "csv"
        << QStringList{"CN1,0 (A),0,0,CN1.PA0,pompé,passes", "CN1,1 (B),2,10,CN1.PB2,pump,passes",
                       "CN1,1 (B),3,11,CN1.PB3,valves,stuck at 0 (active-low: high on the wire)",
                       "CN2,4 (B),3,35,CN2.PB3,,stuck at 1", "CN2,5 (C),3,43,CN2.PC3,,passes",
                       "CN2,5 (C),4,44,CN2.PC4,leds,passes"};
    QTest::newRow("the table") << ""
        << QStringList{"CN1        1 (B)  3    11       stuck at 0 (active-low: high on the wire)",
                       "CN2        4 (B)  3    35       stuck at 1"};
}

void TestCardCheck::reportsNameLinesAsTheUserDoes()
{
    QFETCH(QString, format);
    QFETCH(QStringList, lines);
    std::string error;
    const auto names = dio::lines::LineNames::parse(
        "CN1.PB = valves active-low\nCN1.PB2 = pump\nCN2.PCH = leds\nCN1.PA0 = pompé\n", "jig.names", error);
    QVERIFY2(names, error.c_str());
    CabledCard cabled;
    cabled.breakCable({{11, Fault::StuckAt1}});
    const CardCheckReport report = dio::checkCard(cabled.card);

    const std::string text = format.isEmpty()
                                 ? dio::formatReport(report, names->activeLowLines())
                                 : dio::formatReport(*dio::reportFormatNamed(format.toStdString()), report,
                                                     "Loopback check", {}, names->lineLabels(), names->activeLowLines());
    const QStringList written = QString::fromStdString(text).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const bool found = std::any_of(written.begin(), written.end(), [&line](const QString &at) { return at.startsWith(line); });
        QVERIFY2(found, qPrintable(line + QStringLiteral(" in:\n") + QString::fromStdString(text)));
    }
}

// CN1's lines are read back on CN2's ports, and a read of CN2.PB takes a millisecond: each of
// CN1's lines takes that twice (its walking one and its walking zero), CN2's lines only their
// calls' microseconds; the check's time is that of every call; repeated runs add up.
void TestCardCheck::linesTakeTheTimeOfTheirPatterns()
{
    using std::chrono::microseconds;
    CabledCard cabled;
    SlowPortCard card(cabled.card, 4);
    const dio::Clock clock = [&card] { return card.now; };
    const CardCheckReport report = dio::checkCard(card, clock);
    QCOMPARE(report.failingLines(), 0);
    // A pattern: three ports written, three read.
    const dio::Nanoseconds cn1Line = 2 * (microseconds(5) + std::chrono::milliseconds(1));
    const dio::Nanoseconds cn2Line = 2 * microseconds(6);
    for (int channel = 0; channel < dio::ChannelCount; ++channel)
        QCOMPARE(report.lineTimes[channel].count(), (channel < 24 ? cn1Line : cn2Line).count());
    QCOMPARE(report.time.count(), card.now.count());

    dio::CheckRuns runs;
    runs.add(report);
    runs.add(dio::checkCard(card, clock));
    QCOMPARE(runs.report().lineTimes[0].count(), 2 * cn1Line.count());
    QCOMPARE(runs.report().lineTimes[47].count(), 2 * cn2Line.count());
    QCOMPARE(runs.report().time.count(), card.now.count());
}

void TestCardCheck::reportsCarryTheirTimes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("lines"); // lines that must follow each other in the report

    QTest::newRow("tap: a failing line's diagnostic") << "tap"
        << QStringList{"not ok 11 - CN1.PB2 (CN1 port 1 (B) bit 2, channel 10): stuck at 1", "  ---",
                       "  message: \"channel 10 (CN1 port 1 (B) bit 2): stuck at 1\"", "  severity: fail",
                       "  duration_ms: 0.081", "  ...", "ok 12 - CN1.PB3 (CN1 port 1 (B) bit 3, channel 11): passes"};
    QTest::newRow("tap: none for a line that passes") << "tap"
        << QStringList{"ok 1 - CN1.PA0 (CN1 port 0 (A) bit 0, channel 0): passes",
                       "ok 2 - CN1.PA1 (CN1 port 0 (A) bit 1, channel 1): passes"};
    QTest::newRow("junit: the suite's time, start and host") << "junit"
        << QStringList{"<testsuites tests=\"48\" failures=\"1\" errors=\"0\" time=\"4.200000\">",
                       "  <testsuite name=\"Loopback check\" tests=\"48\" failures=\"1\" errors=\"0\" time=\"4.200000\" "
                       "timestamp=\"2024-05-17T14:03:09\" hostname=\"jig-3 &amp; co\">",
                       "    <testcase classname=\"CN1\" name=\"CN1.PA0\" time=\"0.000000\"/>"};
    QTest::newRow("junit: each case's time") << "junit"
        << QStringList{"    <testcase classname=\"CN1\" name=\"CN1.PB2\" time=\"0.000081\">",
                       "      <failure type=\"stuck at 1\" message=\"channel 10 (CN1 port 1 (B) bit 2): stuck at 1\"/>",
                       "    </testcase>", "    <testcase classname=\"CN1\" name=\"CN1.PB3\" time=\"1.500000\"/>"};
}

void TestCardCheck::reportsCarryTheirTimes()
{
    QFETCH(QString, format);
    QFETCH(QStringList, lines);
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    CardCheckReport report = reportOf({{10, {Verdict::StuckAt1}}});
    report.lineTimes[10] = std::chrono::microseconds(81);
    report.lineTimes[11] = std::chrono::milliseconds(1500);
    report.time = std::chrono::milliseconds(4200);
    const dio::CheckOccasion occasion{std::chrono::system_clock::time_point(std::chrono::seconds(1715954589)),
                                      "jig-3 & co"};
    const QString text = QString::fromStdString(
        dio::formatReport(*dio::reportFormatNamed(format.toStdString()), report, "Loopback check", occasion));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    QVERIFY2(text.contains(lines.join('\n') + '\n'), qPrintable(text));
}

QTEST_APPLESS_MAIN(TestCardCheck)
#include "tst_cardcheck.moc"
