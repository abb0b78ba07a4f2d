#include "cards/comedi/comedicard.h"

#include "base/printable.h"

#include <cstdint>

namespace dio::comedi {
namespace {

using Direction = ComediCalls::Direction;

// The subdevice's channel that a port starts at: the driver's channels are the chip's lines.
unsigned baseChannel(int port)
{
    return unsigned(firstLineOfPort(portInChip(port)));
}

} // namespace

ComediCard::ComediCard(std::string device, std::unique_ptr<ComediCalls> calls, Report report,
                       std::optional<Subdevices> chosen)
    : m_device(std::move(device)), m_calls(std::move(calls)), m_report(std::move(report)), m_chosen(chosen)
{
}

ComediCard::~ComediCard()
{
    detach();
}

void ComediCard::report(const std::string &reason)
{
    m_report(printable(m_device) + ": " + reason);
}

bool ComediCard::succeeded(int result, const char *action, int number)
{
    if (result >= 0) {
        m_failing = false;
        return true;
    }
    if (!m_failing)
        report(std::string(action) + " " + std::to_string(number) + " failed: " + m_calls->lastError());
    m_failing = true;
    return false;
}

void ComediCard::noteLevels(int device, std::uint32_t outputs, std::uint32_t levels)
{
    m_lineObservers.update(device, {outputs, levels}, monotonicNow());
}

void ComediCard::noteWritten(int device, std::uint32_t mask, std::uint32_t levels)
{
    const ConnectorLines lines = m_lineObservers.lines(device);
    const std::uint32_t written = mask & lines.outputs;
    noteLevels(device, lines.outputs, (lines.levels & ~written) | (levels & written));
}

void ComediCard::noteRead(int device, std::uint32_t mask, std::uint32_t levels)
{
    const ConnectorLines lines = m_lineObservers.lines(device);
    noteLevels(device, lines.outputs, (lines.levels & ~mask) | (levels & mask));
}

bool ComediCard::attach(bool reserving)
{
    if (!m_calls->open(m_device)) {
        report("cannot open: " + m_calls->lastError());
        return false;
    }
    const bool found = m_chosen ? takeChosenSubdevices(*m_chosen) : findSubdevices();
    if (!found || (reserving && !reserveSubdevices())) {
        m_calls->close();
        return false;
    }
    m_attached = true;
    return true;
}

bool ComediCard::findSubdevices()
{
    int found = 0;
    unsigned start = 0;
    while (found < DeviceCount) {
        const int subdevice = m_calls->findDioSubdevice(start);
        if (subdevice < 0)
            break;
        if (m_calls->channelCount(unsigned(subdevice)) >= LinesPerChip)
            m_subdevices[found++] = unsigned(subdevice);
        start = unsigned(subdevice) + 1;
    }
    if (found < DeviceCount)
        report("needs two digital I/O subdevices of 24 channels (one per 8255), found " + std::to_string(found));
    return found == DeviceCount;
}

// A chosen subdevice must be what an 8255 is to the driver: digital I/O of 24 channels.
bool ComediCard::takeChosenSubdevices(const Subdevices &chosen)
{
    for (const unsigned subdevice : chosen) {
        const std::string name = "subdevice " + std::to_string(subdevice);
        if (m_calls->findDioSubdevice(subdevice) != int(subdevice)) {
            report(name + " is not a digital I/O subdevice");
            return false;
        }
        if (const int channels = m_calls->channelCount(subdevice); channels != LinesPerChip) {
            report(name + " has " + std::to_string(channels) + " channels, not the 24 of an 8255");
            return false;
        }
    }
    m_subdevices = chosen;
    return true;
}

bool ComediCard::reserveSubdevices()
{
    for (const unsigned subdevice : m_subdevices) {
        if (m_calls->lock(subdevice) < 0) {
            report("cannot reserve subdevice " + std::to_string(subdevice) + " against other programs: " +
                   m_calls->lastError());
            return false;
        }
    }
    return true;
}

void ComediCard::detach()
{
    if (m_attached)
        m_calls->close();
    m_attached = false;
}

// On the chip a mode-set word clears every output latch. The driver keeps its own copy of the
// outputs and writes whole ports from it, so that copy is cleared too, or the next write to
// one line would bring back every line set before. Returns the first failing call's result.
int ComediCard::setDirections(int device, int word)
{
    const unsigned subdevice = m_subdevices[device];
    for (const DirectionGroup &group : DirectionGroups) {
        const Direction direction = (word & group.inputBit) ? Direction::Input : Direction::Output;
        if (const int result = m_calls->dioConfig(subdevice, unsigned(group.first), direction); result < 0)
            return result;
    }
    std::uint32_t low = 0;
    const int result = m_calls->dioBitfield2(subdevice, ChipMask, low, 0);
    if (result >= 0) {
        const std::uint32_t outputs = outputLines(std::uint8_t(word));
        noteLevels(device, outputs, m_lineObservers.lines(device).levels & ~outputs);
    }
    return result;
}

bool ComediCard::open()
{
    m_failing = false;
    // Anew each time: a card that was taken away and given back meanwhile has lost its
    // reservation, and comedi refuses to reserve twice for the same opening.
    detach();
    if (!attach(true))
        return false;
    for (int device = 0; device < DeviceCount; ++device) {
        if (!succeeded(setDirections(device, AllOutputsWord), "setting up device", device)) {
            detach();
            return false;
        }
    }
    return true;
}

bool ComediCard::configure(int device, int word)
{
    if (!m_attached || !isValidDevice(device) || !isMode0Word(word))
        return false;
    return succeeded(setDirections(device, word), "configuring device", device);
}

bool ComediCard::writePort(int port, int value)
{
    if (!m_attached || !isValidPort(port))
        return false;
    std::uint32_t bits = std::uint32_t(value) & PortMask;
    const int device = chipOfPort(port);
    if (!succeeded(m_calls->dioBitfield2(m_subdevices[device], PortMask, bits, baseChannel(port)), "writing port", port))
        return false;
    noteWritten(device, PortMask << baseChannel(port), (std::uint32_t(value) & PortMask) << baseChannel(port));
    return true;
}

bool ComediCard::readPort(int port, int &value)
{
    value = 0;
    if (!m_attached || !isValidPort(port))
        return false;
    std::uint32_t bits = 0;
    const int device = chipOfPort(port);
    if (!succeeded(m_calls->dioBitfield2(m_subdevices[device], 0, bits, baseChannel(port)), "reading port", port))
        return false;
    value = int(bits & PortMask);
    noteRead(device, PortMask << baseChannel(port), std::uint32_t(value) << baseChannel(port));
    return true;
}

bool ComediCard::writeChannel(int channel, bool on)
{
    if (!m_attached || !isValidChannel(channel))
        return false;
    const int device = chipOfChannel(channel);
    const int line = lineInChip(channel);
    if (!succeeded(m_calls->dioWrite(m_subdevices[device], unsigned(line), on ? 1 : 0), "writing channel", channel))
        return false;
    noteWritten(device, 1u << line, std::uint32_t(on) << line);
    return true;
}

bool ComediCard::readChannel(int channel, bool &on)
{
    on = false;
    if (!m_attached || !isValidChannel(channel))
        return false;
    unsigned bit = 0;
    const int device = chipOfChannel(channel);
    const int line = lineInChip(channel);
    if (!succeeded(m_calls->dioRead(m_subdevices[device], unsigned(line), bit), "reading channel", channel))
        return false;
    on = bit != 0;
    noteRead(device, 1u << line, std::uint32_t(on) << line);
    return true;
}

// A card that a panel opened is open already, and stays as it is.
bool ComediCard::openAsIs()
{
    m_failing = false;
    return m_attached || attach(true);
}

bool ComediCard::openToLook()
{
    m_failing = false;
    return m_attached || attach(false);
}

bool ComediCard::reserve(int device)
{
    return m_attached && isValidDevice(device) && m_calls->lock(m_subdevices[device]) >= 0;
}

bool ComediCard::readDirections(int device, int &word)
{
    word = AllInputsWord;
    if (!m_attached || !isValidDevice(device))
        return false;
    std::uint8_t read = AllOutputsWord;
    for (const DirectionGroup &group : DirectionGroups) {
        Direction direction = Direction::Input;
        if (!succeeded(m_calls->dioGetConfig(m_subdevices[device], unsigned(group.first), direction),
                       "reading the directions of device", device))
            return false;
        if (direction == Direction::Input)
            read |= group.inputBit;
    }
    word = read;
    noteLevels(device, outputLines(read), m_lineObservers.lines(device).levels);
    return true;
}

bool ComediCard::readLines(int device, std::uint32_t &levels)
{
    levels = 0;
    if (!m_attached || !isValidDevice(device))
        return false;
    std::uint32_t bits = 0;
    if (!succeeded(m_calls->dioBitfield2(m_subdevices[device], 0, bits, 0), "reading device", device))
        return false;
    levels = bits & ChipMask;
    noteRead(device, ChipMask, levels);
    return true;
}

void ComediCard::switchOff(std::uint8_t ports)
{
    if (!m_attached)
        return;
    for (int port = 0; port < PortCount; ++port) {
        std::uint32_t low = 0;
        const int device = chipOfPort(port);
        if ((ports & (1u << port)) && m_calls->dioBitfield2(m_subdevices[device], PortMask, low, baseChannel(port)) >= 0)
            noteWritten(device, PortMask << baseChannel(port), 0);
    }
}

} // namespace dio::comedi
