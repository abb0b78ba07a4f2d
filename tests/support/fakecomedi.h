#pragma once

// FakeComedi: comedilib and the kernel's 8255 driver as ComediCard sees them through its seam.
// The device has a list of subdevices; a digital I/O subdevice of 24 channels or more drives an
// 8255 model the way the driver does:
//  - directions are set per block (channels 0-7, 8-15, 16-19, 20-23), and each change writes a
//    whole mode-set word to the chip, which clears the chip's latches but not the driver's own
//    copy of the outputs;
//  - a bitfield call updates that copy where the write mask is set, writes every port the mask
//    touches from the copy, then reads the three ports of the chip;
//  - comedi_dio_write and comedi_dio_read return 1 on success, as the real stack does;
//  - a bad subdevice or channel fails with comedi's texts.
// Every call is logged, as "dio_bitfield2(1,0xff,0x5a,8)". A call whose log line starts with
// `failing` fails with `failure` as its error text and changes nothing.
// plugLoopbackCable() joins the first two subdevices' lines through the simulated card's
// loopback cable, as the card check expects; `opened`, when set, is called at each open, so
// that a test can break the cable's wires for some checks only.

#include "cards/comedi/comedicalls.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/ppi8255.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class FakeComedi final : public dio::comedi::ComediCalls {
public:
    enum class Kind { AnalogInput, DigitalOutput, DigitalIO };

    struct Subdevice {
        Kind kind = Kind::DigitalIO;
        int channels = 24;
        dio::sim::Ppi8255 chip;
        std::uint32_t outputBlocks = 0; // the driver's io_bits: 1 = output
        std::uint32_t outputCopy = 0;   // the driver's copy of the outputs (s->state)
    };

    // Two 8255s, as on the card.
    FakeComedi()
        : FakeComedi({{Kind::DigitalIO, 24}, {Kind::DigitalIO, 24}})
    {
    }

    explicit FakeComedi(const std::vector<std::pair<Kind, int>> &layout)
    {
        for (const auto &[kind, channels] : layout) {
            Subdevice subdevice;
            subdevice.kind = kind;
            subdevice.channels = channels;
            subdevices.push_back(subdevice);
        }
    }

    std::vector<Subdevice> subdevices;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    QString openError;           // non-empty: comedi_open fails with this text
    QString failing;             // a call whose log line starts with this fails
    QString failure = QStringLiteral("Invalid channel");
    std::function<void(int opens)> opened; // opens counted from 1

    void plugLoopbackCable()
    {
        m_cable = std::make_unique<dio::sim::LoopbackCable>();
        m_cn2End = m_cable->makeCn2End();
    }

    dio::sim::LoopbackCable &loopbackCable() { return *m_cable; }

    bool open(const std::string &device) override
    {
        if (!called(QStringLiteral("open(%1)").arg(QString::fromStdString(device))))
            return false;
        if (!openError.isEmpty()) {
            fail(openError);
            return false;
        }
        m_open = true;
        if (opened)
            opened(++m_opens);
        return true;
    }

    void close() override
    {
        log->append(QStringLiteral("close()"));
        m_open = false;
    }

    int findDioSubdevice(unsigned start) override
    {
        if (!called(QStringLiteral("find_subdevice_by_type(dio,%1)").arg(start)))
            return -1;
        for (unsigned index = start; index < subdevices.size(); ++index) {
            if (subdevices[index].kind == Kind::DigitalIO)
                return int(index);
        }
        return fail(QStringLiteral("Invalid subdevice"));
    }

    int channelCount(unsigned subdevice) override
    {
        if (!called(QStringLiteral("get_n_channels(%1)").arg(subdevice)))
            return -1;
        if (subdevice >= subdevices.size())
            return fail(QStringLiteral("Invalid subdevice"));
        return subdevices[subdevice].channels;
    }

    int lock(unsigned subdevice) override
    {
        if (!called(QStringLiteral("lock(%1)").arg(subdevice)))
            return -1;
        if (!m_open || subdevice >= subdevices.size())
            return fail(QStringLiteral("Invalid argument"));
        return 0;
    }

    int dioConfig(unsigned subdevice, unsigned channel, Direction direction) override
    {
        const bool output = direction == Direction::Output;
        if (!called(QStringLiteral("dio_config(%1,%2,%3)").arg(subdevice).arg(channel)
                        .arg(output ? QStringLiteral("output") : QStringLiteral("input"))))
            return -1;
        Subdevice *chip = chipAt(subdevice, channel);
        if (!chip)
            return -1;
        const std::uint32_t block = blockOf(channel);
        chip->outputBlocks = output ? chip->outputBlocks | block : chip->outputBlocks & ~block;
        chip->chip.write(dio::sim::Ppi8255::Control, modeSetWord(chip->outputBlocks));
        carryThroughCable();
        return 0;
    }

    int dioGetConfig(unsigned subdevice, unsigned channel, Direction &direction) override
    {
        if (!called(QStringLiteral("dio_get_config(%1,%2)").arg(subdevice).arg(channel)))
            return -1;
        Subdevice *chip = chipAt(subdevice, channel);
        if (!chip)
            return -1;
        direction = (chip->outputBlocks & blockOf(channel)) ? Direction::Output : Direction::Input;
        return 0;
    }

    int dioBitfield2(unsigned subdevice, std::uint32_t writeMask, std::uint32_t &bits,
                     unsigned baseChannel) override
    {
        if (!called(QStringLiteral("dio_bitfield2(%1,0x%2,0x%3,%4)").arg(subdevice).arg(writeMask, 0, 16)
                        .arg(bits, 0, 16).arg(baseChannel)))
            return -1;
        Subdevice *chip = chipAt(subdevice, baseChannel);
        if (!chip)
            return -1;
        // The comedi core shifts mask and bits by the base channel for subdevices of 32
        // channels or fewer, and shifts the lines read back.
        bits = bitfield(*chip, (writeMask << baseChannel) & LineMask, bits << baseChannel) >> baseChannel;
        return 0;
    }

    int dioWrite(unsigned subdevice, unsigned channel, unsigned bit) override
    {
        if (!called(QStringLiteral("dio_write(%1,%2,%3)").arg(subdevice).arg(channel).arg(bit)))
            return -1;
        Subdevice *chip = chipAt(subdevice, channel);
        if (!chip)
            return -1;
        bitfield(*chip, 1u << channel, (bit ? 1u : 0u) << channel);
        return 1;
    }

    int dioRead(unsigned subdevice, unsigned channel, unsigned &bit) override
    {
        if (!called(QStringLiteral("dio_read(%1,%2)").arg(subdevice).arg(channel)))
            return -1;
        Subdevice *chip = chipAt(subdevice, channel);
        if (!chip)
            return -1;
        bit = (bitfield(*chip, 0, 0) >> channel) & 1;
        return 1;
    }

    std::string lastError() override { return m_lastError.toStdString(); }

    // Levels that the outside drives on a chip's 24 lines.
    void setInputLines(unsigned subdevice, std::uint32_t levels) { subdevices[subdevice].chip.setInputLines(levels); }

private:
    static constexpr std::uint32_t LineMask = 0xFFFFFF;

    bool called(const QString &call)
    {
        log->append(call);
        if (failing.isEmpty() || !call.startsWith(failing))
            return true;
        fail(failure);
        return false;
    }

    int fail(const QString &error)
    {
        m_lastError = error;
        return -1;
    }

    Subdevice *chipAt(unsigned subdevice, unsigned channel)
    {
        if (!m_open || subdevice >= subdevices.size() || subdevices[subdevice].kind != Kind::DigitalIO ||
            subdevices[subdevice].channels < 24) {
            fail(QStringLiteral("Invalid subdevice"));
            return nullptr;
        }
        if (channel >= unsigned(subdevices[subdevice].channels)) {
            fail(QStringLiteral("Invalid channel"));
            return nullptr;
        }
        return &subdevices[subdevice];
    }

    static std::uint32_t blockOf(unsigned channel)
    {
        if (channel < 8)
            return 0x0000FF;
        if (channel < 16)
            return 0x00FF00;
        if (channel < 20)
            return 0x0F0000;
        return 0xF00000;
    }

    static std::uint8_t modeSetWord(std::uint32_t outputBlocks)
    {
        using namespace dio::controlword;
        std::uint8_t word = ModeSet;
        if (!(outputBlocks & 0x0000FF))
            word |= PortAInput;
        if (!(outputBlocks & 0x00FF00))
            word |= PortBInput;
        if (!(outputBlocks & 0x0F0000))
            word |= PortCLowerInput;
        if (!(outputBlocks & 0xF00000))
            word |= PortCUpperInput;
        return word;
    }

    std::uint32_t bitfield(Subdevice &chip, std::uint32_t mask, std::uint32_t bits)
    {
        using dio::sim::Ppi8255;
        chip.outputCopy = (chip.outputCopy & ~mask) | (bits & mask);
        for (int port = 0; port < 3; ++port) {
            if (mask & (0xFFu << (8 * port)))
                chip.chip.write(Ppi8255::Register(port), std::uint8_t(chip.outputCopy >> (8 * port)));
        }
        carryThroughCable();
        return std::uint32_t(chip.chip.read(Ppi8255::PortA)) | std::uint32_t(chip.chip.read(Ppi8255::PortB)) << 8 |
               std::uint32_t(chip.chip.read(Ppi8255::PortC)) << 16;
    }

    // Each chip's inputs take the levels at its end of the cable.
    void carryThroughCable()
    {
        if (!m_cable)
            return;
        const std::array<dio::sim::Board *, 2> ends{m_cable.get(), m_cn2End.get()};
        for (int end = 0; end < 2; ++end)
            ends[end]->takeLines(subdevices[end].chip.outputMask(), subdevices[end].chip.lineLevels(), {});
        for (int end = 0; end < 2; ++end)
            subdevices[end].chip.setInputLines(ends[end]->drivenLines());
    }

    bool m_open = false;
    int m_opens = 0;
    QString m_lastError;
    std::unique_ptr<dio::sim::LoopbackCable> m_cable;
    std::unique_ptr<dio::sim::Board> m_cn2End;
};
