#include "cards/tracedcard.h"

namespace dio {

namespace {

// The values a window's control passes and delivers for one line: -1 for on, 0 for off.
constexpr int wordBool(bool on)
{
    return on ? -1 : 0;
}

} // namespace

TracedCard::TracedCard(Card &card, Trace &trace, std::string window)
    : m_card(card), m_trace(trace), m_window(std::move(window))
{
}

bool TracedCard::record(const char *call, std::optional<int> arg1, std::optional<int> arg2,
                        bool result, std::optional<int> value)
{
    m_trace.record(m_window, call, arg1, arg2, result, value);
    return result;
}

bool TracedCard::open()
{
    return record("OpenDevice", {}, {}, m_card.open());
}

bool TracedCard::configure(int device, int word)
{
    return record("ConfigureDigitalPorts", device, word, m_card.configure(device, word));
}

bool TracedCard::writePort(int port, int value)
{
    return record("WriteDigitalPort", port, value, m_card.writePort(port, value));
}

bool TracedCard::readPort(int port, int &value)
{
    const bool ok = m_card.readPort(port, value);
    return record("ReadDigitalPort", port, {}, ok, value);
}

bool TracedCard::writeChannel(int channel, bool on)
{
    return record("WriteDigitalChannel", channel, wordBool(on), m_card.writeChannel(channel, on));
}

bool TracedCard::readChannel(int channel, bool &on)
{
    const bool ok = m_card.readChannel(channel, on);
    return record("ReadDigitalChannel", channel, {}, ok, wordBool(on));
}

bool TracedCard::openAsIs()
{
    return record("OpenDeviceAsIs", {}, {}, m_card.openAsIs());
}

bool TracedCard::readDirections(int device, int &word)
{
    const bool ok = m_card.readDirections(device, word);
    return record("ReadDirections", device, {}, ok, word);
}

bool TracedCard::readLines(int device, std::uint32_t &levels)
{
    const bool ok = m_card.readLines(device, levels);
    return record("ReadDigitalLines", device, {}, ok, int(levels));
}

} // namespace dio
