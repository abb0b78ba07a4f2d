// ComediCard over a fake of its comedilib seam: finding the two 8255s, the mapping of ports,
// channels and control words onto comedi's calls, latch clearing, and failures with their
// one-line reports.

#include "cards/comedi/comedicard.h"
#include "tests/support/fakecomedi.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

using dio::comedi::ComediCard;

// A call on the card: its result and, for reads, the value delivered.
struct Outcome {
    bool ok = false;
    int value = 0;
};
using CardCall = std::function<Outcome(dio::Card &)>;

// The factories here capture their arguments by value, so a data row can hold a call long after
// the factory has returned, and the test runs it later on a card that did not exist when the row
// was written.
CardCall writePort(int port, int value)
{
    return [=](dio::Card &card) { return Outcome{card.writePort(port, value)}; };
}

CardCall readPort(int port)
{
    return [=](dio::Card &card) {
        // The value starts at -1 so that a failing read which leaves its argument untouched shows
        // up: mapping() and failuresMidRun() expect 0 after a failure.
        Outcome outcome{false, -1};
        outcome.ok = card.readPort(port, outcome.value);
        return outcome;
    };
}

CardCall writeChannel(int channel, bool on)
{
    return [=](dio::Card &card) { return Outcome{card.writeChannel(channel, on)}; };
}

CardCall readChannel(int channel)
{
    return [=](dio::Card &card) {
        // Starts as true for the same reason: a failed read has to set it to false, or the outcome
        // carries 1 where the tests expect 0.
        bool on = true;
        const bool ok = card.readChannel(channel, on);
        return Outcome{ok, on ? 1 : 0};
    };
}

CardCall configure(int device, int word)
{
    return [=](dio::Card &card) { return Outcome{card.configure(device, word)}; };
}

// "ai16 dio24 do8": the subdevices of a device, in order, by kind and channel count.
std::vector<std::pair<FakeComedi::Kind, int>> layout(const QString &text)
{
    // Names are compared whole with a word's prefix, so the order of this table does not matter. A
    // prefix that is not listed adds no subdevice and raises no error, which would shift the index
    // of each subdevice after it.
    static const QList<QPair<QString, FakeComedi::Kind>> kinds{
        {QStringLiteral("ai"), FakeComedi::Kind::AnalogInput},
        {QStringLiteral("dio"), FakeComedi::Kind::DigitalIO},
        {QStringLiteral("do"), FakeComedi::Kind::DigitalOutput},
    };
    std::vector<std::pair<FakeComedi::Kind, int>> subdevices;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Takes everything before the first digit, and the rest of the word is the channel count:
        // "dio24" splits into "dio" and 24.
        const QString prefix = word.section(QRegularExpression(QStringLiteral("\\d")), 0, 0);
        for (const auto &[name, kind] : kinds) {
            if (name == prefix)
                subdevices.emplace_back(kind, word.mid(prefix.size()).toInt());
        }
    }
    return subdevices;
}

// What setting a chip's four blocks and clearing its latches looks like on the seam.
QStringList directionCalls(int subdevice, const QString &a, const QString &b, const QString &cLow,
                           const QString &cHigh)
{
    // One dio_config per block, given by its first channel: A at 0, B at 8, the lower half of C at
    // 16 and the upper half at 20. The write of 0 to all 24 lines comes last. Tests compare these
    // lists in order, so a change in the card's call order fails them.
    return {QStringLiteral("dio_config(%1,0,%2)").arg(subdevice).arg(a),
            QStringLiteral("dio_config(%1,8,%2)").arg(subdevice).arg(b),
            QStringLiteral("dio_config(%1,16,%2)").arg(subdevice).arg(cLow),
            QStringLiteral("dio_config(%1,20,%2)").arg(subdevice).arg(cHigh),
            QStringLiteral("dio_bitfield2(%1,0xffffff,0x0,0)").arg(subdevice)};
}

// What open() is expected to do to each chip, the same calls as for control word 0x80.
QStringList allOutputs(int subdevice)
{
    const QString out = QStringLiteral("output");
    return directionCalls(subdevice, out, out, out, out);
}

const QString Device = QStringLiteral("/dev/comedi0");

} // namespace

// Lets QTest store a CardCall in a data column. It has to stand at global scope, outside the
// unnamed namespace, and ahead of the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(CardCall)

class TestComediCard : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this after each test function and after each data row, so no card is carried over
    // from one row to the next.
    void cleanup();

    // QTest calls a slot with the _data suffix to fill a table and then runs the slot of the same
    // name once per row, so the two names have to stay in step.
    void openFindsTheTwoChips_data();
    void openFindsTheTwoChips();
    void openAgainSetsTheChipsUpAgain();
    void openFailures_data();
    void openFailures();
    void aCardHeldByAnotherProgramIsRefused_data();
    void aCardHeldByAnotherProgramIsRefused();
    void setUpFailureClosesTheDevice();
    void chosenSubdevices_data();
    void chosenSubdevices();
    void openAsIsChangesNothingAndReadsWhatIsThere();
    void aFailedDirectionsReadDeliversInputs();

    void mapping_data();
    void mapping();
    void readsDeliverEachPortsLines();
    void modeSetClearsTheDriversCopyOfTheOutputs();

    void failuresMidRun_data();
    void failuresMidRun();
    void aFailingCardReportsOncePerSpell();
    void switchOffGoesToTheDriverWithoutAWord();
    void destructionClosesTheDevice();

private:
    void makeCard(std::unique_ptr<FakeComedi> fake = std::make_unique<FakeComedi>(),
                  std::optional<ComediCard::Subdevices> chosen = std::nullopt);

    FakeComedi *m_fake = nullptr; // owned by m_card
    // Shared with the fake, so that the log can still be read once the card has destroyed the
    // fake, as the close() on destruction requires.
    std::shared_ptr<QStringList> m_log;
    QStringList m_reports;
    // Declared last and therefore destroyed first, while m_reports, which its report callback
    // appends to, still exists.
    std::unique_ptr<ComediCard> m_card;
};

void TestComediCard::makeCard(std::unique_ptr<FakeComedi> fake, std::optional<ComediCard::Subdevices> chosen)
{
    // The raw pointer and the log are taken before the fake is moved into the card. When a test
    // calls this twice, the earlier card is destroyed at the assignment below and its close()
    // lands in its own fake's log, so the new m_log starts empty.
    m_fake = fake.get();
    m_log = fake->log;
    m_reports.clear();
    m_card = std::make_unique<ComediCard>(
        Device.toStdString(), std::move(fake),
        [this](const std::string &line) { m_reports << QString::fromStdString(line); }, chosen);
}

void TestComediCard::cleanup()
{
    m_card.reset();
    m_fake = nullptr;
}

void TestComediCard::openFindsTheTwoChips_data()
{
    QTest::addColumn<QString>("subdevices");
    QTest::addColumn<QList<int>>("chips"); // empty: the device is refused
    QTest::addColumn<QString>("report");

    // The placeholder is the number of subdevices that qualify, being both digital I/O and 24
    // channels wide, not the number the device has.
    const QString refused = QStringLiteral(
        "/dev/comedi0: needs two digital I/O subdevices of 24 channels (one per 8255), found %1");
    QTest::newRow("two 8255s") << "dio24 dio24" << QList<int>{0, 1} << "";
    // Chips are given by their index among all subdevices: the two dio24 stand at 2 and 4, with
    // dio8 and do32 passed over.
    QTest::newRow("after other subdevices") << "ai16 dio8 dio24 do32 dio24" << QList<int>{2, 4} << "";
    QTest::newRow("a third chip is left alone") << "dio24 dio24 dio24" << QList<int>{0, 1} << "";
    QTest::newRow("one 8255") << "ai16 dio24" << QList<int>() << refused.arg(1);
    // None of these counts: the first two are too narrow, and do24 has the width but is output
    // only.
    QTest::newRow("small digital I/O only") << "dio8 dio16 do24" << QList<int>() << refused.arg(0);
    QTest::newRow("no subdevice at all") << "" << QList<int>() << refused.arg(0);
}

void TestComediCard::openFindsTheTwoChips()
{
    QFETCH(QString, subdevices);
    QFETCH(QList<int>, chips);
    QFETCH(QString, report);
    makeCard(std::make_unique<FakeComedi>(layout(subdevices)));

    // An empty chip list doubles as the expectation that open() fails.
    QCOMPARE(m_card->open(), !chips.isEmpty());
    const QStringList locks = m_log->filter(QRegularExpression(QStringLiteral("^lock")));
    if (chips.isEmpty()) {
        QCOMPARE(m_reports, QStringList{report});
        QCOMPARE(locks, QStringList());
        QCOMPARE(m_log->last(), QStringLiteral("close()"));
        // With the log emptied, the two calls below must fail without reaching the driver at all.
        m_log->clear();
        QVERIFY(!m_card->writePort(0, 1));
        QVERIFY(!m_card->configure(0, 0x80));
        QCOMPARE(*m_log, QStringList());
        return;
    }
    QCOMPARE(m_reports, QStringList());
    QCOMPARE(m_log->first(), QStringLiteral("open(/dev/comedi0)"));
    QCOMPARE(locks, QStringList({QStringLiteral("lock(%1)").arg(chips[0]), QStringLiteral("lock(%1)").arg(chips[1])}));
    const QStringList setUp = m_log->filter(QRegularExpression(QStringLiteral("^dio_")));
    QCOMPARE(setUp, allOutputs(chips[0]) + allOutputs(chips[1]));
    // Both chips must be reserved before either is driven. If the first were set up before the
    // second was locked, a card in use elsewhere could have its outputs changed and then be
    // refused.
    QVERIFY(m_log->indexOf(locks.last()) < m_log->indexOf(setUp.first()));
}

// The device file is opened and reserved anew, so that a card given back after it was taken
// away is held again.
void TestComediCard::openAgainSetsTheChipsUpAgain()
{
    makeCard();
    QVERIFY(m_card->open());
    // Leaves a latch set, so that reading 0 from port 1 at the end proves the second open()
    // cleared it.
    QVERIFY(m_card->writePort(1, 0x77));
    m_log->clear();
    QVERIFY(m_card->open());
    QCOMPARE(m_log->mid(0, 2), QStringList({"close()", "open(/dev/comedi0)"}));
    QCOMPARE(m_log->filter(QRegularExpression(QStringLiteral("^lock"))), QStringList({"lock(0)", "lock(1)"}));
    QCOMPARE(m_log->filter(QRegularExpression(QStringLiteral("^dio_"))), allOutputs(0) + allOutputs(1));
    int value = -1;
    QVERIFY(m_card->readPort(1, value));
    QCOMPARE(value, 0);
}

void TestComediCard::openFailures_data()
{
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "No such file or directory";
    QTest::newRow("not permitted") << "Permission denied";
    QTest::newRow("not a comedi device") << "Inappropriate ioctl for device";
}

void TestComediCard::openFailures()
{
    QFETCH(QString, error);
    makeCard();
    m_fake->openError = error;

    QVERIFY(!m_card->open());
    // This write must fail without a driver call or a report of its own: the log below holds just
    // the two open attempts, and the reports just their two lines.
    QVERIFY(!m_card->writeChannel(3, true));
    // A second failed open() is reported again, unlike repeated failures of writes on an open
    // card, which share one line.
    QVERIFY(!m_card->open());
    const QString line = QStringLiteral("/dev/comedi0: cannot open: ") + error;
    QCOMPARE(m_reports, QStringList({line, line}));
    QCOMPARE(*m_log, QStringList({"open(/dev/comedi0)", "open(/dev/comedi0)"}));

    // The same card object recovers once the device can be opened; a failed open() leaves nothing
    // behind that blocks the next.
    m_fake->openError.clear();
    QVERIFY(m_card->open());
    QVERIFY(m_card->writeChannel(3, true));
}

void TestComediCard::aCardHeldByAnotherProgramIsRefused_data()
{
    QTest::addColumn<int>("heldChip");
    QTest::newRow("first chip held") << 0;
    QTest::newRow("second chip held") << 1;
}

// Nothing is driven on a card that another program holds; once it lets go, the card opens.
void TestComediCard::aCardHeldByAnotherProgramIsRefused()
{
    QFETCH(int, heldChip);
    makeCard();
    // The text is the beginning of a call as the log spells it, so a test can fail one call and
    // let the others through.
    m_fake->failing = QStringLiteral("lock(%1)").arg(heldChip);
    m_fake->failure = QStringLiteral("Device or resource busy");

    QVERIFY(!m_card->open());
    QCOMPARE(m_reports, QStringList{QStringLiteral("/dev/comedi0: cannot reserve subdevice %1 against other "
                                                   "programs: Device or resource busy").arg(heldChip)});
    // With the second chip held, the first is already locked by then, and still no direction or
    // line may have been touched.
    QCOMPARE(m_log->filter(QRegularExpression(QStringLiteral("^dio_"))), QStringList());
    QCOMPARE(m_log->last(), QStringLiteral("close()"));
    QVERIFY(!m_card->writeChannel(0, true));

    m_fake->failing.clear();
    QVERIFY(m_card->open());
    QVERIFY(m_card->writeChannel(0, true));
}

void TestComediCard::setUpFailureClosesTheDevice()
{
    makeCard();
    // Fails in the middle of the second chip, on the lower half of its port C, when the first chip
    // is already set up. The whole card must still be closed and refuse writes to device 0.
    m_fake->failing = QStringLiteral("dio_config(1,16,");
    m_fake->failure = QStringLiteral("Invalid subdevice");
    QVERIFY(!m_card->open());
    QCOMPARE(m_reports, QStringList{"/dev/comedi0: setting up device 1 failed: Invalid subdevice"});
    QCOMPARE(m_log->last(), QStringLiteral("close()"));
    QVERIFY(!m_card->writePort(0, 1));

    m_fake->failing.clear();
    m_log->clear();
    QVERIFY(m_card->open());
    // The first entry is the open, with no close() ahead of it, because the failed attempt has
    // already closed the device. Reopening a card that is open logs close() first.
    QCOMPARE(m_log->first(), QStringLiteral("open(/dev/comedi0)"));
    QVERIFY(m_card->writePort(0, 1));
}

void TestComediCard::chosenSubdevices_data()
{
    QTest::addColumn<QString>("subdevices");
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QString>("report"); // empty: the chosen chips are used

    QTest::newRow("chips 2 and 3 of four") << "dio24 dio24 dio24 dio24" << QList<int>{2, 3} << "";
    // The order counts: device 0 becomes subdevice 2 and device 1 becomes subdevice 0, so ports 3
    // to 5 land on subdevice 0.
    QTest::newRow("in the other order") << "dio24 dio24 dio24" << QList<int>{2, 0} << "";
    QTest::newRow("an analog subdevice") << "dio24 ai16 dio24" << QList<int>{0, 1}
                                         << "/dev/comedi0: subdevice 1 is not a digital I/O subdevice";
    QTest::newRow("beyond the device") << "dio24 dio24" << QList<int>{0, 7}
                                       << "/dev/comedi0: subdevice 7 is not a digital I/O subdevice";
    QTest::newRow("not 24 lines wide") << "dio24 dio32" << QList<int>{0, 1}
                                       << "/dev/comedi0: subdevice 1 has 32 channels, not the 24 of an 8255";
}

// The chosen subdevices are reserved and set up in place of the first two, and nothing is
// driven on a card whose chosen subdevice is no 8255.
void TestComediCard::chosenSubdevices()
{
    QFETCH(QString, subdevices);
    QFETCH(QList<int>, chosen);
    QFETCH(QString, report);
    makeCard(std::make_unique<FakeComedi>(layout(subdevices)),
             ComediCard::Subdevices{unsigned(chosen[0]), unsigned(chosen[1])});

    QCOMPARE(m_card->open(), report.isEmpty());
    const QStringList locks = m_log->filter(QRegularExpression(QStringLiteral("^lock")));
    const QStringList driven = m_log->filter(QRegularExpression(QStringLiteral("^dio_")));
    if (!report.isEmpty()) {
        QCOMPARE(m_reports, QStringList{report});
        // Not even the valid first choice may be reserved, so both subdevices have to be checked
        // before the first lock.
        QCOMPARE(locks + driven, QStringList());
        return;
    }
    QCOMPARE(locks, QStringList({QStringLiteral("lock(%1)").arg(chosen[0]), QStringLiteral("lock(%1)").arg(chosen[1])}));
    QCOMPARE(driven, allOutputs(chosen[0]) + allOutputs(chosen[1]));
    m_log->clear();
    // Port 3 is the first port of device 1, so the write must reach the second chosen subdevice,
    // with no shift.
    QVERIFY(m_card->writePort(3, 0x5A));
    QCOMPARE(*m_log, QStringList{QStringLiteral("dio_bitfield2(%1,0xff,0x5a,0)").arg(chosen[1])});
}

// What another program left on the card is read as it is: no direction set, no line written.
void TestComediCard::openAsIsChangesNothingAndReadsWhatIsThere()
{
    makeCard();
    // The fake is driven directly here to play the other program: port B of the first chip becomes
    // an output holding 0x5A, and A and C stay inputs.
    QVERIFY(m_fake->open("/dev/comedi0"));
    std::uint32_t bits = 0x5A00;
    QVERIFY(m_fake->dioConfig(0, 8, FakeComedi::Direction::Output) >= 0);
    QVERIFY(m_fake->dioBitfield2(0, 0xFF00, bits, 0) >= 0);
    m_fake->setInputLines(0, 0x0000C3);
    m_log->clear();

    QVERIFY(m_card->openAsIs());
    QCOMPARE(m_log->filter(QRegularExpression(QStringLiteral("^dio_"))), QStringList());
    QCOMPARE(m_log->filter(QRegularExpression(QStringLiteral("^lock"))), QStringList({"lock(0)", "lock(1)"}));
    int word = -1;
    QVERIFY(m_card->readDirections(0, word));
    // 0x80 marks a mode-set word, 0x10 is port A as input, 0x08 and 0x01 are the upper and lower
    // halves of port C as inputs. Port B's bit, 0x02, is missing because B is an output; the sum
    // is 0x99.
    QCOMPARE(word, 0x80 | 0x10 | 0x08 | 0x01);
    QVERIFY(m_card->readDirections(1, word));
    QCOMPARE(word, int(dio::AllInputsWord));
    m_log->clear();
    std::uint32_t levels = 0;
    QVERIFY(m_card->readLines(0, levels));
    // Port A gives the input lines, 0xC3, and port B its own latch, 0x5A.
    QCOMPARE(levels, 0x5AC3u);
    // A write mask of 0 makes the call a pure read, so the latches are left alone.
    QCOMPARE(*m_log, QStringList{"dio_bitfield2(0,0x0,0x0,0)"});
    QCOMPARE(m_card->lineObservers().lines(0), (dio::ConnectorLines{0x00FF00, 0x5AC3}));

    m_log->clear();
    // On a card that is already open this makes no call at all, whereas open() closes the device
    // and starts anew.
    QVERIFY(m_card->openAsIs());
    QCOMPARE(*m_log, QStringList());
}

// A caller that could not learn the directions must not take any line for an output.
void TestComediCard::aFailedDirectionsReadDeliversInputs()
{
    makeCard();
    QVERIFY(m_card->open());
    // open() has made each block an output, so the all-inputs word expected below cannot come from
    // the chip; it has to be set on failure, even though just one of the blocks cannot be read.
    m_fake->failing = QStringLiteral("dio_get_config(0,16)");
    int word = -1;
    QVERIFY(!m_card->readDirections(0, word));
    QCOMPARE(word, int(dio::AllInputsWord));
    // The reason is the fake's own default, as this test sets no failure text.
    QCOMPARE(m_reports, QStringList{"/dev/comedi0: reading the directions of device 0 failed: Invalid channel"});
}

void TestComediCard::mapping_data()
{
    QTest::addColumn<CardCall>("call");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("ok");

    // The chips are subdevices 1 and 2 here, behind an analog input, so that a port or channel
    // mapped by its own index onto a subdevice shows.
    const QString in = QStringLiteral("input");
    const QString out = QStringLiteral("output");
    // A port's chip is port / 3 and its first channel 8 * (port % 3). Port 4 gives the second
    // chip, subdevice 2, and channel 8; of 318, which is 0x13E, the low byte 0x3E is written.
    QTest::newRow("port 0") << writePort(0, 0x5A) << QStringList{"dio_bitfield2(1,0xff,0x5a,0)"} << true;
    QTest::newRow("port 2") << writePort(2, 0x81) << QStringList{"dio_bitfield2(1,0xff,0x81,16)"} << true;
    QTest::newRow("port 4, low 8 bits of 318") << writePort(4, 318) << QStringList{"dio_bitfield2(2,0xff,0x3e,8)"} << true;
    QTest::newRow("port 5, low 8 bits of -1") << writePort(5, -1) << QStringList{"dio_bitfield2(2,0xff,0xff,16)"} << true;
    QTest::newRow("read port 3") << readPort(3) << QStringList{"dio_bitfield2(2,0x0,0x0,0)"} << true;
    QTest::newRow("read port 1") << readPort(1) << QStringList{"dio_bitfield2(1,0x0,0x0,8)"} << true;
    QTest::newRow("channel 0 on") << writeChannel(0, true) << QStringList{"dio_write(1,0,1)"} << true;
    QTest::newRow("channel 23 off") << writeChannel(23, false) << QStringList{"dio_write(1,23,0)"} << true;
    QTest::newRow("channel 24 on") << writeChannel(24, true) << QStringList{"dio_write(2,0,1)"} << true;
    QTest::newRow("channel 47 on") << writeChannel(47, true) << QStringList{"dio_write(2,23,1)"} << true;
    // Channels count 24 to a chip: 30 - 24 = 6 on the second chip.
    QTest::newRow("read channel 30") << readChannel(30) << QStringList{"dio_read(2,6)"} << true;
    // In these words bit 4 makes port A an input, bit 3 the upper half of C, bit 1 port B and bit
    // 0 the lower half of C. So 0x89 = 0x80 + 0x08 + 0x01 turns both halves of C and leaves A and
    // B as outputs.
    QTest::newRow("0x80 on device 0") << configure(0, 0x80) << directionCalls(1, out, out, out, out) << true;
    QTest::newRow("0x9B on device 1") << configure(1, 0x9B) << directionCalls(2, in, in, in, in) << true;
    QTest::newRow("0x90: A in") << configure(1, 0x90) << directionCalls(2, in, out, out, out) << true;
    QTest::newRow("0x89: C in") << configure(0, 0x89) << directionCalls(1, out, out, in, in) << true;
    QTest::newRow("0x99: A and C in") << configure(0, 0x99) << directionCalls(1, in, out, in, in) << true;
    QTest::newRow("0x82: B in") << configure(0, 0x82) << directionCalls(1, out, in, out, out) << true;
    QTest::newRow("0x88: C upper in") << configure(1, 0x88) << directionCalls(2, out, out, out, in) << true;
    QTest::newRow("0x81: C lower in") << configure(1, 0x81) << directionCalls(2, out, out, in, out) << true;
    // From here on the arguments are refused by the card itself: the call list is empty because
    // the driver must not see them.
    QTest::newRow("port 6") << writePort(6, 1) << QStringList() << false;
    QTest::newRow("read port -1") << readPort(-1) << QStringList() << false;
    QTest::newRow("channel 48") << writeChannel(48, true) << QStringList() << false;
    QTest::newRow("read channel -1") << readChannel(-1) << QStringList() << false;
    QTest::newRow("device 2") << configure(2, 0x80) << QStringList() << false;
    // 0xA0 sets bit 5 and so asks for group A in mode 1, while the card accepts mode 0 words. The
    // row after it has bit 7 clear, which makes it no mode-set word.
    QTest::newRow("group A mode 1") << configure(0, 0xA0) << QStringList() << false;
    QTest::newRow("bit set/reset word") << configure(1, 0x0F) << QStringList() << false;
}

void TestComediCard::mapping()
{
    QFETCH(CardCall, call);
    QFETCH(QStringList, calls);
    QFETCH(bool, ok);
    makeCard(std::make_unique<FakeComedi>(layout(QStringLiteral("ai16 dio24 dio24"))));
    QVERIFY(m_card->open());
    // Drops the calls made by open(), so that the comparison covers this one call and would show
    // an extra one.
    m_log->clear();

    const Outcome outcome = call(*m_card);
    QCOMPARE(outcome.ok, ok);
    if (!ok)
        QCOMPARE(outcome.value, 0);
    QCOMPARE(*m_log, calls);
    // Holds for the refused rows too: a bad argument returns false without a report line.
    QCOMPARE(m_reports, QStringList());
}

void TestComediCard::readsDeliverEachPortsLines()
{
    makeCard(std::make_unique<FakeComedi>(layout(QStringLiteral("do8 dio24 dio24"))));
    QVERIFY(m_card->open());
    // open() leaves both chips as outputs, so they are turned to inputs before the lines are set.
    // configure() takes the device, 0 or 1, while setInputLines() takes the subdevice, 1 or 2,
    // since do8 comes first.
    QVERIFY(m_card->configure(0, 0x9B));
    QVERIFY(m_card->configure(1, 0x9B));
    m_fake->setInputLines(1, 0x3C2A11);
    m_fake->setInputLines(2, 0x80FE07);

    QList<int> ports;
    for (int port = 0; port < dio::PortCount; ++port) {
        int value = -1;
        QVERIFY(m_card->readPort(port, value));
        ports << value;
    }
    // The low byte is port A: 0x3C2A11 gives 0x11, 0x2A and 0x3C for ports 0 to 2.
    QCOMPARE(ports, QList<int>({0x11, 0x2A, 0x3C, 0x07, 0xFE, 0x80}));

    QList<int> onChannels;
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        bool on = false;
        QVERIFY(m_card->readChannel(channel, on));
        if (on)
            onChannels << channel;
    }
    // Channel = 8 * port + bit. Port 1 reads 0x2A, bits 1, 3 and 5, hence channels 9, 11 and 13;
    // port 5 reads 0x80, bit 7, hence channel 47.
    QCOMPARE(onChannels, QList<int>({0, 4, 9, 11, 13, 18, 19, 20, 21, 24, 25, 26, 33, 34, 35, 36, 37, 38, 39, 47}));
}

// The driver writes whole ports from its own copy of the outputs; a mode-set that cleared only
// the chip would let one channel write bring back the lines set before it.
void TestComediCard::modeSetClearsTheDriversCopyOfTheOutputs()
{
    makeCard();
    QVERIFY(m_card->open());
    QVERIFY(m_card->writePort(3, 0xFF));
    QVERIFY(m_card->writePort(5, 0xF0));
    // Set on the other chip, to show at the end that configuring device 1 leaves device 0's
    // outputs as they were.
    QVERIFY(m_card->writePort(0, 0x0F));
    QVERIFY(m_card->configure(1, 0x80));
    // Channel 24 is bit 0 of port 3 and channel 40 bit 0 of port 5. With a stale copy these writes
    // would bring back 0xFF and 0xF1 instead of 0x01.
    QVERIFY(m_card->writeChannel(24, true));
    QVERIFY(m_card->writeChannel(40, true));
    int value = -1;
    QVERIFY(m_card->readPort(3, value));
    QCOMPARE(value, 0x01);
    QVERIFY(m_card->readPort(5, value));
    QCOMPARE(value, 0x01);
    QVERIFY(m_card->readPort(0, value));
    QCOMPARE(value, 0x0F);
}

void TestComediCard::failuresMidRun_data()
{
    QTest::addColumn<CardCall>("call");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("report");

    // The chips are subdevices 0 and 1 in this test, so port 3 goes to subdevice 1. The report
    // names the port as the caller gave it, not the subdevice.
    QTest::newRow("port write") << writePort(3, 0x12) << "dio_bitfield2(1,"
                                << "/dev/comedi0: writing port 3 failed: No such device";
    QTest::newRow("port read") << readPort(2) << "dio_bitfield2(0,"
                               << "/dev/comedi0: reading port 2 failed: No such device";
    QTest::newRow("channel write") << writeChannel(40, true) << "dio_write"
                                   << "/dev/comedi0: writing channel 40 failed: No such device";
    QTest::newRow("channel read") << readChannel(7) << "dio_read"
                                  << "/dev/comedi0: reading channel 7 failed: No such device";
    // Word 0x90 gets past port A and fails at port B; whichever step fails, the report names the
    // whole configuration.
    QTest::newRow("a direction block") << configure(1, 0x90) << "dio_config(1,8,"
                                       << "/dev/comedi0: configuring device 1 failed: No such device";
    // The 24-bit mask singles out the clearing of the latches, as a port write has the mask 0xff.
    QTest::newRow("clearing the latches") << configure(0, 0x9B) << "dio_bitfield2(0,0xffffff"
                                          << "/dev/comedi0: configuring device 0 failed: No such device";
}

void TestComediCard::failuresMidRun()
{
    QFETCH(CardCall, call);
    QFETCH(QString, failing);
    QFETCH(QString, report);
    makeCard();
    QVERIFY(m_card->open());
    // Every output is set, so a failed read that let the real levels through would deliver
    // something other than 0.
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0xFF));
    m_fake->failing = failing;
    m_fake->failure = QStringLiteral("No such device");

    const Outcome outcome = call(*m_card);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.value, 0); // a failed read delivers 0, not the lines read before
    QCOMPARE(m_reports, QStringList{report});

    m_fake->failing.clear();
    // The same call works once the driver does, so a failure in mid-run does not close the card or
    // leave it refusing calls.
    QVERIFY(call(*m_card).ok);
}

void TestComediCard::aFailingCardReportsOncePerSpell()
{
    makeCard();
    QVERIFY(m_card->open());
    m_fake->failing = QStringLiteral("dio_");
    m_fake->failure = QStringLiteral("No such device");
    for (int tick = 0; tick < 3; ++tick) {
        for (int channel = 0; channel < 16; ++channel)
            QVERIFY(!m_card->writeChannel(channel, true));
    }
    // 48 writes fail, on 16 different channels, and just the first is reported.
    QCOMPARE(m_reports, QStringList{"/dev/comedi0: writing channel 0 failed: No such device"});

    m_fake->failing.clear();
    // One success ends the spell, so the next failure is reported again, but its repetition is
    // not.
    QVERIFY(m_card->writeChannel(0, true));
    m_fake->failing = QStringLiteral("dio_");
    QVERIFY(!m_card->writePort(2, 0));
    QVERIFY(!m_card->writePort(2, 0));
    QCOMPARE(m_reports.size(), 2);
    QCOMPARE(m_reports.last(), QStringLiteral("/dev/comedi0: writing port 2 failed: No such device"));
}

// Standard error may be what holds the program up when it ends this way: a failure is not said.
void TestComediCard::switchOffGoesToTheDriverWithoutAWord()
{
    makeCard();
    QVERIFY(m_card->open());
    QVERIFY(m_card->writePort(0, 0x3C));
    QVERIFY(m_card->writePort(4, 0x10));
    m_log->clear();
    // Bit n of the mask stands for port n: 0b010001 is ports 0 and 4. Each gets a write of its
    // own, port 4 on the second chip at channel 8, and the other ports are not touched.
    m_card->switchOff(0b010001);
    QCOMPARE(*m_log, QStringList({"dio_bitfield2(0,0xff,0x0,0)", "dio_bitfield2(1,0xff,0x0,8)"}));
    QCOMPARE(m_fake->subdevices[0].chip.lineLevels() & 0xFF, 0u);
    QCOMPARE(m_fake->subdevices[1].chip.lineLevels() & 0xFF00, 0u);

    QVERIFY(m_card->writePort(0, 0x3C));
    m_fake->failing = QStringLiteral("dio_");
    m_fake->failure = QStringLiteral("No such device");
    m_card->switchOff(0b000001);
    QCOMPARE(m_reports, QStringList());

    // makeCard() also empties the reports and swaps in a new log, so the check below sees this
    // card alone.
    makeCard(); // never opened: nothing to switch off
    m_card->switchOff(0b111111);
    QCOMPARE(*m_log, QStringList());
}

void TestComediCard::destructionClosesTheDevice()
{
    makeCard();
    QVERIFY(m_card->open());
    // The fake dies with the card, so the log is kept through a shared pointer of its own.
    const std::shared_ptr<QStringList> log = m_log;
    m_card.reset();
    QCOMPARE(log->last(), QStringLiteral("close()"));

    makeCard();
    const std::shared_ptr<QStringList> unopened = m_log;
    m_card.reset();
    // A card that was never opened must not close anything.
    QCOMPARE(*unopened, QStringList());
}

// Runs without an application object, so tests added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestComediCard)
#include "tst_comedicard.moc"
