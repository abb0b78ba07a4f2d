#pragma once

// ForwardingCard: a card in front of another that passes every call on to it, for a card that
// changes or watches a call or two to override only those.

#include "cards/card.h"

namespace dio {

class ForwardingCard : public Card {
public:
    explicit ForwardingCard(Card &card) : m_card(card) {}
    // A copy would forward to the card behind the one copied, passing it by.
    ForwardingCard(const ForwardingCard &) = delete;
    ForwardingCard &operator=(const ForwardingCard &) = delete;

    bool open() override { return m_card.open(); }
    bool configure(int device, int word) override { return m_card.configure(device, word); }
    bool writePort(int port, int value) override { return m_card.writePort(port, value); }
    bool readPort(int port, int &value) override { return m_card.readPort(port, value); }
    bool writeChannel(int channel, bool on) override { return m_card.writeChannel(channel, on); }
    bool readChannel(int channel, bool &on) override { return m_card.readChannel(channel, on); }
    bool openAsIs() override { return m_card.openAsIs(); }
    bool readDirections(int device, int &word) override { return m_card.readDirections(device, word); }
    bool readLines(int device, std::uint32_t &levels) override { return m_card.readLines(device, levels); }
    // The card behind may switch off its own way, as a real card does for a stuck program.
    void switchOff(std::uint8_t ports) override { m_card.switchOff(ports); }

protected:
    Card &m_card;
};

} // namespace dio
