#include "cards/sim/boards/inputswitchboard.h"

namespace dio::sim {

void InputSwitchBoard::setInput(int number, bool on)
{
    if (!isInput(number))
        return;
    const std::uint32_t bit = 1u << (number - 1);
    const std::uint32_t inputs = on ? m_inputs | bit : m_inputs & ~bit;
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    markChanged();
}

bool InputSwitchBoard::isInputOn(int number) const
{
    return isInput(number) && (m_inputs & (1u << (number - 1)));
}

} // namespace dio::sim
