// Contention on the simulated card: the lines that a connector's 8255 and the board plugged into
// it both drive, for every kind of board that drives lines, as the chips' words leave them.

#include "keypadboard.h"
#include "loopbackcable.h"
#include "mixedboard.h"
#include "photoboard.h"
#include "relayboard.h"
#include "simcard.h"

#include <QtTest>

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

} // namespace

class TestContention : public QObject {
    Q_OBJECT

private slots:
    void linesDrivenByChipAndBoard_data();
    void linesDrivenByChipAndBoard();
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

QTEST_MAIN(TestContention)
#include "tst_contention.moc"
