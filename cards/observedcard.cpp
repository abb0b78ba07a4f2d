#include "cards/observedcard.h"

namespace dio {

namespace {

std::uint32_t portLines(int port)
{
    return PortMask << firstLineOfPort(portInChip(port));
}

std::uint32_t channelLine(int channel)
{
    return 1u << lineInChip(channel);
}

} // namespace

void ObservedCard::note(int device, std::uint32_t outputs, std::uint32_t levels)
{
    m_observers.update(device, {outputs, levels}, monotonicNow());
}

void ObservedCard::noteWritten(int device, std::uint32_t mask, std::uint32_t levels)
{
    const ConnectorLines lines = m_observers.lines(device);
    const std::uint32_t driven = mask & lines.outputs;
    note(device, lines.outputs, (lines.levels & ~driven) | (levels & driven));
}

void ObservedCard::noteRead(int device, std::uint32_t mask, std::uint32_t levels)
{
    const ConnectorLines lines = m_observers.lines(device);
    note(device, lines.outputs, (lines.levels & ~mask) | (levels & mask));
}

bool ObservedCard::open()
{
    if (!m_card.open())
        return false;
    for (int device = 0; device < DeviceCount; ++device)
        note(device, ChipMask, 0);
    return true;
}

// A mode-set word clears the chip's output latches: its outputs go low.
bool ObservedCard::configure(int device, int word)
{
    if (!m_card.configure(device, word))
        return false;
    const std::uint32_t outputs = outputLines(std::uint8_t(word));
    note(device, outputs, m_observers.lines(device).levels & ~outputs);
    return true;
}

bool ObservedCard::writePort(int port, int value)
{
    if (!m_card.writePort(port, value))
        return false;
    const std::uint32_t value8 = std::uint32_t(value) & PortMask;
    noteWritten(chipOfPort(port), portLines(port), value8 << firstLineOfPort(portInChip(port)));
    return true;
}

bool ObservedCard::readPort(int port, int &value)
{
    if (!m_card.readPort(port, value))
        return false;
    noteRead(chipOfPort(port), portLines(port), (std::uint32_t(value) & PortMask) << firstLineOfPort(portInChip(port)));
    return true;
}

bool ObservedCard::writeChannel(int channel, bool on)
{
    if (!m_card.writeChannel(channel, on))
        return false;
    noteWritten(chipOfChannel(channel), channelLine(channel), on ? channelLine(channel) : 0);
    return true;
}

bool ObservedCard::readChannel(int channel, bool &on)
{
    if (!m_card.readChannel(channel, on))
        return false;
    noteRead(chipOfChannel(channel), channelLine(channel), on ? channelLine(channel) : 0);
    return true;
}

bool ObservedCard::readDirections(int device, int &word)
{
    if (!m_card.readDirections(device, word))
        return false;
    note(device, outputLines(std::uint8_t(word)), m_observers.lines(device).levels);
    return true;
}

bool ObservedCard::readLines(int device, std::uint32_t &levels)
{
    if (!m_card.readLines(device, levels))
        return false;
    noteRead(device, ChipMask, levels);
    return true;
}

} // namespace dio
