/*
 * Picks the output byte out of port B and reports a change only when that byte differs.
 */
#include "cards/sim/boards/mixedboard.h"

namespace dio::sim {

namespace {

constexpr int PortBShift = 8;

} // namespace

std::string MixedBoard8::name() const
{
    return m_kind == Outputs::Relays ? "8 relay output / 8 photo input"
                                     : "8 photo input / 8 SSR output";
}

void MixedBoard8::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds)
{
    const auto on = std::uint8_t((outputs & levels & PortBLines) >> PortBShift);
    if (on == m_outputs)
        return;
    m_outputs = on;
    markChanged();
}

bool MixedBoard8::isOutputOn(int number) const
{
    return number >= 1 && number <= OutputCount && (m_outputs & (1u << (number - 1)));
}

} // namespace dio::sim
