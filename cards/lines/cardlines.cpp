#include "cardlines.h"

#include <bit>
#include <cstdio>

namespace dio::lines {
namespace {

constexpr int PortWidth = 8;
constexpr std::uint32_t PortMask = 0xFF;

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string connectorName(int device)
{
    return "CN" + std::to_string(device + 1);
}

// The port's bits of a chip's 24 lines.
unsigned portBits(std::uint32_t lines, int portOfChip)
{
    return (lines >> (PortWidth * portOfChip)) & PortMask;
}

} // namespace

Outcome CardLines::cardFailed(const std::string &what)
{
    return {Outcome::CardFailed, "the card did not take " + what, std::nullopt};
}

bool CardLines::read(int device, ChipLines &lines)
{
    lines = {};
    return m_card.readDirections(device, lines.word) && m_card.readLines(device, lines.levels);
}

bool CardLines::get(LineSpan span, unsigned &value)
{
    std::uint32_t levels = 0;
    const bool ok = m_card.readLines(span.device, levels);
    value = (levels >> span.first) & span.maxValue();
    return ok;
}

Outcome CardLines::changeDirections(int device, int word, std::uint32_t latches, std::uint32_t keep)
{
    if (!m_card.configure(device, word))
        return cardFailed("the directions of " + connectorName(device));
    for (int port = 0; port < PortsPerDevice; ++port) {
        const unsigned value = portBits(latches & keep, port);
        if (value != 0 && !m_card.writePort(device * PortsPerDevice + port, int(value)))
            return cardFailed("the value of " + nameOf(LineSpan{device, PortWidth * port, PortWidth}) +
                              " written back after its chip's directions changed");
    }
    return {};
}

int withDirection(int word, Group group, Direction direction)
{
    return direction == Direction::Output ? word & ~group.inputBit() : word | group.inputBit();
}

std::optional<Group> inputGroupOf(LineSpan span, std::uint32_t outputs)
{
    const std::uint32_t inputs = span.mask() & ~outputs;
    if (!inputs)
        return std::nullopt;
    return Group::containing(span.device, std::countr_zero(inputs));
}

Outcome CardLines::setDirection(Group group, Direction direction)
{
    ChipLines now;
    if (!read(group.device, now))
        return cardFailed("a read of " + connectorName(group.device) + "'s lines");
    const int word = withDirection(now.word, group, direction);
    if (word == now.word)
        return {};
    const std::uint32_t keep = now.outputs() & outputLines(std::uint8_t(word)) & ~group.mask();
    const Outcome outcome = changeDirections(group.device, word, now.levels, keep);
    if (direction == Direction::Output)
        m_madeOutputs |= madeBit(group);
    else
        m_madeOutputs &= std::uint8_t(~madeBit(group));
    return outcome;
}

Outcome CardLines::set(LineSpan span, unsigned value)
{
    if (value > span.maxValue())
        return {Outcome::DoesNotFit,
                hex(value) + " does not fit " + nameOf(span) + (span.isLine() ? ", a line: 0 or 1" : ": 0x0 to " + hex(span.maxValue())),
                std::nullopt};
    ChipLines now;
    if (!read(span.device, now))
        return cardFailed("a read of " + connectorName(span.device) + "'s lines");
    if (const std::optional<Group> group = inputGroupOf(span, now.outputs()))
        return {Outcome::NotAnOutput, nameOf(span) + (span.isLine() ? " is an input" : " holds inputs"), group};
    const int port = span.device * PortsPerDevice + span.first / PortWidth;
    const int shift = span.first % PortWidth;
    const unsigned latch = portBits(now.levels & now.outputs(), span.first / PortWidth);
    const unsigned written = (latch & ~(span.maxValue() << shift)) | (value << shift);
    if (!m_card.writePort(port, int(written)))
        return cardFailed("a write to " + nameOf(span));
    m_written[span.device] |= span.mask();
    return {};
}

Outcome CardLines::releaseDevice(int device)
{
    ChipLines now;
    if (!read(device, now))
        return cardFailed("a read of " + connectorName(device) + "'s lines");
    int word = now.word;
    for (int which = Group::PortA; which <= Group::PortCUpper; ++which) {
        const Group group{device, Group::Which(which)};
        if (m_madeOutputs & madeBit(group))
            word |= group.inputBit();
    }
    const std::uint32_t written = m_written[device] & now.outputs();
    if (word != now.word)
        return changeDirections(device, word, now.levels, now.outputs() & outputLines(std::uint8_t(word)) & ~written);
    for (int port = 0; port < PortsPerDevice; ++port) {
        if (portBits(written, port) != 0
            && !m_card.writePort(device * PortsPerDevice + port, int(portBits(now.levels & now.outputs() & ~written, port))))
            return cardFailed("a write to " + nameOf(LineSpan{device, PortWidth * port, PortWidth}));
    }
    return {};
}

Outcome CardLines::release()
{
    Outcome first;
    for (int device = 0; device < DeviceCount; ++device) {
        if (!m_written[device] && !(m_madeOutputs & (0xFu << (4 * device))))
            continue;
        const Outcome outcome = releaseDevice(device);
        if (first.done())
            first = outcome;
        if (outcome.done()) {
            m_written[device] = 0;
            m_madeOutputs &= std::uint8_t(~(0xFu << (4 * device)));
        }
    }
    return first;
}

} // namespace dio::lines
