// The lines below the widgets: the names grammar and a names file (good, unknown, out of range,
// given twice), CardLines on the simulated card and on the real card's driver as FakeComedi
// plays it (a direction change keeps the chip's other outputs, a set of an input is refused and
// writes nothing, release leaves what it found), and the watch's edges and schedule.

#include "cardlines.h"
#include "comedicard.h"
#include "fakecomedi.h"
#include "linenames.h"
#include "linewatch.h"
#include "simcard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <set>

using namespace dio::lines;
using std::chrono::milliseconds;

Q_DECLARE_METATYPE(LineSpan)

namespace {

// A card for CardLines: the simulated one, or the real card's class over the fake driver.
struct CardUnderTest {
    explicit CardUnderTest(const QString &kind)
    {
        if (kind == QLatin1String("sim")) {
            card = std::make_unique<dio::sim::SimCard>();
            return;
        }
        auto driver = std::make_unique<FakeComedi>();
        fake = driver.get();
        card = std::make_unique<dio::comedi::ComediCard>("/dev/comedi0", std::move(driver),
                                                         [this](const std::string &line) { said.push_back(line); });
    }

    std::uint32_t levels(int device)
    {
        std::uint32_t read = 0;
        card->readLines(device, read);
        return read;
    }

    int word(int device)
    {
        int read = 0;
        card->readDirections(device, read);
        return read;
    }

    std::unique_ptr<dio::Card> card;
    FakeComedi *fake = nullptr;
    std::vector<std::string> said;
};

void addCards()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("simulated card") << QStringLiteral("sim");
    QTest::newRow("comedi driver") << QStringLiteral("comedi");
}

LineSpan line(int device, int first)
{
    return {device, first, 1};
}

} // namespace

class TestLines : public QObject {
    Q_OBJECT

private slots:
    void lineNames_data();
    void lineNames();
    void everyLineNamesItself();
    void namesFile_data();
    void namesFile();
    void namesFileThatIsNoFile();
    void directionChangeKeepsOtherOutputs_data();
    void directionChangeKeepsOtherOutputs();
    void setRefusesInputs_data();
    void setRefusesInputs();
    void setKeepsTheRestOfItsPort_data();
    void setKeepsTheRestOfItsPort();
    void releaseLeavesWhatItFound_data();
    void releaseLeavesWhatItFound();
    void edges();
    void scheduleCountsMissedPeriods_data();
    void scheduleCountsMissedPeriods();
};

void TestLines::lineNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<LineSpan>("span");
    QTest::addColumn<QString>("why"); // for an unknown name: whyNotALine's text

    QTest::newRow("a line") << "CN1.PA3" << true << LineSpan{0, 3, 1} << "";
    QTest::newRow("any case") << "cn2.pb7" << true << LineSpan{1, 15, 1} << "";
    QTest::newRow("a port") << "CN2.PB" << true << LineSpan{1, 8, 8} << "";
    QTest::newRow("port C whole") << "CN1.PC" << true << LineSpan{0, 16, 8} << "";
    QTest::newRow("port C lower half") << "CN1.PCL" << true << LineSpan{0, 16, 4} << "";
    QTest::newRow("port C upper half") << "CN2.PCH" << true << LineSpan{1, 20, 4} << "";
    QTest::newRow("a line of port C") << "CN2.PC5" << true << LineSpan{1, 21, 1} << "";
    QTest::newRow("channel 0") << "0" << true << LineSpan{0, 0, 1} << "";
    QTest::newRow("channel 24 is CN2.PA0") << "24" << true << LineSpan{1, 0, 1} << "";
    QTest::newRow("channel 47") << "47" << true << LineSpan{1, 23, 1} << "";

    QTest::newRow("channel out of range") << "48" << false << LineSpan{}
                                          << "channel 48 is out of range: channels are 0-47";
    QTest::newRow("bit out of range") << "CN1.PA8" << false << LineSpan{}
                                      << "\"CN1.PA8\" is out of range: a port's bits are 0-7";
    QTest::newRow("no such connector") << "CN3.PA" << false << LineSpan{}
                                       << "\"CN3.PA\" names no connector: the card has CN1 and CN2";
    const QString unknown = QStringLiteral("unknown line \"%1\"; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47");
    QTest::newRow("no port D") << "CN1.PD" << false << LineSpan{} << unknown.arg("CN1.PD");
    QTest::newRow("halves are port C's only") << "CN1.PAL" << false << LineSpan{} << unknown.arg("CN1.PAL");
    QTest::newRow("two digits of bit") << "CN1.PA10" << false << LineSpan{} << unknown.arg("CN1.PA10");
    QTest::newRow("no dot") << "CN1PA3" << false << LineSpan{} << unknown.arg("CN1PA3");
    QTest::newRow("a negative channel") << "-1" << false << LineSpan{} << unknown.arg("-1");
    QTest::newRow("a space around it") << " CN1.PA3" << false << LineSpan{} << unknown.arg(" CN1.PA3");
    QTest::newRow("nothing") << "" << false << LineSpan{} << unknown.arg("");
}

void TestLines::lineNames()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(LineSpan, span);
    QFETCH(QString, why);
    const std::optional<LineSpan> parsed = parseLineName(name.toStdString());
    QCOMPARE(parsed.has_value(), known);
    if (known)
        QVERIFY(*parsed == span);
    else
        QCOMPARE(QString::fromStdString(whyNotALine(name.toStdString())), why);
}

void TestLines::everyLineNamesItself()
{
    std::set<std::string> wires;
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        const LineSpan span = LineSpan::line(channel);
        QVERIFY(parseLineName(nameOf(span)) == span);
        QVERIFY(parseLineName(std::to_string(channel)) == span);
        QVERIFY(wires.insert(wireName(channel)).second);
    }
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(parseLineName(nameOf(LineSpan::port(port))) == LineSpan::port(port));
}

void TestLines::namesFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // empty: the file is taken

    QTest::newRow("names, comments, blank lines, a CRLF line")
        << QByteArray("# the jig's wiring\n\nCN1.PA0 = pump   # left side\n  cn2.pb=valve-2\r\n5 = fan\nCN1.PCH = leds\n")
        << "";
    QTest::newRow("unknown line") << QByteArray("CN1.PA0 = pump\nCN1.PX0 = fan\n")
                                  << "jig.names:2: unknown line \"CN1.PX0\"; lines are named as CN1.PA3, CN2.PB, "
                                     "CN1.PCL, CN1.PCH or 0-47";
    QTest::newRow("line out of range") << QByteArray("\n\nCN1.PA9 = fan\n")
                                       << "jig.names:3: \"CN1.PA9\" is out of range: a port's bits are 0-7";
    QTest::newRow("channel out of range") << QByteArray("48 = fan\n")
                                          << "jig.names:1: channel 48 is out of range: channels are 0-47";
    QTest::newRow("a name given twice, in another case")
        << QByteArray("CN1.PA0 = pump\n# more\nCN1.PA1 = Pump\n")
        << "jig.names:3: the name \"Pump\" is given twice: to CN1.PA0 already on line 1";
    QTest::newRow("a line named twice, by its channel")
        << QByteArray("CN2.PA0 = pump\n24 = fan\n") << "jig.names:2: CN2.PA0 is named twice: \"pump\" on line 1";
    QTest::newRow("no equals sign") << QByteArray("CN1.PA0 pump\n")
                                    << "jig.names:1: expected LINE = NAME, as in CN1.PA0 = pump";
    QTest::newRow("a name that is a line's own") << QByteArray("CN1.PA0 = CN1.PA1\n")
                                                 << "jig.names:1: \"CN1.PA1\" is a line's own name already";
    QTest::newRow("a name with a space")
        << QByteArray("CN1.PA0 = big pump\n")
        << "jig.names:1: \"big pump\" cannot be a name: it starts with a letter or _ and holds only letters, digits, "
           "_, - and .";
    QTest::newRow("an empty name")
        << QByteArray("CN1.PA0 =\n")
        << "jig.names:1: \"\" cannot be a name: it starts with a letter or _ and holds only letters, digits, _, - and .";
}

void TestLines::namesFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    std::string said;
    const std::optional<LineNames> names = LineNames::parse(text.toStdString(), "jig.names", said);
    QCOMPARE(QString::fromStdString(said), error);
    QCOMPARE(names.has_value(), error.isEmpty());
    if (!names)
        return;
    QVERIFY(names->find("PUMP") == line(0, 0));
    QVERIFY(names->find("valve-2") == (LineSpan{1, 8, 8}));
    QVERIFY(names->find("fan") == line(0, 5));
    QVERIFY(names->find("CN1.PA0") == line(0, 0));
    QVERIFY(!names->find("left"));
    QCOMPARE(names->describe(line(0, 0)), std::string("CN1.PA0 (pump)"));
    QCOMPARE(names->describe(line(0, 1)), std::string("CN1.PA1"));
    const dio::LineLabels labels = names->lineLabels();
    QCOMPARE(labels[0], std::string("pump"));
    QCOMPARE(labels[5], std::string("fan"));
    QCOMPARE(labels[8], std::string()); // a port's name is no line's
}

void TestLines::namesFileThatIsNoFile()
{
    QTemporaryDir folder;
    std::string error;
    QVERIFY(!LineNames::load((folder.path() + "/missing").toStdString(), "missing", error));
    QCOMPARE(QString::fromStdString(error), "missing: cannot read the names: No such file or directory");
    const QByteArray fifo = (folder.path() + "/fifo").toLocal8Bit();
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!LineNames::load(fifo.toStdString(), "fifo", error));
    QCOMPARE(QString::fromStdString(error), "fifo: cannot read the names: not a regular file");
}

void TestLines::directionChangeKeepsOtherOutputs_data()
{
    addCards();
}

void TestLines::directionChangeKeepsOtherOutputs()
{
    QFETCH(QString, kind);
    CardUnderTest card(kind);
    QVERIFY(card.card->open()); // every port an output
    QVERIFY(card.card->writePort(3, 0x5A) && card.card->writePort(4, 0x0F) && card.card->writePort(5, 0x93));
    QVERIFY(card.card->writePort(0, 0x77));
    CardLines lines(*card.card);

    QVERIFY(lines.setDirection({1, Group::PortB}, Direction::Input).done());
    QCOMPARE(card.word(1), 0x82);
    QCOMPARE(card.levels(1) & 0xFF00FF, 0x93005Au); // port A and port C written back
    QVERIFY(lines.setDirection({1, Group::PortCUpper}, Direction::Input).done());
    QCOMPARE(card.levels(1) & 0x0F00FF, 0x03005Au);
    QVERIFY(lines.setDirection({1, Group::PortB}, Direction::Output).done());
    QCOMPARE(card.word(1), 0x88);
    QCOMPARE(card.levels(1) & 0x0FFFFF, 0x03005Au); // the new output starts low
    QCOMPARE(card.levels(0) & 0xFF, 0x77u);           // the other chip untouched
    QVERIFY(card.said.empty());
}

void TestLines::setRefusesInputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LineSpan>("span");
    QTest::addColumn<int>("group"); // Group::Which to make an output first

    for (const QString &kind : {QStringLiteral("sim"), QStringLiteral("comedi")}) {
        QTest::addRow("%s: a line of an input port", qPrintable(kind)) << kind << line(0, 10) << int(Group::PortB);
        QTest::addRow("%s: a port of inputs", qPrintable(kind)) << kind << LineSpan{0, 8, 8} << int(Group::PortB);
        QTest::addRow("%s: port C with its upper half an input", qPrintable(kind))
            << kind << LineSpan{0, 16, 8} << int(Group::PortCUpper);
    }
}

void TestLines::setRefusesInputs()
{
    QFETCH(QString, kind);
    QFETCH(LineSpan, span);
    QFETCH(int, group);
    CardUnderTest card(kind);
    QVERIFY(card.card->open());
    QVERIFY(card.card->configure(0, 0x8A)); // port B and port C's upper half inputs
    QVERIFY(card.card->writePort(0, 0x11) && card.card->writePort(2, 0x05));
    const std::uint32_t before = card.levels(0);
    CardLines lines(*card.card);

    const Outcome outcome = lines.set(span, 1);
    QCOMPARE(outcome.kind, Outcome::NotAnOutput);
    QVERIFY(outcome.inputGroup == (Group{0, Group::Which(group)}));
    QCOMPARE(card.levels(0), before);
    QVERIFY(!lines.hasDriven());
    QCOMPARE(lines.set(line(0, 3), 2).kind, Outcome::DoesNotFit);
}

void TestLines::setKeepsTheRestOfItsPort_data()
{
    addCards();
}

void TestLines::setKeepsTheRestOfItsPort()
{
    QFETCH(QString, kind);
    CardUnderTest card(kind);
    QVERIFY(card.card->open());
    QVERIFY(card.card->writePort(2, 0x36));
    CardLines lines(*card.card);
    QVERIFY(lines.set({0, 20, 4}, 0xA).done());
    QCOMPARE((card.levels(0) >> 16) & 0xFF, 0xA6u);
    QVERIFY(lines.set(line(0, 16), 1).done());
    QVERIFY(lines.set(line(0, 17), 0).done());
    QCOMPARE((card.levels(0) >> 16) & 0xFF, 0xA5u);
}

void TestLines::releaseLeavesWhatItFound_data()
{
    addCards();
}

void TestLines::releaseLeavesWhatItFound()
{
    QFETCH(QString, kind);
    CardUnderTest card(kind);
    QVERIFY(card.card->open());
    QVERIFY(card.card->configure(1, 0x9B));                 // CN2 all inputs
    QVERIFY(card.card->configure(0, 0x99));                 // CN1: port B an output, the rest inputs
    QVERIFY(card.card->writePort(1, 0x11));                 // set by someone before
    CardLines lines(*card.card);
    QVERIFY(lines.setDirection({0, Group::PortA}, Direction::Output).done());
    QVERIFY(lines.set({0, 0, 8}, 0x5A).done());
    QVERIFY(lines.set(line(0, 9), 1).done());               // one of port B's lines, which it found an output
    QCOMPARE(card.levels(0) & 0xFFFF, 0x135Au);
    QVERIFY(lines.hasDriven());

    QVERIFY(lines.release().done());
    QCOMPARE(card.word(0), 0x99);                            // port A an input again, port B kept
    QCOMPARE((card.levels(0) >> 8) & 0xFF, 0x11u);           // the line it wrote back to 0
    QCOMPARE(card.word(1), 0x9B);
    QVERIFY(!lines.hasDriven());
    QVERIFY(card.said.empty());
}

void TestLines::edges()
{
    const milliseconds t(5);
    EdgeDetector detector({0x000101, 0x800000}); // CN1.PA0, CN1.PB0, CN2.PC7
    const std::vector<WatchEvent> initial = detector.start(0, 0x000100, t);
    QCOMPARE(initial.size(), std::size_t(2));
    QCOMPARE(initial[0].channel, 0);
    QCOMPARE(initial[0].kind, WatchEvent::InitialLow);
    QCOMPARE(initial[1].channel, 8);
    QCOMPARE(initial[1].kind, WatchEvent::InitialHigh);
    detector.start(1, 0, t);

    QVERIFY(detector.compare(0, 0xFEFE00 | 0x000100, t).empty()); // only lines not watched changed
    const std::vector<WatchEvent> changed = detector.compare(0, 0x000001, t);
    QCOMPARE(changed.size(), std::size_t(2));
    QCOMPARE(changed[0].channel, 0);
    QCOMPARE(changed[0].kind, WatchEvent::Rising);
    QCOMPARE(changed[1].channel, 8);
    QCOMPARE(changed[1].kind, WatchEvent::Falling);
    const std::vector<WatchEvent> cn2 = detector.compare(1, 0x800000, t);
    QCOMPARE(cn2.size(), std::size_t(1));
    QCOMPARE(cn2[0].channel, 47);
    QVERIFY(cn2[0].high());
}

void TestLines::scheduleCountsMissedPeriods_data()
{
    QTest::addColumn<int>("wakeUs");     // when the poll for the deadline at 10 ms is done
    QTest::addColumn<int>("nextUs");     // the next poll's deadline
    QTest::addColumn<int>("missed");

    QTest::newRow("on time") << 10'050 << 11'000 << 0;
    QTest::newRow("late within the period: the grid holds") << 11'000 << 11'000 << 0;
    QTest::newRow("a deadline passed: missed, the next polled at once") << 12'000 << 12'000 << 1;
    QTest::newRow("between deadlines: the last one passed is polled late") << 14'500 << 14'000 << 3;
}

void TestLines::scheduleCountsMissedPeriods()
{
    using std::chrono::microseconds;
    QFETCH(int, wakeUs);
    QFETCH(int, nextUs);
    QFETCH(int, missed);
    PollSchedule schedule(milliseconds(10), milliseconds(1));
    QCOMPARE(schedule.next(milliseconds(9)), milliseconds(10));
    schedule.polled();
    QCOMPARE(schedule.next(microseconds(wakeUs)), microseconds(nextUs));
    QCOMPARE(schedule.missed(), missed);
    schedule.polled();
    QCOMPARE(schedule.next(microseconds(nextUs)), microseconds(nextUs + 1000));
    QCOMPARE(schedule.missed(), missed);
    QCOMPARE(schedule.polls(), 2);
}

QTEST_GUILESS_MAIN(TestLines)
#include "tst_lines.moc"
