#pragma once

// CardLines: any line of the card, read and set with the chip's own rules, for the tools that
// are not a board's panel (the Lines window, the command line).
//
//  - A chip's directions are set per group (port A, port B, port C's halves). The mode-set word
//    that does it clears every output latch of the chip, so a change of one group writes the
//    values of the chip's other output ports back at once.
//  - A line or port is written only where it is an output.
//  - What it drove is remembered, so that release() can leave the card as it found it: the
//    ports it wrote are written 0, the groups it made outputs are inputs again.
//
// It reaches the card only through the Card interface; the caller opens the card (openAsIs())
// and asks the user before driving a real one.

#include "card.h"
#include "linenames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace dio::lines {

enum class Direction { Input, Output };

// The mode-set word `word` with `group` made `direction`.
int withDirection(int word, Group group, Direction direction);
// The group of the first of `span`'s lines that `outputs` (a chip's output lines) leaves an
// input, or none.
std::optional<Group> inputGroupOf(LineSpan span, std::uint32_t outputs);

// A chip's lines as read in one go: its directions and the levels of its 24 lines.
struct ChipLines {
    int word = AllInputsWord;
    std::uint32_t levels = 0; // an input's level, an output's latch

    std::uint32_t outputs() const { return outputLines(std::uint8_t(word)); }
    bool isOutput(int line) const { return (outputs() >> line) & 1; }
    bool operator==(const ChipLines &) const = default;
};

// What a change came to. On a refusal nothing was written; on a card's failure part of the
// change may have been made, and `why` says which call failed.
struct Outcome {
    enum Kind { Done, NotAnOutput, DoesNotFit, CardFailed };

    Kind kind = Done;
    std::string why;
    std::optional<Group> inputGroup = {}; // NotAnOutput: the group to make an output first

    bool done() const { return kind == Done; }
};

class CardLines {
public:
    explicit CardLines(Card &card) : m_card(card) {}

    // The chip's directions and lines: two calls on the card.
    bool read(int device, ChipLines &lines);
    // The span's value: a line 0 or 1, a port or half its bits. One call on the card.
    bool get(LineSpan span, unsigned &value);

    Outcome setDirection(Group group, Direction direction);
    Outcome set(LineSpan span, unsigned value);

    // Writes 0 to every line it wrote and makes the groups it turned into outputs inputs again,
    // keeping the values of the outputs it did not make.
    Outcome release();
    bool hasDriven() const { return m_written[0] || m_written[1] || m_madeOutputs; }

private:
    // Sets a chip's directions to `word`, then writes `latches` back into its outputs, which
    // the mode-set word cleared: only the lines in `keep`, and only what is not 0 already.
    Outcome changeDirections(int device, int word, std::uint32_t latches, std::uint32_t keep);
    Outcome releaseDevice(int device);
    static Outcome cardFailed(const std::string &what);
    static std::uint8_t madeBit(Group group) { return std::uint8_t(1u << (4 * group.device + group.which)); }

    Card &m_card;
    std::array<std::uint32_t, DeviceCount> m_written{}; // the lines of each chip written here
    std::uint8_t m_madeOutputs = 0;                      // madeBit() of each group made an output here
};

} // namespace dio::lines
