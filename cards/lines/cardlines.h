#pragma once

// CardLines: any line of the card, read and set with the chip's own rules, for the tools that
// are not a board's panel (the Lines window, the command line).
//
//  - A chip's directions are set per group (port A, port B, port C's halves). The mode-set word
//    that does it clears every output latch of the chip, so a change of one group writes the
//    values of the chip's other output ports back at once.
//  - A line or port is written only where it is an output.
//  - What it changed is remembered, with each chip as it was before the first change, so that
//    release() can leave the card as a tool that drove it should (the ports it wrote are written
//    0, the groups it made outputs are inputs again), and restore() can put back what it
//    changed as it found it.
//  - Only what the card took is remembered: a call that the card refused changed nothing.
//
// It reaches the card only through the Card interface; the caller opens the card (openAsIs())
// and asks the user before driving a real one.

#include "cards/card.h"
#include "cards/lines/linenames.h"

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
    // Flips each of `lines` (a chip's lines, as a mask of its 24), all of them outputs: one
    // write per port that holds any.
    Outcome toggle(int device, std::uint32_t lines);

    // Writes 0 to every line it wrote and makes the groups it turned into outputs inputs again,
    // keeping the values of the outputs it did not make.
    Outcome release();
    // Puts the directions it changed and the outputs it wrote, or whose values a change of
    // direction cleared, back as they were before its first change: for a change that failed
    // midway.
    Outcome restore();
    bool hasDriven() const;

private:
    // What was changed on one chip, and the chip as it was before.
    struct ChipChanges {
        std::uint32_t written = 0;     // the lines written here
        std::uint8_t madeOutputs = 0;  // Group::inputBit() of each group made an output here
        std::uint8_t turned = 0;       // Group::inputBit() of each group whose direction changed here
        ChipLines found;               // before the first change, once there is one
    };

    // Writes back into a chip's outputs the values that a mode-set word cleared: each port's
    // `latches`, where they are not 0.
    Outcome writeBack(int device, std::uint32_t latches);
    // Sets the groups among `groups` (their input bits) to their directions in `word` and the
    // lines among `lines` to their values in `latches`; the chip's other groups and outputs stay
    // as they are.
    Outcome putBack(int device, std::uint8_t groups, int word, std::uint32_t lines, std::uint32_t latches);
    // Runs `putBack` for every chip changed here; what was noted of a chip ends when it succeeds.
    template <typename PutBack>
    Outcome putBackEveryChip(PutBack putChipBack);
    ChipChanges &changesOf(int device, const ChipLines &now);
    static Outcome cardFailed(const std::string &what);

    Card &m_card;
    std::array<std::optional<ChipChanges>, DeviceCount> m_changes{}; // none for a chip not changed here
};

} // namespace dio::lines
