#include "cards/lines/cardlines.h"

#include <bit>

namespace dio::lines {
namespace {

// The lines of the groups whose input bits are set in `groups`.
std::uint32_t linesOfGroups(std::uint8_t groups)
{
    return outputLines(AllOutputsWord) & ~outputLines(std::uint8_t(AllOutputsWord | groups));
}

std::string directionsOf(int device)
{
    return "the directions of " + connectorName(device);
}

std::string readOf(int device)
{
    return "a read of " + connectorName(device) + "'s lines";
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

Outcome CardLines::writeBack(int device, std::uint32_t latches)
{
    for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
        const int port = portOf(device, portOfChip);
        const unsigned value = portBits(latches, portOfChip);
        if (value != 0 && !m_card.writePort(port, int(value)))
            return cardFailed("the value of " + nameOf(LineSpan::port(port)) +
                              " written back after its chip's directions changed");
    }
    return {};
}

CardLines::ChipChanges &CardLines::changesOf(int device, const ChipLines &now)
{
    std::optional<ChipChanges> &changes = m_changes[std::size_t(device)];
    if (!changes)
        changes = ChipChanges{.found = now};
    return *changes;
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
        return cardFailed(readOf(group.device));
    const int word = withDirection(now.word, group, direction);
    if (word == now.word)
        return {};
    if (!m_card.configure(group.device, word))
        return cardFailed(directionsOf(group.device));
    ChipChanges &changes = changesOf(group.device, now);
    changes.turned |= group.inputBit();
    if (direction == Direction::Output)
        changes.madeOutputs |= group.inputBit();
    else
        changes.madeOutputs &= std::uint8_t(~group.inputBit());
    return writeBack(group.device, now.levels & now.outputs() & outputLines(std::uint8_t(word)) & ~group.mask());
}

Outcome CardLines::set(LineSpan span, unsigned value)
{
    if (value > span.maxValue())
        return {Outcome::DoesNotFit,
                hexValue(value) + " does not fit " + nameOf(span)
                    + (span.isLine() ? ", a line: 0 or 1" : ": 0x0 to " + hexValue(span.maxValue())),
                std::nullopt};
    ChipLines now;
    if (!read(span.device, now))
        return cardFailed(readOf(span.device));
    if (const std::optional<Group> group = inputGroupOf(span, now.outputs()))
        return {Outcome::NotAnOutput, nameOf(span) + (span.isLine() ? " is an input" : " holds inputs"), group};
    const int portOfChip = span.first / BitsPerPort;
    const int shift = span.first % BitsPerPort;
    const unsigned latch = portBits(now.levels & now.outputs(), portOfChip);
    const unsigned written = (latch & ~(span.maxValue() << shift)) | (value << shift);
    if (!m_card.writePort(portOf(span.device, portOfChip), int(written)))
        return cardFailed("a write to " + nameOf(span));
    changesOf(span.device, now).written |= span.mask();
    return {};
}

Outcome CardLines::toggle(int device, std::uint32_t lines)
{
    ChipLines now;
    if (!read(device, now))
        return cardFailed(readOf(device));
    if (const std::uint32_t inputs = lines & ~now.outputs()) {
        const Group group = Group::containing(device, std::countr_zero(inputs));
        return {Outcome::NotAnOutput, nameOf(group) + " holds inputs", group};
    }
    const std::uint32_t flipped = (now.levels & now.outputs()) ^ lines;
    for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
        const int port = portOf(device, portOfChip);
        const std::uint32_t portLines = lines & LineSpan::port(port).mask();
        if (portLines == 0)
            continue;
        if (!m_card.writePort(port, int(portBits(flipped, portOfChip))))
            return cardFailed("a write to " + nameOf(LineSpan::port(port)));
        changesOf(device, now).written |= portLines;
    }
    return {};
}

Outcome CardLines::putBack(int device, std::uint8_t groups, int word, std::uint32_t lines, std::uint32_t latches)
{
    ChipLines now;
    if (!read(device, now))
        return cardFailed(readOf(device));
    const int wanted = (now.word & ~groups) | (word & groups);
    const std::uint32_t values = (now.levels & now.outputs() & ~lines) | (latches & lines);
    if (wanted != now.word) {
        if (!m_card.configure(device, wanted))
            return cardFailed(directionsOf(device));
        return writeBack(device, values & outputLines(std::uint8_t(wanted)));
    }
    for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
        const int port = portOf(device, portOfChip);
        if (portBits(lines & now.outputs(), portOfChip) != 0
            && !m_card.writePort(port, int(portBits(values & now.outputs(), portOfChip))))
            return cardFailed("a write to " + nameOf(LineSpan::port(port)));
    }
    return {};
}

template <typename PutBack>
Outcome CardLines::putBackEveryChip(PutBack putChipBack)
{
    Outcome first;
    for (int device = 0; device < DeviceCount; ++device) {
        std::optional<ChipChanges> &changes = m_changes[std::size_t(device)];
        if (!changes)
            continue;
        const Outcome outcome = putChipBack(device, *changes);
        if (first.done())
            first = outcome;
        if (outcome.done())
            changes.reset();
    }
    return first;
}

Outcome CardLines::release()
{
    return putBackEveryChip([this](int device, const ChipChanges &changes) {
        if (!changes.written && !changes.madeOutputs)
            return Outcome{};
        return putBack(device, changes.madeOutputs, AllInputsWord, changes.written, 0);
    });
}

// A change of direction cleared every output of the chip: each is put back, not only those
// written here.
Outcome CardLines::restore()
{
    return putBackEveryChip([this](int device, const ChipChanges &changes) {
        const ChipLines &found = changes.found;
        const std::uint32_t cleared = changes.turned ? found.outputs() | linesOfGroups(changes.turned) : 0;
        return putBack(device, changes.turned, found.word, changes.written | cleared, found.levels & found.outputs());
    });
}

bool CardLines::hasDriven() const
{
    for (const std::optional<ChipChanges> &changes : m_changes) {
        if (changes && (changes->written || changes->madeOutputs))
            return true;
    }
    return false;
}

} // namespace dio::lines
