#pragma once

// The 16 photo-isolator input board: inputs IN1-IN8 drive PA0-PA7 and IN9-IN16 drive PB0-PB7
// of its connector. An input switched on (current through its opto-coupler's LED) drives its
// line high; an input switched off leaves the line low. Port C is not wired.

#include "board.h"

namespace dio::sim {

class PhotoBoard16 final : public Board {
public:
    static constexpr int InputCount = 16;

    std::string name() const override { return "16 photo-isolator input"; }
    void takeLines(std::uint32_t, std::uint32_t, Nanoseconds) override {}
    std::uint32_t drivenLines() const override { return m_inputs; }

    // Input IN`number` (1-16), as the user switches it on the bench; other numbers are ignored.
    void setInput(int number, bool on);
    bool isOn(int number) const;
    // IN1 in bit 0 to IN16 in bit 15, which is also the order of the lines they drive.
    std::uint16_t inputs() const { return m_inputs; }

private:
    std::uint16_t m_inputs = 0;
};

} // namespace dio::sim
