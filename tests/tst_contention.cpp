// Contention on the simulated card: the lines that a connector's 8255 and the board plugged into
// it both drive, for every kind of board that drives lines, as the chips' words leave them. And
// contention for the safe card between a window's writes and the ending guard's switch-off.

#include "cards/sim/boards/keypadboard.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/boards/mixedboard.h"
#include "cards/sim/boards/photoboard.h"
#include "cards/sim/boards/relayboard.h"
#include "cards/safecard.h"
#include "cards/sim/simcard.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <thread>

using dio::sim::LoopbackCable;
using dio::sim::SimCard;

namespace {

enum class Plugged { PhotoOnCn2, MixedOnCn1, RelaysOnCn1, KeypadKey1Held, KeypadNoKey, Cable, CableWire3StuckAt0, CableWire5Open };

void plug(SimCard &card, Plugged plugged)
{
    switch (plugged) {
    case Plugged::PhotoOnCn2:
        card.plug(1, std::make_unique<dio::sim::PhotoBoard16>());
        return;
    case Plugged::MixedOnCn1:
        card.plug(0, std::make_unique<dio::sim::MixedBoard8>(dio::sim::MixedBoard8::Outputs::Relays));
        return;
    case Plugged::RelaysOnCn1:
        card.plug(0, std::make_unique<dio::sim::RelayBoard16>());
        return;
    case Plugged::KeypadKey1Held:
    case Plugged::KeypadNoKey: {
        auto keypad = std::make_unique<dio::sim::KeypadBoard>();
        if (plugged == Plugged::KeypadKey1Held)
            keypad->press(dio::sim::KeypadBoard::keyIndex("1"));
        card.plug(0, std::move(keypad));
        return;
    }
    case Plugged::Cable:
    case Plugged::CableWire3StuckAt0:
    case Plugged::CableWire5Open: {
        LoopbackCable *cable = dio::sim::plugLoopbackCable(card);
        if (plugged == Plugged::CableWire3StuckAt0)
            cable->setFault(3, LoopbackCable::Fault::StuckAt0);
        if (plugged == Plugged::CableWire5Open)
            cable->setFault(5, LoopbackCable::Fault::Open);
        return;
    }
    }
}

// A card that only keeps its latches, so cheap that a race on the safe card in front of it is
// run often enough to be caught.
class LatchCard final : public dio::Card {
public:
    bool open() override { return true; }
    bool configure(int, int) override { return true; }
    bool writePort(int port, int value) override
    {
        latches[std::size_t(port)] = value & 0xFF;
        return true;
    }
    bool readPort(int port, int &value) override
    {
        value = latches[std::size_t(port)];
        return true;
    }
    bool writeChannel(int channel, bool on) override
    {
        const int bit = 1 << (channel % 8);
        int &latch = latches[std::size_t(channel / 8)];
        latch = on ? latch | bit : latch & ~bit;
        return true;
    }
    bool readChannel(int channel, bool &on) override
    {
        on = (latches[std::size_t(channel / 8)] >> (channel % 8)) & 1;
        return true;
    }
    bool openAsIs() override { return true; }
    bool readDirections(int, int &word) override
    {
        word = dio::AllOutputsWord;
        return true;
    }
    bool readLines(int, std::uint32_t &levels) override
    {
        levels = 0;
        return true;
    }

    std::array<int, dio::PortCount> latches{};
};

// One round of the race: a card and a new safe card in front of it, which has noted no port yet.
struct Round {
    LatchCard card;
    dio::SafeCard safe{card};
};

// The ending guard's side of the race, on a thread of its own: it switches each round's safe card
// off as soon as that round's writes begin, a little later in each of a few rounds in turn, so
// that it meets the writes at every point of theirs.
class RacingGuard {
public:
    explicit RacingGuard(std::span<Round> rounds)
        : m_rounds(rounds), m_thread([this] { run(); })
    {
    }
    // Waits for the guard to have switched every round off.
    ~RacingGuard() { m_thread.join(); }
    RacingGuard(const RacingGuard &) = delete;
    RacingGuard &operator=(const RacingGuard &) = delete;

    // The writes of round `index` begin.
    void begin(std::size_t index)
    {
        m_begun.store(index + 1, std::memory_order_release);
        m_begun.notify_one();
    }

private:
    void run()
    {
        for (std::size_t index = 0; index < m_rounds.size(); ++index) {
            awaitBegun(index + 1);
            for (std::size_t delay = 0; delay < index % 64; ++delay)
                std::atomic_signal_fence(std::memory_order_seq_cst); // kept by the compiler: a wait
            m_rounds[index].safe.switchOffAndHold(std::chrono::seconds(10));
        }
    }

    // A short spin first: the writes mostly begin within it, and a sleep and a wake-up for each
    // round would take most of the test's time and leave no race.
    void awaitBegun(std::size_t count)
    {
        for (int spin = 0;; ++spin) {
            const std::size_t begun = m_begun.load(std::memory_order_acquire);
            if (begun >= count)
                return;
            if (spin >= 1000)
                m_begun.wait(begun, std::memory_order_acquire);
        }
    }

    std::span<Round> m_rounds;
    std::atomic<std::size_t> m_begun = 0;
    std::thread m_thread;
};

} // namespace

class TestContention : public QObject {
    Q_OBJECT

private slots:
    void linesDrivenByChipAndBoard_data();
    void linesDrivenByChipAndBoard();
    void switchOffMissesNoPortWrittenMeanwhile_data();
    void switchOffMissesNoPortWrittenMeanwhile();
};

void TestContention::linesDrivenByChipAndBoard_data()
{
    QTest::addColumn<int>("plugged");
    QTest::addColumn<int>("cn1Word");
    QTest::addColumn<int>("cn2Word");
    QTest::addColumn<quint32>("cn1Contended");
    QTest::addColumn<quint32>("cn2Contended");

    const auto row = [](const char *name, Plugged plugged, int cn1, int cn2, quint32 cn1Contended, quint32 cn2Contended) {
        QTest::newRow(name) << int(plugged) << cn1 << cn2 << cn1Contended << cn2Contended;
    };
    // A photo board drives its 16 lines whether its inputs are on or off.
    row("photo on CN2, every port an output", Plugged::PhotoOnCn2, 0x99, 0x80, 0, 0x00FFFF);
    row("photo on CN2, port B an output", Plugged::PhotoOnCn2, 0x80, 0x99, 0, 0x00FF00);
    row("photo on CN2, every port an input", Plugged::PhotoOnCn2, 0x80, 0x9B, 0, 0);
    row("mixed on CN1, every port an output", Plugged::MixedOnCn1, 0x80, 0x80, 0x0000FF, 0);
    row("mixed on CN1, its panel's word", Plugged::MixedOnCn1, 0x90, 0x80, 0, 0);
    row("relays on CN1, every port an output", Plugged::RelaysOnCn1, 0x80, 0x80, 0, 0);
    // A held key joins its row (PA4 for "1") to its column: driven by the chip, it drives the row.
    row("keypad, a key held, every port an output", Plugged::KeypadKey1Held, 0x80, 0x80, 0x000010, 0);
    row("keypad, a key held, its panel's word", Plugged::KeypadKey1Held, 0x99, 0x80, 0, 0);
    row("keypad, a key held, its column an input", Plugged::KeypadKey1Held, 0x82, 0x80, 0, 0);
    row("keypad, no key held, every port an output", Plugged::KeypadNoKey, 0x80, 0x80, 0, 0);
    // The cable drives each end from the other end's chip.
    row("cable, both ends outputs", Plugged::Cable, 0x80, 0x80, 0xFFFFFF, 0xFFFFFF);
    row("cable, CN2 inputs", Plugged::Cable, 0x80, 0x9B, 0, 0);
    row("cable, CN1 PA and CN2 PB outputs", Plugged::Cable, 0x8B, 0x99, 0, 0);
    row("cable, a wire stuck at 0", Plugged::CableWire3StuckAt0, 0x80, 0x9B, 0x000008, 0);
    row("cable, a wire cut", Plugged::CableWire5Open, 0x80, 0x80, 0xFFFFDF, 0xFFFFDF);
}

void TestContention::linesDrivenByChipAndBoard()
{
    QFETCH(int, plugged);
    QFETCH(int, cn1Word);
    QFETCH(int, cn2Word);
    QFETCH(quint32, cn1Contended);
    QFETCH(quint32, cn2Contended);

    SimCard card;
    plug(card, Plugged(plugged));
    QVERIFY(card.configure(0, cn1Word));
    QVERIFY(card.configure(1, cn2Word));
    QCOMPARE(card.contendedLines(0), cn1Contended);
    QCOMPARE(card.contendedLines(1), cn2Contended);
}

void TestContention::switchOffMissesNoPortWrittenMeanwhile_data()
{
    QTest::addColumn<bool>("channels");
    QTest::newRow("ports written") << false;
    QTest::newRow("lines switched on") << true;
}

// A window writes its first values while the ending guard switches off: whichever comes first,
// no port is left on. Each round has a new safe card, on which each port's first write is noted.
void TestContention::switchOffMissesNoPortWrittenMeanwhile()
{
    QFETCH(bool, channels);
    constexpr std::size_t Batches = 250;
    constexpr std::size_t RoundsABatch = 4000;

    int portsLeftOn = 0;
    for (std::size_t batch = 0; batch < Batches; ++batch) {
        const auto rounds = std::make_unique<Round[]>(RoundsABatch);
        {
            RacingGuard guard({rounds.get(), RoundsABatch});
            for (std::size_t index = 0; index < RoundsABatch; ++index) {
                guard.begin(index);
                for (int port = 0; port < dio::PortCount; ++port) {
                    if (channels)
                        rounds[index].safe.writeChannel(8 * port + 7, true);
                    else
                        rounds[index].safe.writePort(port, 0xFF);
                }
            }
        }
        for (std::size_t index = 0; index < RoundsABatch; ++index) {
            const auto &latches = rounds[index].card.latches;
            portsLeftOn += int(std::count_if(latches.begin(), latches.end(), [](int latch) { return latch != 0; }));
        }
    }
    QCOMPARE(portsLeftOn, 0);
}

QTEST_MAIN(TestContention)
#include "tst_contention.moc"
