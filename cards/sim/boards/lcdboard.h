#pragma once

// The LCD module: a 16 x 2 character display with an HD44780 on an 8-bit bus.
//
//   data DB0-DB7 = PA0-PA7, RS = PC5, E = PC6, R/W = PC7 of its connector
//
// The controller takes the byte on the bus when E falls while R/W is low. A line that the
// chip leaves as an input drives nothing and counts as low.

#include "cards/sim/board.h"
#include "cards/sim/boards/hd44780.h"

namespace dio::sim {

class LcdBoard final : public Board {
public:
    static constexpr int Lines = 2;
    static constexpr int Columns = 16;

    static constexpr std::uint32_t DataLines = PortALines;
    static constexpr std::uint32_t RsLine = 1u << 21;  // PC5
    static constexpr std::uint32_t ELine = 1u << 22;   // PC6
    static constexpr std::uint32_t RwLine = 1u << 23;  // PC7

    std::string name() const override { return "16 x 2 LCD module"; }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;

    const Hd44780 &controller() const { return m_controller; }

private:
    Hd44780 m_controller;
    bool m_enableHigh = false;
};

} // namespace dio::sim
