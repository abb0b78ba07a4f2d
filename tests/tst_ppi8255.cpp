// The 8255 model against the datasheet's mode-0 control words, and the chip's layout as the card
// numbers it: which port, bit and direction group each channel is.

#include "cards/i8255.h"
#include "cards/sim/ppi8255.h"

#include <QtTest>

using dio::sim::Ppi8255;

class TestPpi8255 : public QObject {
    Q_OBJECT

private slots:
    void modeSetWordSetsDirections_data();
    void modeSetWordSetsDirections();
    void modeSetClearsLatches();
    void refusedControlWords_data();
    void refusedControlWords();
    void readsLatchOfOutputsAndLinesOfInputs();
    void resetMakesEveryPortAnInput();
    void channelsLieWhereTheDatasheetPutsThem_data();
    void channelsLieWhereTheDatasheetPutsThem();
};

void TestPpi8255::modeSetWordSetsDirections_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<quint32>("outputMask"); // lines 0-23: PA, PB, PC

    QTest::newRow("0x80 all outputs") << 0x80 << quint32(0xFFFFFF);
    QTest::newRow("0x9B all inputs") << 0x9B << quint32(0x000000);
    QTest::newRow("0x90 A in") << 0x90 << quint32(0xFFFF00);
    QTest::newRow("0x88 C upper in") << 0x88 << quint32(0x0FFFFF);
    QTest::newRow("0x82 B in") << 0x82 << quint32(0xFF00FF);
    QTest::newRow("0x81 C lower in") << 0x81 << quint32(0xF0FFFF);
    QTest::newRow("0x99 A, C in") << 0x99 << quint32(0x00FF00);
    QTest::newRow("0x89 C in") << 0x89 << quint32(0x00FFFF);
}

void TestPpi8255::modeSetWordSetsDirections()
{
    QFETCH(int, word);
    QFETCH(quint32, outputMask);
    Ppi8255 chip;
    QVERIFY(chip.write(Ppi8255::Control, std::uint8_t(word)));
    QCOMPARE(chip.outputMask(), outputMask);
    QCOMPARE(int(chip.read(Ppi8255::Control)), word);
}

void TestPpi8255::modeSetClearsLatches()
{
    Ppi8255 chip;
    chip.write(Ppi8255::Control, 0x80);
    chip.write(Ppi8255::PortA, 0x12);
    chip.write(Ppi8255::PortB, 0x34);
    chip.write(Ppi8255::PortC, 0x56);
    QCOMPARE(chip.lineLevels(), quint32(0x563412));

    QVERIFY(chip.write(Ppi8255::Control, 0x80));
    QCOMPARE(chip.state().latch, (std::array<std::uint8_t, 3>{0, 0, 0}));
    QCOMPARE(chip.lineLevels(), quint32(0));
}

void TestPpi8255::refusedControlWords_data()
{
    QTest::addColumn<int>("word");
    QTest::newRow("bit set/reset") << 0x0F;
    QTest::newRow("group A mode 1") << 0xA0;
    QTest::newRow("group A mode 2") << 0xC0;
    QTest::newRow("group B mode 1") << 0x84;
}

void TestPpi8255::refusedControlWords()
{
    QFETCH(int, word);
    Ppi8255 chip;
    chip.write(Ppi8255::Control, 0x80);
    chip.write(Ppi8255::PortA, 0xAA);
    const Ppi8255::State before = chip.state();
    QVERIFY(!chip.write(Ppi8255::Control, std::uint8_t(word)));
    QVERIFY(chip.state() == before);
}

void TestPpi8255::readsLatchOfOutputsAndLinesOfInputs()
{
    Ppi8255 chip;
    chip.write(Ppi8255::Control, 0x88); // C upper in, the rest out
    chip.write(Ppi8255::PortA, 0x5A);
    chip.write(Ppi8255::PortC, 0xFF);   // latch, but only the lower half drives
    chip.setInputLines(0xA0'0000 | 0x00'FF00);
    QCOMPARE(int(chip.read(Ppi8255::PortA)), 0x5A);
    QCOMPARE(int(chip.read(Ppi8255::PortB)), 0x00); // an output delivers its latch, not the outside
    QCOMPARE(int(chip.read(Ppi8255::PortC)), 0xAF);

    chip.write(Ppi8255::Control, 0x90); // port A becomes an input: the latch no longer shows
    chip.write(Ppi8255::PortA, 0xFF);
    chip.setInputLines(0x0000'3C);
    QCOMPARE(int(chip.read(Ppi8255::PortA)), 0x3C);
}

void TestPpi8255::resetMakesEveryPortAnInput()
{
    Ppi8255 chip;
    chip.write(Ppi8255::Control, 0x80);
    chip.write(Ppi8255::PortB, 0xFF);
    chip.reset();
    QCOMPARE(int(chip.state().control), 0x9B);
    QCOMPARE(chip.outputMask(), quint32(0));
    QCOMPARE(chip.state().latch, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

void TestPpi8255::channelsLieWhereTheDatasheetPutsThem_data()
{
    using namespace dio::controlword;
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("port");
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("line"); // on its chip, 0-23
    QTest::addColumn<int>("inputBit"); // of its direction group in the mode-set word

    QTest::newRow("CN1 PA0") << 0 << 0 << 0 << 'A' << 0 << 0 << int(PortAInput);
    QTest::newRow("CN1 PA7") << 7 << 0 << 0 << 'A' << 7 << 7 << int(PortAInput);
    QTest::newRow("CN1 PB0") << 8 << 0 << 1 << 'B' << 0 << 8 << int(PortBInput);
    QTest::newRow("CN1 PC3, lower half") << 19 << 0 << 2 << 'C' << 3 << 19 << int(PortCLowerInput);
    QTest::newRow("CN1 PC4, upper half") << 20 << 0 << 2 << 'C' << 4 << 20 << int(PortCUpperInput);
    QTest::newRow("CN1 PC7") << 23 << 0 << 2 << 'C' << 7 << 23 << int(PortCUpperInput);
    QTest::newRow("CN2 PA0") << 24 << 1 << 3 << 'A' << 0 << 0 << int(PortAInput);
    QTest::newRow("CN2 PB5") << 37 << 1 << 4 << 'B' << 5 << 13 << int(PortBInput);
    QTest::newRow("CN2 PC0") << 40 << 1 << 5 << 'C' << 0 << 16 << int(PortCLowerInput);
    QTest::newRow("CN2 PC7") << 47 << 1 << 5 << 'C' << 7 << 23 << int(PortCUpperInput);
}

void TestPpi8255::channelsLieWhereTheDatasheetPutsThem()
{
    QFETCH(int, channel);
    QFETCH(int, chip);
    QFETCH(int, port);
    QFETCH(char, letter);
    QFETCH(int, bit);
    QFETCH(int, line);
    QFETCH(int, inputBit);

    QCOMPARE(dio::chipOfChannel(channel), chip);
    QCOMPARE(dio::lineInChip(channel), line);
    QCOMPARE(dio::channelOf(chip, line), channel);
    QCOMPARE(dio::portOfChannel(channel), port);
    QCOMPARE(dio::bitOfChannel(channel), bit);
    QCOMPARE(dio::chipOfPort(port), chip);
    QCOMPARE(dio::portOf(chip, dio::portInChip(port)), port);
    QCOMPARE(dio::portLetter(dio::portInChip(port)), letter);
    QCOMPARE(dio::firstLineOfPort(dio::portInChip(port)) + bit, line);

    // The line is in its own group and no other, and a word that makes only that group an
    // output drives it.
    const std::uint32_t lineBit = 1u << line;
    for (const dio::DirectionGroup &group : dio::DirectionGroups)
        QCOMPARE(bool(group.lines() & lineBit), group.inputBit == inputBit);
    QCOMPARE(dio::outputLines(std::uint8_t(dio::AllInputsWord & ~inputBit)) & lineBit, lineBit);
    QCOMPARE(dio::outputLines(dio::AllInputsWord) & lineBit, 0u);
}

QTEST_APPLESS_MAIN(TestPpi8255)
#include "tst_ppi8255.moc"
