#pragma once

// The stepper motor control board: a bridge driver for the motor's windings, fed from port A
// of its connector, with a sequencer that knows a cycle of seven phase patterns.
//
//   PA0, PA1, PA3, PA4  bridge inputs: which of the seven phases is energised
//   PA2, PA5            the two bridge enables: both high drive the windings, else released
//   PA6, PA7            not connected (low in every pattern)
//   port B, port C      not used
//
// Each new pattern moves the rotor one step forwards when it follows the phase the rotor
// holds in the cycle, one step back when it precedes it; a jump to any other phase, or a
// pattern that is not in the cycle, is a step the rotor cannot follow: a missed step.
// A released motor stays where it stood. Before the first pattern the rotor's phase is not
// known, so the first pattern only pulls the rotor into its phase.
//
// Steps per second are measured like a frequency counter: steps counted over a gate of at
// least RateGate, divided by the time between the gate's first and last step.

#include "cards/sim/board.h"

#include <array>
#include <cstdint>
#include <optional>

namespace dio::sim {

class StepperBoard final : public Board {
public:
    static constexpr int PhaseCount = 7;
    static constexpr int StepsPerRevolution = 200; // a 1.8 degree motor
    // Longer than the slowest step the panel makes (99 ms), so a turning motor never reads 0.
    static constexpr Nanoseconds RateGate = std::chrono::milliseconds(250);

    // The sequencer's cycle: phase i + 1 follows phase i, and phase 0 follows the last.
    //                                                      PA: 76543210
    static constexpr std::array<std::uint8_t, PhaseCount> Cycle{
        0x37, // phase 1: 00110111
        0x36, // phase 2: 00110110
        0x2E, // phase 3: 00101110
        0x26, // phase 4: 00100110
        0x25, // phase 5: 00100101
        0x24, // phase 6: 00100100
        0x3C, // phase 7: 00111100
    };
    static constexpr std::uint8_t EnableLines = 0x24; // PA2 and PA5

    enum class Direction { None, Forwards, Backwards };

    struct State {
        std::uint8_t lines = 0;    // port A as the board last saw it
        std::optional<int> phase;  // index into Cycle of the phase the rotor holds
        std::int64_t forwards = 0;
        std::int64_t backwards = 0;
        std::int64_t missed = 0;
        Direction lastStep = Direction::None;
        Nanoseconds lastStepTime{};
        Nanoseconds gateStart{};
        std::int64_t stepsInGate = 0;
        double measuredRate = 0; // steps per second over the last full gate
        bool operator==(const State &) const = default;
    };

    std::string name() const override { return "Stepper motor"; }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;

    const State &state() const { return m_state; }

    // Net steps taken, forwards counted positive.
    std::int64_t position() const { return m_state.forwards - m_state.backwards; }
    // The rotor's angle in degrees, 0 to below 360, growing clockwise (forwards).
    double rotorAngle() const;
    bool released() const { return (m_state.lines & EnableLines) != EnableLines; }
    // The rate of the last full gate, or 0 once the motor has stood still for a gate.
    double stepsPerSecond(Nanoseconds now) const;

    // The phase index of a pattern of the cycle, or none for any other byte.
    static std::optional<int> phaseOf(std::uint8_t pattern);

private:
    void takePattern(std::uint8_t pattern, Nanoseconds now);
    void countStep(Direction direction, Nanoseconds now);

    State m_state;
};

} // namespace dio::sim
