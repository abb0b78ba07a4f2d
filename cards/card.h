#pragma once

// Card: the 48 digital lines of a card with two 8255s, as the digital I/O control drives them.
//
// Ports 0..5 of 8 bits; channel = 8 * port + bit. Device 0 is ports 0-2 (connector CN1),
// device 1 is ports 3-5 (CN2). Every card keeps the same contract:
//  - open() puts both 8255s in mode 0 with every port an output and every line low;
//  - configure() takes only mode-set words with both groups in mode 0; it sets the four
//    directions and clears every output latch of that chip;
//  - writePort() takes the low 8 bits of the value;
//  - a read delivers line levels for inputs and the latch for outputs; a failed read delivers 0;
//  - a bad device, port, channel or word returns false and changes nothing.
// Beyond the panels' calls, for the tools that show and set any line (the Lines window, the
// command line): openAsIs() reaches the card without changing a line, readDirections() tells a
// chip's directions as they are now, and readLines() reads a chip's 24 lines in one call.

#include <cstdint>

namespace dio {

inline constexpr int PortCount = 6;
inline constexpr int ChannelCount = 48;
inline constexpr int DeviceCount = 2;
inline constexpr int PortsPerDevice = 3;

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

constexpr bool isValidPort(int port) { return port >= 0 && port < PortCount; }
constexpr bool isValidChannel(int channel) { return channel >= 0 && channel < ChannelCount; }
constexpr bool isValidDevice(int device) { return device >= 0 && device < DeviceCount; }
constexpr bool isMode0Word(int word)
{
    using namespace controlword;
    return word >= 0 && word <= 0xFF && (word & ModeSet) && !(word & (GroupAMode | GroupBMode));
}

// The lines 0-23 of a chip (PA0-PA7, PB0-PB7, PC0-PC7) that a mode-0 word makes outputs.
constexpr std::uint32_t outputLines(std::uint8_t word)
{
    using namespace controlword;
    return ((word & PortAInput) ? 0u : 0x0000FFu) | ((word & PortBInput) ? 0u : 0x00FF00u)
           | ((word & PortCLowerInput) ? 0u : 0x0F0000u) | ((word & PortCUpperInput) ? 0u : 0xF00000u);
}

class Card {
public:
    virtual ~Card() = default;

    virtual bool open() = 0;
    virtual bool configure(int device, int word) = 0;
    virtual bool writePort(int port, int value) = 0;
    virtual bool readPort(int port, int &value) = 0;
    virtual bool writeChannel(int channel, bool on) = 0;
    virtual bool readChannel(int channel, bool &on) = 0;

    // Opens the card as it is: no direction and no line changes, so that what another program or
    // an earlier panel left on the lines can be read, and set by the caller as it chooses.
    virtual bool openAsIs() = 0;
    // The directions of a device's chip now, as the mode-0 word that sets them. A failure
    // delivers AllInputsWord, so that a caller takes no line for one it may drive.
    virtual bool readDirections(int device, int &word) = 0;
    // A device's 24 lines in one call: bit n is line n (PA0-PA7, PB0-PB7, PC0-PC7), an input's
    // level or an output's latch. A failure delivers 0.
    virtual bool readLines(int device, std::uint32_t &levels) = 0;

    // Writes 0 to each port whose bit is set in `ports` (bit p for port p): at the program's end.
    // A card may do it its own way for a program whose user-interface thread is stuck, which
    // SafeCard::switchOffAndHold() keeps from calling meanwhile: reporting nothing, since what
    // the report writes to may be what is stuck.
    virtual void switchOff(std::uint8_t ports)
    {
        for (int port = 0; port < PortCount; ++port) {
            if (ports & (1u << port))
                writePort(port, 0);
        }
    }
};

} // namespace dio
