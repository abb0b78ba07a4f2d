#pragma once

// The mixed boards: 8 photo-isolator inputs and 8 outputs on one connector, made with relays
// (the 8 relay / 8 photo board) or with solid-state relays (the 8 photo / 8 SSR board).
//
//   IN1-IN8   drive PA0-PA7: an input switched on drives its line high
//   OUT1-OUT8 follow PB0-PB7: an output is on while the chip drives its line high; a line
//             left as an input floats and leaves the output off
//   port C is not wired

#include "cards/sim/boards/inputswitchboard.h"

namespace dio::sim {

class MixedBoard8 final : public InputSwitchBoard {
public:
    enum class Outputs { Relays, SolidState };

    static constexpr int InputCount = 8;
    static constexpr int OutputCount = 8;

    struct State {
        std::uint8_t inputs = 0; // IN1 in bit 0
        std::uint8_t outputs = 0; // OUT1 in bit 0
        bool operator==(const State &) const = default;
    };

    explicit MixedBoard8(Outputs kind) : InputSwitchBoard(InputCount), m_kind(kind) {}

    Outputs kind() const { return m_kind; }
    std::string name() const override;
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;

    // Output OUT`number` (1-8) switched on.
    bool isOutputOn(int number) const;

    State state() const { return {std::uint8_t(inputs()), m_outputs}; }

private:
    Outputs m_kind;
    std::uint8_t m_outputs = 0; // OUT1 in bit 0
};

} // namespace dio::sim
