#include "cards/safecard.h"

namespace dio {

SafeCard::SafeCard(Card &card)
    : m_card(card)
{
}

// Most writes drive a port already noted: a load costs less than the atomic or.
void SafeCard::noteDriven(int port, bool nonZero)
{
    if (!nonZero || !isValidPort(port))
        return;
    const auto bit = std::uint8_t(1u << port);
    if (!(m_driven.load(std::memory_order_relaxed) & bit))
        m_driven.fetch_or(bit);
}

template <typename Call>
bool SafeCard::pass(Call call)
{
    const std::lock_guard lock(m_calls);
    return !m_held.load(std::memory_order_relaxed) && call(); // the lock orders it
}

bool SafeCard::open()
{
    return pass([&] { return m_card.open(); });
}

bool SafeCard::configure(int device, int word)
{
    return pass([&] { return m_card.configure(device, word); });
}

// A port is noted before the lock is let go: the switch-off, which takes the lock, then finds
// every port that a write drove before it.
bool SafeCard::writePort(int port, int value)
{
    return pass([&] {
        const bool written = m_card.writePort(port, value);
        noteDriven(port, written && (unsigned(value) & PortMask) != 0);
        return written;
    });
}

bool SafeCard::readPort(int port, int &value)
{
    value = 0;
    return pass([&] { return m_card.readPort(port, value); });
}

bool SafeCard::writeChannel(int channel, bool on)
{
    return pass([&] {
        const bool written = m_card.writeChannel(channel, on);
        noteDriven(portOfChannel(channel), written && on);
        return written;
    });
}

bool SafeCard::readChannel(int channel, bool &on)
{
    on = false;
    return pass([&] { return m_card.readChannel(channel, on); });
}

bool SafeCard::openAsIs()
{
    return pass([&] { return m_card.openAsIs(); });
}

bool SafeCard::readDirections(int device, int &word)
{
    word = AllInputsWord;
    return pass([&] { return m_card.readDirections(device, word); });
}

bool SafeCard::readLines(int device, std::uint32_t &levels)
{
    levels = 0;
    return pass([&] { return m_card.readLines(device, levels); });
}

// A call that does not end within `patience` is stuck in the driver; the switch-off is tried
// all the same, since the driver serialises the calls that reach it.
void SafeCard::switchOffAndHold(std::chrono::milliseconds patience)
{
    std::unique_lock lock(m_calls, patience);
    m_held = true;
    m_card.switchOff(m_driven);
}

} // namespace dio
