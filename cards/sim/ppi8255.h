#pragma once

// One Intel 8255A programmable peripheral interface in mode 0 (basic input/output).
//
//            +----------+
//   PA0-PA7 -|  port A  |   group A: port A and port C upper (PC4-PC7)
//   PB0-PB7 -|  port B  |   group B: port B and port C lower (PC0-PC3)
//   PC0-PC7 -|  port C  |
//            +----------+
//   registers: 0 = port A, 1 = port B, 2 = port C, 3 = control word
//
// Control word (mode-set, bit 7 = 1), datasheet "Mode Definition Format", its bits named in
// cards/i8255.h: bit 6-5 group A mode, bit 4 port A input, bit 3 port C upper input,
// bit 2 group B mode, bit 1 port B input, bit 0 port C lower input.
// Only mode 0 is modelled: words selecting mode 1 or 2, and port C bit set/reset words
// (bit 7 = 0), are refused, since the card only offers mode-0 direction words.
//
// Connector lines are numbered 0-23: PA0-PA7, PB0-PB7, PC0-PC7.

#include "cards/card.h"

#include <array>
#include <cstdint>

namespace dio::sim {

class Ppi8255 {
public:
    enum Register : int { PortA = 0, PortB = 1, PortC = 2, Control = 3 };

    static constexpr std::uint8_t ResetWord = AllInputsWord;

    struct State {
        std::uint8_t control = ResetWord;
        std::array<std::uint8_t, 3> latch{};
        std::uint32_t inputLines = 0; // levels the outside drives, lines 0-23
        bool operator==(const State &) const = default;
    };

    Ppi8255() = default;

    // The state after a RESET pulse: every port an input, latches cleared.
    void reset();

    // A mode-0 mode-set word on the control register sets the directions and clears every
    // output latch; any other control word is refused and changes nothing. A port write goes
    // into the latch; it reaches the lines only where the port is an output.
    bool write(Register reg, std::uint8_t byte);

    // A port read delivers the line levels of its input bits and the latch of its output bits.
    // The control register reads back the last mode-set word.
    std::uint8_t read(Register reg) const;

    void setInputLines(std::uint32_t levels);

    // Lines 0-23 that the chip drives, as a mask, and the levels seen on all 24 lines.
    std::uint32_t outputMask() const;
    std::uint32_t lineLevels() const;

    const State &state() const { return m_state; }

private:
    State m_state;
};

} // namespace dio::sim
