/*
 * Keeps the coil states as one 16-bit mask and reports a change only when that mask differs.
 */
#include "cards/sim/boards/relayboard.h"

namespace dio::sim {

void RelayBoard16::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds)
{
    const auto energised = std::uint16_t(outputs & levels & (PortALines | PortBLines));
    if (energised == m_energised)
        return;
    m_energised = energised;
    markChanged();
}

} // namespace dio::sim
