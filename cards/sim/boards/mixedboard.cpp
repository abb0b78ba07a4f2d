#include "mixedboard.h"

namespace dio::sim {

namespace {

constexpr int PortBShift = 8;

bool isNumberIn(int number, int count)
{
    return number >= 1 && number <= count;
}

} // namespace

std::string MixedBoard8::name() const
{
    return m_kind == Outputs::Relays ? "8 relay output / 8 photo input"
                                     : "8 photo input / 8 SSR output";
}

void MixedBoard8::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds)
{
    const auto on = std::uint8_t((outputs & levels & PortBLines) >> PortBShift);
    if (on == m_state.outputs)
        return;
    m_state.outputs = on;
    markChanged();
}

void MixedBoard8::setInput(int number, bool on)
{
    if (!isNumberIn(number, InputCount))
        return;
    const auto bit = std::uint8_t(1u << (number - 1));
    const auto inputs = std::uint8_t(on ? m_state.inputs | bit : m_state.inputs & ~bit);
    if (inputs == m_state.inputs)
        return;
    m_state.inputs = inputs;
    markChanged();
}

bool MixedBoard8::isInputOn(int number) const
{
    return isNumberIn(number, InputCount) && (m_state.inputs & (1u << (number - 1)));
}

bool MixedBoard8::isOutputOn(int number) const
{
    return isNumberIn(number, OutputCount) && (m_state.outputs & (1u << (number - 1)));
}

} // namespace dio::sim
