#pragma once

// The Intel 8255A programmable peripheral interface, as the card's chips are driven in mode 0:
// its ports, lines and direction groups, and the bits of its mode-set word.
//
//   a chip's 24 lines     0-7        8-15       16-19            20-23
//                         PA0-PA7    PB0-PB7    PC0-PC3          PC4-PC7
//   direction groups      port A     port B     port C lower     port C upper
//
// The card numbers ports and lines across its chips: chip d has ports 3d to 3d + 2 and
// channels 24d to 24d + 23, so that channel = 8 * port + bit.

#include <array>
#include <cstdint>

namespace dio {

inline constexpr int BitsPerPort = 8;
inline constexpr int PortsPerChip = 3; // A, B and C
inline constexpr int LinesPerChip = BitsPerPort * PortsPerChip;
inline constexpr int GroupsPerChip = 4;

inline constexpr std::uint32_t PortMask = (1u << BitsPerPort) - 1;
inline constexpr std::uint32_t ChipMask = (1u << LinesPerChip) - 1;

// Port C, the third port, is split in halves, PC0-PC3 and PC4-PC7, each a direction group of its own.
inline constexpr int PortC = 2;
inline constexpr int HalfPortWidth = BitsPerPort / 2;
inline constexpr int PortCLowerFirst = PortC * BitsPerPort;
inline constexpr int PortCUpperFirst = PortCLowerFirst + HalfPortWidth;

// The bits of the 8255's mode-set word (datasheet, "Mode Definition Format").
namespace controlword {
inline constexpr std::uint8_t ModeSet = 0x80;
inline constexpr std::uint8_t GroupAMode = 0x60; // 00 = mode 0
inline constexpr std::uint8_t PortAInput = 0x10;
inline constexpr std::uint8_t PortCUpperInput = 0x08;
inline constexpr std::uint8_t GroupBMode = 0x04; // 0 = mode 0
inline constexpr std::uint8_t PortBInput = 0x02;
inline constexpr std::uint8_t PortCLowerInput = 0x01;
} // namespace controlword

// Both groups in mode 0, every port an output.
inline constexpr std::uint8_t AllOutputsWord = controlword::ModeSet;
// Both groups in mode 0, every port an input: the chip's state after reset.
inline constexpr std::uint8_t AllInputsWord = controlword::ModeSet | controlword::PortAInput | controlword::PortBInput
                                              | controlword::PortCUpperInput | controlword::PortCLowerInput;

// One of a chip's direction groups: lines that the mode-set word makes inputs or outputs together.
struct DirectionGroup {
    int first; // the group's first line, 0-23
    int width; // a port's 8 lines, or a half's 4
    std::uint8_t inputBit;

    constexpr std::uint32_t lines() const { return ((1u << width) - 1) << first; }
};

// The four groups in the order of their lines: port A, port B, port C lower, port C upper.
inline constexpr std::array<DirectionGroup, GroupsPerChip> DirectionGroups{{
    {0, BitsPerPort, controlword::PortAInput},
    {BitsPerPort, BitsPerPort, controlword::PortBInput},
    {PortCLowerFirst, HalfPortWidth, controlword::PortCLowerInput},
    {PortCUpperFirst, HalfPortWidth, controlword::PortCUpperInput},
}};

constexpr bool isMode0Word(int word)
{
    using namespace controlword;
    return word >= 0 && word <= 0xFF && (word & ModeSet) && !(word & (GroupAMode | GroupBMode));
}

// The lines 0-23 of a chip that a mode-0 word makes outputs.
constexpr std::uint32_t outputLines(std::uint8_t word)
{
    std::uint32_t lines = 0;
    for (const DirectionGroup &group : DirectionGroups) {
        if (!(word & group.inputBit))
            lines |= group.lines();
    }
    return lines;
}

// "A", "B" or "C": the letter of a chip's port 0, 1 or 2.
constexpr char portLetter(int portOfChip) { return char('A' + portOfChip); }
// A port's first line on its chip: 0, 8 or 16.
constexpr int firstLineOfPort(int portOfChip) { return BitsPerPort * portOfChip; }
// A port's 8 bits among a chip's 24 lines.
constexpr unsigned portBits(std::uint32_t lines, int portOfChip)
{
    return (lines >> firstLineOfPort(portOfChip)) & PortMask;
}

// Between the card's numbering and a chip's.
constexpr int chipOfPort(int port) { return port / PortsPerChip; }
constexpr int portInChip(int port) { return port % PortsPerChip; }
constexpr int portOf(int chip, int portOfChip) { return PortsPerChip * chip + portOfChip; }
constexpr int chipOfChannel(int channel) { return channel / LinesPerChip; }
constexpr int lineInChip(int channel) { return channel % LinesPerChip; }
constexpr int channelOf(int chip, int line) { return LinesPerChip * chip + line; }
constexpr int portOfChannel(int channel) { return channel / BitsPerPort; }
constexpr int bitOfChannel(int channel) { return channel % BitsPerPort; }

} // namespace dio
