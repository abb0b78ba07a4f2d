#pragma once

// The loopback cable: a ribbon from CN1 to CN2 whose 24 wires join line n of one connector to
// line n of the other (PA0 to PA0, ..., PC7 to PC7). It is plugged into both connectors at
// once (SimCard::plugAcross): the cable itself is the CN1 end, makeCn2End() gives the other.
//
//   wire n:  CN1 line n  ---------------------------  CN2 line n      (n = 0..23)
//
// A wire carries the level that the 8255 outputs on it drive. When the outputs at both ends
// drive it, the low level wins, as on the chip: an 8255 output sinks far more current than it
// sources. A wire that nothing drives keeps the level it last had (its charge, held by the
// bus-hold of a CMOS 8255's inputs).
//
// The cable can be broken for a demonstration, one fault per wire:
//   stuck at 0, stuck at 1   the wire is held at that level (shorted to a ground or +5 V pin)
//   open                     the wire is cut: each half keeps what its own end last drove
//   shorted to the next      wires n and n+1 carry one level; the last wire has no next
// A short joins the two wires at their CN1 halves, which matters only where one of them is
// also cut.

#include "cards/i8255.h"
#include "cards/sim/board.h"

#include <array>
#include <memory>

namespace dio::sim {

class LoopbackCable final : public Board {
public:
    static constexpr int WireCount = LinesPerChip;

    enum class Fault { None, StuckAt0, StuckAt1, Open, ShortedToNext };

    struct State {
        std::array<Fault, WireCount> faults{};
        std::array<std::uint32_t, 2> endLevels{}; // the levels at the CN1 and CN2 ends, wire n in bit n
        bool operator==(const State &) const = default;
    };

    std::string name() const override { return "loopback cable"; }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;
    std::uint32_t drivenLines() const override { return m_state.endLevels[0]; }
    // The wires that the chip at the other end, a stuck wire or a short drives.
    std::uint32_t driveMask() const override { return m_driveMasks[0]; }

    // The board to plug into CN2. It belongs to this cable and must be unplugged with it, or
    // first; SimCard::plugAcross does both.
    std::unique_ptr<Board> makeCn2End();

    // False, changing nothing, for a wire outside 0-23 or a short from the last wire.
    bool setFault(int wire, Fault fault);
    Fault fault(int wire) const { return m_state.faults[wire]; }
    static bool canHave(int wire, Fault fault);

    // The levels seen at the end in `connector` (0 = CN1, 1 = CN2), wire n in bit n.
    std::uint32_t endLevels(int connector) const { return m_state.endLevels[connector]; }
    const State &state() const { return m_state; }

private:
    class Cn2End;
    struct End {
        std::uint32_t outputs = 0; // lines the 8255 at this end drives
        std::uint32_t levels = 0;  // their levels
    };

    void takeEnd(int connector, std::uint32_t outputs, std::uint32_t levels);
    void settle();

    State m_state;
    std::array<End, 2> m_ends;
    std::array<std::uint32_t, 2> m_driveMasks{}; // driveMask() of the CN1 and CN2 ends
};

class SimCard;

// A sound loopback cable plugged across both connectors of `card`; the cable, to break.
LoopbackCable *plugLoopbackCable(SimCard &card);

} // namespace dio::sim
