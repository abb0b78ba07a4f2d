/*
 * Stores the control word, the latches and the outside levels, and works out the line levels from
 * them at each call.
 */
#include "cards/sim/ppi8255.h"

namespace dio::sim {

void Ppi8255::reset()
{
    // The outside levels are kept, as a reset does not change what drives the lines.
    const std::uint32_t inputs = m_state.inputLines;
    m_state = State{};
    m_state.inputLines = inputs;
}

bool Ppi8255::write(Register reg, std::uint8_t byte)
{
    if (reg == Control) {
        if (!isMode0Word(byte))
            return false;
        m_state.control = byte;
        // Even a repeat of the current word takes every output line low.
        m_state.latch = {};
        return true;
    }
    m_state.latch[reg] = byte;
    return true;
}

std::uint8_t Ppi8255::read(Register reg) const
{
    if (reg == Control)
        return m_state.control;
    return std::uint8_t(portBits(lineLevels(), reg));
}

void Ppi8255::setInputLines(std::uint32_t levels)
{
    m_state.inputLines = levels & ChipMask;
}

std::uint32_t Ppi8255::outputMask() const
{
    return outputLines(m_state.control);
}

std::uint32_t Ppi8255::lineLevels() const
{
    const std::uint32_t latches = m_state.latch[PortA] | m_state.latch[PortB] << 8
                                  | std::uint32_t(m_state.latch[PortC]) << 16;
    const std::uint32_t outputs = outputMask();
    return (latches & outputs) | (m_state.inputLines & ~outputs & ChipMask);
}

} // namespace dio::sim
