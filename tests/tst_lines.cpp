// The lines below the widgets: the names grammar and a names file (good, unknown, out of range,
// given twice, its bytes shown in messages, names in the user's language, a port's name on its
// lines, opened without waiting), CardLines on the simulated card and on the real card's
// driver as FakeComedi plays it (a direction change keeps the chip's other outputs, a set of an
// input is refused and writes nothing, release leaves what it found), and the watch's edges and
// schedule.

#include "cards/lines/cardlines.h"
#include "cards/comedi/comedicard.h"
#include "cards/lines/linenames.h"
#include "cards/lines/linewatch.h"
#include "cards/sim/simcard.h"
#include "tests/support/fakecomedi.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The bytes of a string literal, a NUL among them too.
template <std::size_t Size>
QByteArray bytes(const char (&text)[Size])
{
    return QByteArray(text, Size - 1);
}

const QByteArray UnknownLine = "; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47";
const QByteArray NameRule =
    " cannot be a name: it starts with a letter or _ and holds only letters, digits, _, - and .";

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
    void namesFileShowsItsBytes_data();
    void namesFileShowsItsBytes();
    void userNames_data();
    void userNames();
    void portNamesReachTheirLines_data();
    void portNamesReachTheirLines();
    void activeLowLines_data();
    void activeLowLines();
    void namesFileOpensWithoutWaiting_data();
    void namesFileOpensWithoutWaiting();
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
    const QString signed_ = QStringLiteral("\"%1\" is no channel: channels are 0-47, written without a sign");
    QTest::newRow("a negative channel") << "-1" << false << LineSpan{} << signed_.arg("-1");
    QTest::newRow("minus zero") << "-0" << false << LineSpan{} << signed_.arg("-0");
    QTest::newRow("minus zero zero") << "-00" << false << LineSpan{} << signed_.arg("-00");
    QTest::newRow("plus zero") << "+0" << false << LineSpan{} << signed_.arg("+0");
    QTest::newRow("the last channel, negative") << "-47" << false << LineSpan{} << signed_.arg("-47");
    QTest::newRow("a sign alone") << "-" << false << LineSpan{} << unknown.arg("-");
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
    QTest::newRow("a channel with a sign")
        << QByteArray("CN1.PA0 = pump\n-0 = fan\n")
        << "jig.names:2: \"-0\" is no channel: channels are 0-47, written without a sign";
    QTest::newRow("active-low without a name")
        << QByteArray("CN1.PA0 = pump\nCN1.PA1 = Active-Low\n")
        << "jig.names:2: active-low follows a name: LINE = NAME active-low, as in CN1.PA0 = door active-low";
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
    QCOMPARE(labels[1], std::string()); // named by nobody
    QCOMPARE(labels[32], std::string("valve-2")); // CN2.PB0, by its port's name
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

// Whatever bytes a names file holds, its message is one line that shows them: each byte that is
// not text, or not seen, as \xNN; and its lines end as an editor of any system ends them.
void TestLines::namesFileShowsItsBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("a terminal's colour before a line's name")
        << bytes("\x1b[31mCN1.PA0 = pump\n") << "jig.names:1: unknown line \"\\x1b[31mCN1.PA0\"" + UnknownLine;
    QTest::newRow("a terminal's colour in a name")
        << bytes("CN1.PA0 = pump\x1b[0m\n")
        << QByteArray("jig.names:1: \"pump\\x1b[0m\" cannot be a name: it holds a control character");
    QTest::newRow("a NUL in a line's name")
        << bytes("CN1.P\0A0 = pump\n") << "jig.names:1: unknown line \"CN1.P\\x00A0\"" + UnknownLine;
    QTest::newRow("a NUL in a name")
        << bytes("CN1.PA0 = pu\0mp\n")
        << QByteArray("jig.names:1: \"pu\\x00mp\" cannot be a name: it holds a control character");
    QTest::newRow("a Latin-1 byte in a line's name")
        << bytes("CN1.PA\xb0 = pump\n") << "jig.names:1: unknown line \"CN1.PA\\xb0\"" + UnknownLine;
    QTest::newRow("a byte-order mark past the file's start")
        << bytes("CN1.PA0 = pump\n\xef\xbb\xbf" "CN1.PA1 = fan\n")
        << "jig.names:2: unknown line \"\\xef\\xbb\\xbf" "CN1.PA1\"" + UnknownLine;
    QTest::newRow("a backslash, shown doubled") << bytes("CN1.PA0 = a\\b\n") << "jig.names:1: \"a\\\\b\"" + NameRule;
    QTest::newRow("lines that end in CR alone")
        << bytes("CN1.PA0 = pump\rCN1.PX0 = fan\r") << "jig.names:2: unknown line \"CN1.PX0\"" + UnknownLine;
    QTest::newRow("CR LF ends one line")
        << bytes("CN1.PA0 = pump\r\n\r\nCN1.PX0 = fan\r\n") << "jig.names:3: unknown line \"CN1.PX0\"" + UnknownLine;
    QTest::newRow("LF CR ends two")
        << bytes("\n\rCN1.PX0 = fan") << "jig.names:3: unknown line \"CN1.PX0\"" + UnknownLine;
}

void TestLines::namesFileShowsItsBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, error);
    std::string said;
    QVERIFY(!LineNames::parse(text.toStdString(), "jig.names", said));
    QCOMPARE(QByteArray::fromStdString(said), error);
}

// A name is a word of the user's own language; what is no word, or not text, is refused and
// shown as its bytes.
void TestLines::userNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");  // the name looked up, in another case of its ASCII letters
    QTest::addColumn<QByteArray>("error"); // empty: taken, as CN1.PA0's name

    QTest::newRow("French") << bytes("CN1.PA0 = pompé\n") << bytes("POMPé") << QByteArray();
    QTest::newRow("German, a letter beyond ASCII first")
        << bytes("CN1.PA0 = Ölpumpe\n") << bytes("ÖLPUMPE") << QByteArray();
    QTest::newRow("Greek") << bytes("CN1.PA0 = αντλία_2\n") << bytes("αντλία_2") << QByteArray();
    QTest::newRow("Japanese") << bytes("CN1.PA0 = ポンプ\n") << bytes("ポンプ") << QByteArray();
    QTest::newRow("after a byte-order mark at the file's start")
        << bytes("\xef\xbb\xbf" "CN1.PA0 = Ventil_3\n") << bytes("ventil_3") << QByteArray();
    QTest::newRow("in a file whose lines end in CR")
        << bytes("# the jig\rCN1.PA0 = pump\r") << bytes("PUMP") << QByteArray();

    QTest::newRow("Latin-1, not UTF-8")
        << bytes("CN1.PA0 = pomp\xe9\n") << QByteArray()
        << bytes("jig.names:1: \"pomp\\xe9\" cannot be a name: it is not UTF-8 text");
    QTest::newRow("an overlong form")
        << bytes("CN1.PA0 = a\xc0\xaf" "b\n") << QByteArray()
        << bytes("jig.names:1: \"a\\xc0\\xafb\" cannot be a name: it is not UTF-8 text");
    QTest::newRow("a surrogate") << bytes("CN1.PA0 = \xed\xa0\x80x\n") << QByteArray()
                                 << bytes("jig.names:1: \"\\xed\\xa0\\x80x\" cannot be a name: it is not UTF-8 text");
    QTest::newRow("a tab") << bytes("CN1.PA0 = big\tpump\n") << QByteArray()
                           << bytes("jig.names:1: \"big\\x09pump\" cannot be a name: it holds a control character");
    QTest::newRow("a C1 control")
        << bytes("CN1.PA0 = pump\xc2\x85\n") << QByteArray()
        << bytes("jig.names:1: \"pump\\xc2\\x85\" cannot be a name: it holds a control character");
    QTest::newRow("a zero-width space")
        << bytes("CN1.PA0 = pu\u200bmp\n") << QByteArray()
        << bytes("jig.names:1: \"pu\\xe2\\x80\\x8bmp\" cannot be a name: it holds an invisible character");
    QTest::newRow("a right-to-left override")
        << bytes("CN1.PA0 = \u202epmup\n") << QByteArray()
        << bytes("jig.names:1: \"\\xe2\\x80\\xaepmup\" cannot be a name: it holds an invisible character");
    QTest::newRow("a no-break space") << bytes("CN1.PA0 = big\u00a0pump\n") << QByteArray()
                                      << "jig.names:1: \"big\u00a0pump\"" + NameRule;
    QTest::newRow("an ideographic space") << bytes("CN1.PA0 = ポンプ\u3000左\n") << QByteArray()
                                          << "jig.names:1: \"ポンプ\u3000左\"" + NameRule;
    QTest::newRow("a digit first")
        << bytes("CN1.PA0 = 3ポンプ\n") << QByteArray() << "jig.names:1: \"3ポンプ\"" + NameRule;
    QTest::newRow("a quote") << bytes("CN1.PA0 = pompé\"\n") << QByteArray() << "jig.names:1: \"pompé\"\"" + NameRule;
}

void TestLines::userNames()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, error);
    std::string said;
    const std::optional<LineNames> names = LineNames::parse(text.toStdString(), "jig.names", said);
    QCOMPARE(QByteArray::fromStdString(said), error);
    if (!error.isEmpty())
        return;
    QVERIFY(names);
    QVERIFY(names->find(name.toStdString()) == line(0, 0));
    const std::string own = names->userName(line(0, 0));
    QCOMPARE(names->describe(line(0, 0)), "CN1.PA0 (" + own + ")");
    QCOMPARE(names->lineLabels()[0], own);
}

// A name given to a port, or to a half of port C, names each of its lines that has none of its
// own: the narrowest name that holds a line is the line's.
void TestLines::portNamesReachTheirLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("described"); // the line with its user's name, as the watch and the reports give it

    QTest::newRow("a port's line") << bytes("CN1.PB = valves\n") << 11 << "CN1.PB3 (valves)";
    QTest::newRow("its first line") << bytes("CN2.PC = leds\n") << 40 << "CN2.PC0 (leds)";
    QTest::newRow("its last line") << bytes("CN2.PC = leds\n") << 47 << "CN2.PC7 (leds)";
    QTest::newRow("the other connector's lines keep none") << bytes("CN1.PB = valves\n") << 35 << "CN2.PB3";
    QTest::newRow("a line's own name first") << bytes("CN1.PB = valves\nCN1.PB3 = pump\n") << 11 << "CN1.PB3 (pump)";
    QTest::newRow("beside a line named on its own")
        << bytes("CN1.PB3 = pump\nCN1.PB = valves\n") << 12 << "CN1.PB4 (valves)";
    QTest::newRow("a half of port C") << bytes("CN1.PCL = lcd\n") << 19 << "CN1.PC3 (lcd)";
    QTest::newRow("not the other half") << bytes("CN1.PCL = lcd\n") << 20 << "CN1.PC4";
    QTest::newRow("a half before its whole port")
        << bytes("CN1.PC = ctl\nCN1.PCH = strobes\n") << 21 << "CN1.PC5 (strobes)";
    QTest::newRow("the whole port beside the half")
        << bytes("CN1.PC = ctl\nCN1.PCH = strobes\n") << 17 << "CN1.PC1 (ctl)";
    QTest::newRow("a line before its half") << bytes("CN1.PCH = strobes\nCN1.PC6 = e\n") << 22 << "CN1.PC6 (e)";
    QTest::newRow("a port named by its channel's line only") << bytes("8 = fan\n") << 9 << "CN1.PB1";
}

void TestLines::portNamesReachTheirLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, channel);
    QFETCH(QString, described);
    std::string said;
    const std::optional<LineNames> names = LineNames::parse(text.toStdString(), "jig.names", said);
    QVERIFY2(names, said.c_str());
    QCOMPARE(QString::fromStdString(names->describe(LineSpan::line(channel))), described);
    QCOMPARE(QString::fromStdString(namedLine(channel, names->lineLabels())), described);
}

void TestLines::activeLowLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("cn1"); // the active-low lines of each connector
    QTest::addColumn<uint>("cn2");

    QTest::newRow("none") << bytes("CN1.PA0 = pump\n") << 0u << 0u;
    QTest::newRow("a line") << bytes("CN1.PA0 = door active-low\n") << 0x000001u << 0u;
    QTest::newRow("in any case, after a tab") << bytes("CN2.PB = inputs\tACTIVE-LOW  # the photo board\n") << 0u
                                               << 0x00ff00u;
    QTest::newRow("a port's lines but one named on its own")
        << bytes("CN1.PA = relays active-low\nCN1.PA7 = lamp\n") << 0x00007fu << 0u;
    QTest::newRow("a line of its own in a port without")
        << bytes("CN1.PA = relays\nCN1.PA3 = door active-low\n") << 0x000008u << 0u;
    QTest::newRow("a half of port C") << bytes("CN2.PCH = leds active-low\n") << 0u << 0xf00000u;
}

// A names file marks the lines of a name active-low with the word after it, the narrowest name
// of a line deciding; the word is no part of the name.
void TestLines::activeLowLines()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, cn1);
    QFETCH(uint, cn2);
    std::string said;
    const std::optional<LineNames> names = LineNames::parse(text.toStdString(), "jig.names", said);
    QVERIFY2(names, said.c_str());
    const dio::ActiveLowLines lines = names->activeLowLines();
    QCOMPARE(uint(lines[0]), cn1);
    QCOMPARE(uint(lines[1]), cn2);
    for (const std::string &label : names->lineLabels())
        QVERIFY2(!QString::fromStdString(label).contains("active-low", Qt::CaseInsensitive), label.c_str());
}

// What the path names once it is open decides, without waiting for a FIFO's writer: another
// file may have taken the place of the one that was looked at.
void TestLines::namesFileOpensWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // empty: opened

    QTest::newRow("a regular file") << "file" << "";
    QTest::newRow("a FIFO without a writer") << "fifo" << "not a regular file";
    QTest::newRow("a device") << "device" << "not a regular file";
    QTest::newRow("a folder") << "folder" << "not a regular file";
    QTest::newRow("nothing") << "missing" << "No such file or directory";
}

void TestLines::namesFileOpensWithoutWaiting()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir folder;
    std::string path = (folder.path() + "/jig.names").toStdString();
    if (kind == QLatin1String("file"))
        QVERIFY(QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    else if (kind == QLatin1String("device"))
        path = "/dev/null";
    else if (kind == QLatin1String("folder"))
        path = folder.path().toStdString();

    std::string said;
    const int fd = openNamesFile(path, said);
    QCOMPARE(QString::fromStdString(said), why);
    QCOMPARE(fd >= 0, why.isEmpty());
    if (fd < 0)
        return;
    QVERIFY(::fcntl(fd, F_GETFD) & FD_CLOEXEC); // not left open in a program started later
    ::close(fd);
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
