// --info and --list-cards. --info on the real card's driver as FakeComedi plays it: each line's
// name, the user's name, direction, level and whether its chip is held, a chip that another
// program holds left unread, nothing driven, its reads traced; a card that does not open, a
// device file that is missing; on the served simulated card, held while the windows lock it, and
// on a command's own. --list-cards: the comedi device files found and what each says of itself,
// the served simulated card, and the one line when there is no comedi device at all.

#include "cards/comedi/comedidevices.h"
#include "commands/cardinfo.h"
#include "tests/support/childprocess.h"
#include "tests/support/fakecomedi.h"
#include "tests/support/fakeconsole.h"
#include "tests/support/memorytrace.h"
#include "tests/support/owncardnote.h"
#include "tests/support/servedintest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

using Summaries = std::map<std::string, std::optional<dio::comedi::DeviceSummary>>; // none: ENODEV, "-": EACCES

Q_DECLARE_METATYPE(Summaries)

namespace {

const QString Missing = QStringLiteral(
    " is missing: no comedi driver has made it; load the card's driver (sudo modprobe 8255_pci for a PCI card of "
    "8255s; for one at fixed I/O addresses, the 8255 driver and comedi_config) and look in /proc/comedi and dmesg "
    "for what it found\n");

// The real card's driver with CN1.PA an output holding 0x5a and CN2's inputs driven 0x81.
std::unique_ptr<FakeComedi> driverWithLines()
{
    auto driver = std::make_unique<FakeComedi>();
    std::uint32_t bits = 0x5a;
    if (!driver->open("/dev/comedi0") || driver->dioConfig(0, 0, FakeComedi::Direction::Output) < 0
        || driver->dioBitfield2(0, 0xff, bits, 0) < 0)
        qFatal("the fake driver did not take the lines");
    driver->setInputLines(1, 0x81);
    driver->close();
    driver->log->clear();
    return driver;
}

dio::lines::LineNames names(const std::string &text)
{
    std::string error;
    return *dio::lines::LineNames::parse(text, "jig.names", error);
}

dio::commands::CardFinder finder(const std::vector<std::string> &files, const Summaries &summaries)
{
    return {[files] { return files; },
            [summaries](const std::string &path, dio::comedi::DeviceError &error) -> std::optional<dio::comedi::DeviceSummary> {
                const auto found = summaries.find(path);
                if (found != summaries.end() && found->second && found->second->board == "-")
                    error = {"Permission denied", EACCES};
                else if (found == summaries.end() || !found->second)
                    error = {"No such device", ENODEV};
                else
                    return found->second;
                return std::nullopt;
            }};
}

} // namespace

class TestCardInfo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void infoOfARealCard_data();
    void infoOfARealCard();
    void infoOfACardThatDoesNotOpen_data();
    void infoOfACardThatDoesNotOpen();
    void infoOfTheServedCardShowsTheWindowsHold();
    void infoOfTheCommandsOwnCard();
    void listOfCards_data();
    void listOfCards();
    void deviceFilesByNumber();

private:
    // The program with the test's runtime folder, run to its end while the test serves `served`.
    std::unique_ptr<ChildProcess> run(const QStringList &arguments, ServedInTest *served = nullptr);

    std::optional<QTemporaryDir> m_runtime;
};

void TestCardInfo::init()
{
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    qunsetenv("ZOBLET_DIO_SOCKET");
}

std::unique_ptr<ChildProcess> TestCardInfo::run(const QStringList &arguments, ServedInTest *served)
{
    auto child = std::make_unique<ChildProcess>();
    child->environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    child->environment.remove(QStringLiteral("ZOBLET_DIO_SOCKET"));
    if (!child->start(QStringLiteral(ZOBLET_DIO), arguments))
        qFatal("cannot start the program");
    if (served && !served->serveUntilEnd(*child))
        qFatal("the program did not end");
    if (!child->finish())
        qFatal("the program did not end");
    return child;
}

void TestCardInfo::infoOfARealCard_data()
{
    QTest::addColumn<QString>("failing"); // the driver's calls that fail, as FakeComedi logs them
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("errors");

    QTest::newRow("a card free for the look") << ""
        << QStringList{"CN1.PA0  pump    output  0  free", "CN1.PA1  -       output  1  free",
                       "CN1.PB0  -       input   0  free", "CN2.PA0  -       input   1  free",
                       "CN2.PA7  -       input   1  free", "CN2.PB0  valves  input   0  free",
                       "CN2.PC7  -       input   0  free"}
        << "";
    QTest::newRow("CN2 held by another program") << "lock(1)"
        << QStringList{"CN1.PA1  -       output  1  free", "CN2.PA0  -       -       -  held",
                       "CN2.PB0  valves  -       -  held"}
        << "zoblet-dio: /dev/comedi0: another program holds CN2 (comedi_lock), whose directions and levels cannot be "
           "read until it lets them go\n";
    QTest::newRow("both held") << "lock("
        << QStringList{"CN1.PA0  pump    -       -  held", "CN2.PC7  -       -       -  held"}
        << "zoblet-dio: /dev/comedi0: another program holds CN1 and CN2 (comedi_lock), whose directions and levels "
           "cannot be read until it lets them go\n";
}

void TestCardInfo::infoOfARealCard()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, lines);
    QFETCH(QString, errors);
    auto driver = driverWithLines();
    driver->failing = failing;
    driver->failure = QStringLiteral("Device or resource busy");
    const std::shared_ptr<QStringList> log = driver->log;
    MemoryTrace trace;
    FakeConsole console;
    const int status = dio::commands::runInfo(
        {.device = "/dev/comedi0", .names = names("CN1.PA0 = pump\nCN2.PB = valves\n")}, &trace.trace(),
        console.console(), std::move(driver));
    QCOMPARE(console.errors(), errors);
    QCOMPARE(status, 0);
    const QStringList printed = console.output().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), 48);
    for (const QString &line : lines)
        QVERIFY2(printed.contains(line), qPrintable(line + " in:\n" + console.output()));
    // A look: nothing configured or written, and a held chip not even read.
    QCOMPARE(log->filter(QRegularExpression("^dio_config|^dio_write|^dio_bitfield2\\([01],0x[1-9a-f]")), QStringList());
    const int heldChips = failing.isEmpty() ? 0 : failing == "lock(1)" ? 1 : 2;
    QCOMPARE(trace.calls().filter(",ReadDigitalLines,").size(), 2 - heldChips);
    QCOMPARE(trace.calls().filter(QRegularExpression("^info,ReadDirections,[01],,1,")).size(), 2 - heldChips);
}

void TestCardInfo::infoOfACardThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("device"); // "missing": a file in the test's folder that does not exist
    QTest::addColumn<QString>("openError");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("errors");

    QTest::newRow("a device file that is missing") << "missing" << "No such file or directory" << 2 << Missing;
    QTest::newRow("a device file of another driver") << "/dev/null" << "Inappropriate ioctl for device" << 2
        << "zoblet-dio: /dev/null: cannot open: Inappropriate ioctl for device; nothing was read\n";
    QTest::newRow("a card of one 8255") << "/dev/null" << "" << 1
        << "zoblet-dio: /dev/null: needs two digital I/O subdevices of 24 channels (one per 8255), found 1; nothing "
           "was read\n";
}

void TestCardInfo::infoOfACardThatDoesNotOpen()
{
    QFETCH(QString, device);
    QFETCH(QString, openError);
    QFETCH(int, chips);
    QFETCH(QString, errors);
    if (device == QLatin1String("missing"))
        device = m_runtime->filePath(QStringLiteral("comedi7"));
    auto driver = std::make_unique<FakeComedi>(
        std::vector<std::pair<FakeComedi::Kind, int>>(std::size_t(chips), {FakeComedi::Kind::DigitalIO, 24}));
    driver->openError = openError;
    FakeConsole console;
    QCOMPARE(dio::commands::runInfo({.device = device.toStdString()}, nullptr, console.console(), std::move(driver)), 3);
    QCOMPARE(console.errors(), errors.startsWith(' ') ? "zoblet-dio: " + device + errors : errors);
    QCOMPARE(console.output(), QString());
}

// The served card's lines are read while the windows hold it, as the server allows.
void TestCardInfo::infoOfTheServedCardShowsTheWindowsHold()
{
    ServedInTest served(m_runtime->path());
    QVERIFY(served.card.configure(0, 0x80) && served.card.writePort(0, 0x5a));
    const auto free = run({"--info"}, &served);
    QCOMPARE(free->standardError(), QByteArray());
    QCOMPARE(free->exitCode(), 0);
    QVERIFY2(free->standardOutput().contains("\nCN1.PA1  -  output  1  free\n"), free->standardOutput().constData());

    QVERIFY(served.server->lockForWindows());
    const auto held = run({"--info"}, &served);
    QCOMPARE(held->exitCode(), 0);
    QCOMPARE(held->standardError(), QByteArray());
    const QList<QByteArray> lines = held->standardOutput().split('\n');
    QVERIFY2(lines.contains("CN1.PA1  -  output  1  held") && lines.contains("CN2.PC7  -  input   0  held"),
             held->standardOutput().constData());
    served.server->unlockForWindows();
    QVERIFY(run({"--info"}, &served)->standardOutput().contains("\nCN1.PA1  -  output  1  free\n"));
}

// Every line an input, low, as the card starts; an active-low line told as --get tells it.
void TestCardInfo::infoOfTheCommandsOwnCard()
{
    const auto info = run({"--info"});
    QCOMPARE(info->exitCode(), 0);
    QCOMPARE(info->standardError(), OwnCardNote);
    const QList<QByteArray> lines = info->standardOutput().split('\n');
    QCOMPARE(lines.size(), 49);
    QCOMPARE(lines[0], QByteArray("CN1.PA0  -  input   0  free"));
    QCOMPARE(lines[47], QByteArray("CN2.PC7  -  input   0  free"));

    const QString names = m_runtime->filePath("jig.names");
    QFile file(names);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("CN2.PB = door active-low\n") > 0);
    file.close();
    const QList<QByteArray> named = run({"--info", "--names", names})->standardOutput().split('\n');
    QCOMPARE(named[0], QByteArray("CN1.PA0  -     input   0  free"));
    QCOMPARE(named[32], QByteArray("CN2.PB0  door  input   1  free  active-low"));
    QCOMPARE(run({"--info", "--active-low"})->standardOutput().split('\n')[0],
             QByteArray("CN1.PA0  -  input   1  free  active-low"));
}

void TestCardInfo::listOfCards_data()
{
    QTest::addColumn<std::vector<std::string>>("files");
    QTest::addColumn<Summaries>("summaries");
    QTest::addColumn<bool>("served");
    QTest::addColumn<QString>("output"); // %1: the test's process
    QTest::addColumn<QString>("errors");
    QTest::addColumn<int>("status");

    const Summaries kinds{{"/dev/comedi0", dio::comedi::DeviceSummary{"pci-dio48h", "8255_pci", 3, {0, 1}}},
                          {"/dev/comedi1", std::nullopt},
                          {"/dev/comedi2", dio::comedi::DeviceSummary{"-", "", 0, {}}},
                          {"/dev/comedi3", dio::comedi::DeviceSummary{"pci-6221", "ni_pcimio", 14, {}}},
                          {"/dev/comedi4", dio::comedi::DeviceSummary{"8255", "8255", 1, {0}}}};
    const std::vector<std::string> files{"/dev/comedi0", "/dev/comedi1", "/dev/comedi2", "/dev/comedi3", "/dev/comedi4"};
    const QString listed = QStringLiteral(
        "/dev/comedi0: board pci-dio48h, driver 8255_pci, 3 subdevices, 24-line DIO: 0, 1\n"
        "/dev/comedi1: no card attached\n"
        "/dev/comedi2: cannot open: Permission denied\n"
        "/dev/comedi3: board pci-6221, driver ni_pcimio, 14 subdevices, 24-line DIO: none\n"
        "/dev/comedi4: board 8255, driver 8255, 1 subdevice, 24-line DIO: 0\n");
    const QString sim = QStringLiteral("sim: the simulated card that zoblet-dio serves (process %1), 24-line DIO: CN1, CN2\n");
    QTest::newRow("cards of every kind") << files << kinds << false << listed << "" << 0;
    QTest::newRow("cards and the served simulated card") << files << kinds << true << listed + sim << "" << 0;
    QTest::newRow("the served simulated card alone") << std::vector<std::string>{} << Summaries{} << true << sim
                                                     << "zoblet-dio: /dev/comedi0" + Missing << 0;
    QTest::newRow("no card at all") << std::vector<std::string>{} << Summaries{} << false << ""
                                    << "zoblet-dio: /dev/comedi0" + Missing << 3;
}

void TestCardInfo::listOfCards()
{
    QFETCH(std::vector<std::string>, files);
    QFETCH(Summaries, summaries);
    QFETCH(bool, served);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(int, status);
    std::optional<ServedInTest> serving;
    if (served)
        serving.emplace(m_runtime->path());
    FakeConsole console;
    QCOMPARE(dio::commands::runListCards(console.console(), finder(files, summaries)), status);
    QCOMPARE(console.output(), output.contains("%1") ? output.arg(::getpid()) : output);
    QCOMPARE(console.errors(), errors);
}

void TestCardInfo::deviceFilesByNumber()
{
    for (const char *name : {"comedi10", "comedi2", "comedi0_subd1", "comedix", "comedi", "ttyS0", "comedi0"}) {
        QFile file(m_runtime->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const std::string folder = m_runtime->path().toStdString();
    QCOMPARE(dio::comedi::deviceFiles(folder),
             (std::vector<std::string>{folder + "/comedi0", folder + "/comedi2", folder + "/comedi10"}));
    QCOMPARE(dio::comedi::deviceFiles(folder + "/none"), std::vector<std::string>{});
}

QTEST_GUILESS_MAIN(TestCardInfo)
#include "tst_cardinfo.moc"
