/*
 * Sets and tests single input bits by their 1-based number, reporting only real changes.
 */
#include "photoboard.h"

namespace dio::sim {

void PhotoBoard16::setInput(int number, bool on)
{
    if (number < 1 || number > InputCount)
        return;
    // IN9 gives 1 << 8 = 0x0100, the bit of PB0.
    const auto bit = std::uint16_t(1u << (number - 1));
    const auto inputs = std::uint16_t(on ? m_inputs | bit : m_inputs & ~bit);
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    markChanged();
}

bool PhotoBoard16::isOn(int number) const
{
    return number >= 1 && number <= InputCount && (m_inputs & (1u << (number - 1)));
}

} // namespace dio::sim
