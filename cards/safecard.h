#pragma once

// SafeCard: the program's card as its windows reach it, so that the program can leave nothing
// energised when it ends. It notes every port that a call drives non-zero, and lets the
// program's end write them 0 however it comes:
//  - in order, on the user-interface thread, after the shown panel's own close steps:
//    switchOff(drivenPorts()), on this card or on one that traces its calls;
//  - from the ending guard's thread, when that thread is stuck: switchOffAndHold(), which
//    waits a bounded time for a call under way, then lets no further call through.
//
// Calls are serialised by a lock that the user-interface thread holds only while a call is
// under way, never while it writes a trace or a record.

#include "cards/card.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace dio {

class SafeCard final : public Card {
public:
    explicit SafeCard(Card &card);

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool openAsIs() override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;

    // The ports that a call has driven non-zero since the start: bit p for port p.
    std::uint8_t drivenPorts() const { return m_driven; }

    // From another thread: waits at most `patience` for a call under way to end, writes 0 to
    // every port driven non-zero, and lets no call reach the card after: they return false.
    void switchOffAndHold(std::chrono::milliseconds patience);

private:
    // Makes the call unless the card is held.
    template <typename Call>
    bool pass(Call call);
    void noteDriven(int port, bool nonZero);

    Card &m_card;
    std::timed_mutex m_calls;
    std::atomic<std::uint8_t> m_driven = 0;
    std::atomic<bool> m_held = false;
};

} // namespace dio
