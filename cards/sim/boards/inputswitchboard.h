#pragma once

// A board with inputs that the user switches on the bench: IN1 drives line 0 of the
// connector, IN2 line 1, and so on. An input switched on (current through its opto-coupler's
// LED) drives its line high; switched off, it pulls the line low: the coupler's output stage
// drives its line either way.

#include "cards/sim/board.h"

namespace dio::sim {

class InputSwitchBoard : public Board {
public:
    int inputCount() const { return m_inputCount; }

    // Input IN`number` (1 to inputCount()); other numbers are ignored.
    void setInput(int number, bool on);
    bool isInputOn(int number) const;
    // IN1 in bit 0, which is also the line it drives.
    std::uint32_t inputs() const { return m_inputs; }

    std::uint32_t drivenLines() const override { return m_inputs; }
    std::uint32_t driveMask() const override { return (1u << m_inputCount) - 1; }

protected:
    explicit InputSwitchBoard(int inputCount) : m_inputCount(inputCount) {}

private:
    bool isInput(int number) const { return number >= 1 && number <= m_inputCount; }

    int m_inputCount;
    std::uint32_t m_inputs = 0;
};

} // namespace dio::sim
