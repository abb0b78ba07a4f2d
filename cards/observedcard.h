#pragma once

// ObservedCard: a card in front of another, whose own lines nobody here can watch (a card that
// another program serves), that tells line observers what its calls show of the lines: what a
// write drove, what a read found, which lines a chip's directions make outputs. Lines that change
// by themselves are seen at the next call that reads them, as on a real card.

#include "cards/forwardingcard.h"
#include "cards/lineobserver.h"

#include <memory>

namespace dio {

class ObservedCard final : public ForwardingCard {
public:
    explicit ObservedCard(std::unique_ptr<Card> card) : ForwardingCard(*card), m_owned(std::move(card)) {}

    LineObservers &lineObservers() { return m_observers; }

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;

private:
    void note(int device, std::uint32_t outputs, std::uint32_t levels);
    // The lines of `mask` that the chip drives now take `levels`.
    void noteWritten(int device, std::uint32_t mask, std::uint32_t levels);
    // The lines of `mask` read `levels`.
    void noteRead(int device, std::uint32_t mask, std::uint32_t levels);

    std::unique_ptr<Card> m_owned;
    LineObservers m_observers;
};

} // namespace dio
