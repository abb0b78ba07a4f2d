#pragma once

// TracedCard: a card that records every call made on it in the trace, as the digital I/O
// control records the calls of a window, under a name of the caller's choosing. For callers
// that drive a card without a window (the loopback check from the command line).

#include "cards/card.h"
#include "cards/trace.h"

#include <string>

namespace dio {

class TracedCard final : public Card {
public:
    // Forwards to `card` and records in `trace` as `window`; both must outlive this card.
    TracedCard(Card &card, Trace &trace, std::string window);

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool openAsIs() override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;

private:
    bool record(const char *call, std::optional<int> arg1, std::optional<int> arg2, bool result,
                std::optional<int> value = std::nullopt);

    Card &m_card;
    Trace &m_trace;
    std::string m_window;
};

} // namespace dio
