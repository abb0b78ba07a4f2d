#pragma once

// The 16 photo-isolator input board: inputs IN1-IN8 drive PA0-PA7 and IN9-IN16 drive PB0-PB7
// of its connector. Port C is not wired.

#include "cards/sim/boards/inputswitchboard.h"

namespace dio::sim {

class PhotoBoard16 final : public InputSwitchBoard {
public:
    static constexpr int InputCount = 16;

    PhotoBoard16() : InputSwitchBoard(InputCount) {}

    std::string name() const override { return "16 photo-isolator input"; }
    void takeLines(std::uint32_t, std::uint32_t, Nanoseconds) override {}
};

} // namespace dio::sim
