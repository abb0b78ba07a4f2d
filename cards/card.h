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

#include "cards/i8255.h"

#include <cstdint>

namespace dio {

inline constexpr int DeviceCount = 2;                // the card's two 8255s
inline constexpr int PortsPerDevice = PortsPerChip; // a device is one chip
inline constexpr int PortCount = DeviceCount * PortsPerChip;
inline constexpr int ChannelCount = DeviceCount * LinesPerChip;

constexpr bool isValidPort(int port) { return port >= 0 && port < PortCount; }
constexpr bool isValidChannel(int channel) { return channel >= 0 && channel < ChannelCount; }
constexpr bool isValidDevice(int device) { return device >= 0 && device < DeviceCount; }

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
