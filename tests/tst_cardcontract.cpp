// The card contract, for every card the program can drive, and the control's own rules.

#include "cards/comedi/comedicard.h"
#include "cards/forwardingcard.h"
#include "devices/kivocx.h"
#include "cards/safecard.h"
#include "cards/sim/simcard.h"
#include "tests/support/fakecomedi.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

namespace {

using CardCall = std::function<bool(dio::Card &)>;

std::unique_ptr<dio::Card> makeCard(const QString &kind)
{
    if (kind == QLatin1String("sim"))
        return std::make_unique<dio::sim::SimCard>();
    if (kind == QLatin1String("comedi"))
        return std::make_unique<dio::comedi::ComediCard>(
            "/dev/comedi0", std::make_unique<FakeComedi>(),
            [](const std::string &line) { QTest::qFail(line.c_str(), __FILE__, __LINE__); });
    return nullptr;
}

QList<int> readAllPorts(dio::Card &card)
{
    QList<int> values;
    for (int port = 0; port < dio::PortCount; ++port) {
        int value = -1;
        card.readPort(port, value);
        values << value;
    }
    return values;
}

// A card that switches off its own way, as a real card does for a program whose user-interface
// thread is stuck: it tells which ports it was asked for.
class OwnSwitchOff final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    void switchOff(std::uint8_t ports) override
    {
        askedFor = ports;
        ForwardingCard::switchOff(ports);
    }

    int askedFor = -1;
};

} // namespace

Q_DECLARE_METATYPE(CardCall)

class TestCardContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();

    void openMakesEveryLineALowOutput();
    void portWritesKeepTheLowEightBits_data();
    void portWritesKeepTheLowEightBits();
    void channelsAreBitsOfPorts();
    void modeSetClearsTheLatches();
    void badCallsFailAndChangeNothing_data();
    void badCallsFailAndChangeNothing();
    void switchOffWritesZeroToTheGivenPortsOnly();
    void forwardingCardSwitchesOffTheWayOfTheCardBehind();

    void safeCardNotesThePortsDrivenNonZero_data();
    void safeCardNotesThePortsDrivenNonZero();
    void safeCardHeldFromAnotherThreadLetsNoCallThrough();

    void controlRefusesCallsBeforeItOpens();
    void controlDeviceNames_data();
    void controlDeviceNames();
    void controlDeliversWordBools();

private:
    std::unique_ptr<dio::Card> m_card;
};

void TestCardContract::initTestCase_data()
{
    QTest::addColumn<QString>("card");
    QTest::newRow("sim") << QStringLiteral("sim");
    QTest::newRow("comedi over its seam") << QStringLiteral("comedi");
}

void TestCardContract::init()
{
    QFETCH_GLOBAL(QString, card);
    m_card = makeCard(card);
    QVERIFY(m_card);
}

void TestCardContract::openMakesEveryLineALowOutput()
{
    QVERIFY(m_card->open());
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0x40 + port));
    QVERIFY(m_card->open());
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0, 0, 0, 0, 0}));
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0xA5));
    QCOMPARE(readAllPorts(*m_card), QList<int>({0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}));
}

void TestCardContract::portWritesKeepTheLowEightBits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delivered");
    QTest::newRow("318, the LCD self-test's largest") << 318 << 62;
    QTest::newRow("256") << 256 << 0;
    QTest::newRow("-1") << -1 << 255;
    QTest::newRow("255") << 255 << 255;
}

void TestCardContract::portWritesKeepTheLowEightBits()
{
    QFETCH(int, value);
    QFETCH(int, delivered);
    QVERIFY(m_card->open());
    QVERIFY(m_card->writePort(4, value));
    int read = -1;
    QVERIFY(m_card->readPort(4, read));
    QCOMPARE(read, delivered);
}

void TestCardContract::channelsAreBitsOfPorts()
{
    QVERIFY(m_card->open());
    QVERIFY(m_card->writeChannel(9, true));  // port 1, bit 1
    QVERIFY(m_card->writeChannel(47, true)); // port 5, bit 7
    QVERIFY(m_card->writeChannel(24, true));
    QVERIFY(m_card->writeChannel(24, false));
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0x02, 0, 0, 0, 0x80}));
    bool on = false;
    QVERIFY(m_card->readChannel(47, on));
    QVERIFY(on);
    QVERIFY(m_card->readChannel(24, on));
    QVERIFY(!on);
}

void TestCardContract::modeSetClearsTheLatches()
{
    QVERIFY(m_card->open());
    QVERIFY(m_card->writePort(3, 0xFF));
    QVERIFY(m_card->writePort(0, 0x0F));
    QVERIFY(m_card->configure(1, 0x80));
    QCOMPARE(readAllPorts(*m_card), QList<int>({0x0F, 0, 0, 0, 0, 0}));
}

void TestCardContract::badCallsFailAndChangeNothing_data()
{
    QTest::addColumn<CardCall>("call");
    QTest::newRow("port -1") << CardCall([](dio::Card &c) { return c.writePort(-1, 1); });
    QTest::newRow("port 6") << CardCall([](dio::Card &c) { return c.writePort(6, 1); });
    QTest::newRow("channel -1") << CardCall([](dio::Card &c) { return c.writeChannel(-1, true); });
    QTest::newRow("channel 48") << CardCall([](dio::Card &c) { return c.writeChannel(48, true); });
    QTest::newRow("device -1") << CardCall([](dio::Card &c) { return c.configure(-1, 0x80); });
    QTest::newRow("device 2") << CardCall([](dio::Card &c) { return c.configure(2, 0x80); });
    QTest::newRow("bit set/reset word") << CardCall([](dio::Card &c) { return c.configure(0, 0x01); });
    QTest::newRow("group A mode 1") << CardCall([](dio::Card &c) { return c.configure(0, 0xA0); });
    QTest::newRow("group A mode 2") << CardCall([](dio::Card &c) { return c.configure(1, 0xC0); });
    QTest::newRow("group B mode 1") << CardCall([](dio::Card &c) { return c.configure(0, 0x84); });
    QTest::newRow("word above a byte") << CardCall([](dio::Card &c) { return c.configure(0, 0x180); });
    QTest::newRow("negative word") << CardCall([](dio::Card &c) { return c.configure(0, -112); });
    QTest::newRow("read port 6") << CardCall([](dio::Card &c) {
        int value = 99;
        const bool ok = c.readPort(6, value);
        return ok || value != 0; // a failed read delivers 0
    });
    QTest::newRow("read channel 48") << CardCall([](dio::Card &c) {
        bool on = true;
        const bool ok = c.readChannel(48, on);
        return ok || on;
    });
}

void TestCardContract::badCallsFailAndChangeNothing()
{
    QFETCH(CardCall, call);
    QVERIFY(m_card->open());
    for (int port = 0; port < dio::PortCount; ++port)
        m_card->writePort(port, 0x11 * (port + 1));
    const QList<int> before = readAllPorts(*m_card);
    QVERIFY(!call(*m_card));
    QCOMPARE(readAllPorts(*m_card), before);
}

void TestCardContract::switchOffWritesZeroToTheGivenPortsOnly()
{
    QVERIFY(m_card->open());
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0x3C));
    m_card->switchOff(0b100101);
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0x3C, 0, 0x3C, 0x3C, 0}));
}

void TestCardContract::forwardingCardSwitchesOffTheWayOfTheCardBehind()
{
    QVERIFY(m_card->open());
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0x3C));
    OwnSwitchOff behind(*m_card);
    dio::ForwardingCard front(static_cast<dio::Card &>(behind));
    front.switchOff(0b100101);
    QCOMPARE(behind.askedFor, 0b100101);
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0x3C, 0, 0x3C, 0x3C, 0}));
}

void TestCardContract::safeCardNotesThePortsDrivenNonZero_data()
{
    QTest::addColumn<CardCall>("call");
    QTest::addColumn<int>("driven"); // bit p for port p

    const auto writePort = [](int port, int value) { return CardCall([=](dio::Card &card) { return card.writePort(port, value); }); };
    const auto writeChannel = [](int channel, bool on) { return CardCall([=](dio::Card &card) { return card.writeChannel(channel, on); }); };
    QTest::newRow("a port written non-zero") << writePort(3, 0x12) << 0b001000;
    QTest::newRow("a port written 0") << writePort(3, 0) << 0;
    QTest::newRow("a value whose low eight bits are 0") << writePort(4, 0x100) << 0;
    QTest::newRow("a port that is not there") << writePort(6, 0xFF) << 0;
    QTest::newRow("a line switched on") << writeChannel(40, true) << 0b100000;
    QTest::newRow("a line switched off") << writeChannel(40, false) << 0;
    QTest::newRow("a line that is not there") << writeChannel(48, true) << 0;
}

// What the program's end writes 0: every port that a call drove non-zero, and only those.
void TestCardContract::safeCardNotesThePortsDrivenNonZero()
{
    QFETCH(CardCall, call);
    QFETCH(int, driven);

    dio::SafeCard safe(*m_card);
    QVERIFY(safe.open());
    for (int port = 0; port < dio::PortCount; ++port)
        QVERIFY(m_card->writePort(port, 0x81)); // not through the safe card: not noted
    call(safe);
    QCOMPARE(int(safe.drivenPorts()), driven);

    QList<int> expected = readAllPorts(*m_card);
    safe.switchOff(safe.drivenPorts());
    for (int port = 0; port < dio::PortCount; ++port) {
        if (driven & (1 << port))
            expected[port] = 0;
    }
    QCOMPARE(readAllPorts(*m_card), expected);
}

// The ending guard's way, while the user-interface thread still runs: the ports are switched
// off, and no call of that thread reaches the card after.
void TestCardContract::safeCardHeldFromAnotherThreadLetsNoCallThrough()
{
    dio::SafeCard safe(*m_card);
    QVERIFY(safe.open());
    QVERIFY(safe.writePort(0, 0x3C));
    QVERIFY(safe.writeChannel(33, true));
    std::thread([&safe] { safe.switchOffAndHold(std::chrono::milliseconds(100)); }).join();
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0, 0, 0, 0, 0}));

    QVERIFY(!safe.writePort(0, 0x1E));
    QVERIFY(!safe.writeChannel(1, true));
    QVERIFY(!safe.open());
    int value = -1;
    QVERIFY(!safe.readPort(0, value));
    QCOMPARE(value, 0);
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0, 0, 0, 0, 0}));
}

void TestCardContract::controlRefusesCallsBeforeItOpens()
{
    QWidget window;
    TKivOcx control(&window);
    control.useCard(m_card.get());
    QVERIFY(m_card->open());
    m_card->writePort(2, 0x33);

    Smallint value = 7;
    WordBool on = WordTrue;
    QVERIFY(!control.WriteDigitalPort(2, 0));
    QVERIFY(!control.WriteDigitalChannel(16, WordFalse));
    QVERIFY(!control.ConfigureDigitalPorts(0, 0x80));
    QVERIFY(!control.ReadDigitalPort(2, value));
    QCOMPARE(value, Smallint(0));
    QVERIFY(!control.ReadDigitalChannel(16, on));
    QCOMPARE(on, WordFalse);
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0, 0x33, 0, 0, 0}));

    QVERIFY(control.OpenDevice());
    QCOMPARE(readAllPorts(*m_card), QList<int>({0, 0, 0, 0, 0, 0}));
    QVERIFY(control.OpenDevice());
}

void TestCardContract::controlDeviceNames_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Device0") << QStringLiteral("Device0") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("Device1") << QStringLiteral("Device1") << false;
    QTest::newRow("device0") << QStringLiteral("device0") << false;
}

void TestCardContract::controlDeviceNames()
{
    QFETCH(QString, deviceName);
    QFETCH(bool, opens);
    QWidget window;
    TKivOcx control(&window);
    control.setDeviceName(deviceName);
    control.useCard(m_card.get());
    QCOMPARE(control.OpenDevice(), opens);
    QCOMPARE(control.WriteDigitalPort(0, 1), opens);
}

void TestCardContract::controlDeliversWordBools()
{
    QWidget window;
    TKivOcx control(&window);
    control.useCard(m_card.get());
    QVERIFY(control.OpenDevice());
    QVERIFY(control.WriteDigitalChannel(33, 5)); // any non-zero value sets the line
    WordBool on = 0;
    QVERIFY(control.ReadDigitalChannel(33, on));
    QCOMPARE(on, WordTrue);
    QVERIFY(control.ReadDigitalChannel(32, on));
    QCOMPARE(on, WordFalse);
    Smallint value = 0;
    QVERIFY(control.ReadDigitalPort(4, value));
    QCOMPARE(value, Smallint(0x02));
}

QTEST_MAIN(TestCardContract)
#include "tst_cardcontract.moc"
