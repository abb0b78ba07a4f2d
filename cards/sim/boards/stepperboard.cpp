/*
 * Turns successive port A patterns into step counts, a rotor angle and a step rate. A changed
 * pattern with both enables high goes to takePattern, which compares its place in the cycle with
 * the held phase and has countStep count a move to a neighbour. countStep also runs the gate
 * behind stepsPerSecond.
 */
#include "cards/sim/boards/stepperboard.h"

#include <algorithm>

namespace dio::sim {

std::optional<int> StepperBoard::phaseOf(std::uint8_t pattern)
{
    const auto found = std::find(Cycle.begin(), Cycle.end(), pattern);
    if (found == Cycle.end())
        return std::nullopt;
    return int(found - Cycle.begin());
}

void StepperBoard::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now)
{
    const auto pattern = std::uint8_t(outputs & levels & PortALines);
    if (pattern == m_state.lines)
        return;
    m_state.lines = pattern;
    if (!released())
        takePattern(pattern, now);
    markChanged();
}

void StepperBoard::takePattern(std::uint8_t pattern, Nanoseconds now)
{
    const std::optional<int> next = phaseOf(pattern);
    const std::optional<int> held = m_state.phase;
    // Set before the early return, so the first pattern fixes the phase. A pattern outside the
    // cycle clears it, so the pattern after that counts no step either.
    m_state.phase = next;
    if (!held)
        return;
    // The remainders close the cycle: from index 6, index 0 is forwards as (6 + 1) % 7 = 0.
    if (!next)
        ++m_state.missed;
    else if (*next == (*held + 1) % PhaseCount)
        countStep(Direction::Forwards, now);
    else if (*next == (*held + PhaseCount - 1) % PhaseCount)
        countStep(Direction::Backwards, now);
    else if (*next != *held)
        ++m_state.missed;
}

void StepperBoard::countStep(Direction direction, Nanoseconds now)
{
    State &s = m_state;
    ++(direction == Direction::Forwards ? s.forwards : s.backwards);

    const bool standingStill = s.lastStep == Direction::None || elapsedBetween(s.lastStepTime, now) > RateGate;
    s.lastStep = direction;
    s.lastStepTime = now;
    // The step that opens a gate is not counted in it, so stepsInGate counts intervals: 25 more
    // steps 10 ms apart give 25 / 0.25 s = 100 per second.
    if (standingStill) {
        s.gateStart = now;
        s.stepsInGate = 0;
        s.measuredRate = 0;
        return;
    }
    ++s.stepsInGate;
    const Nanoseconds gate = elapsedBetween(s.gateStart, now);
    if (gate < RateGate)
        return;
    s.measuredRate = double(s.stepsInGate) / std::chrono::duration<double>(gate).count();
    s.gateStart = now;
    s.stepsInGate = 0;
}

double StepperBoard::rotorAngle() const
{
    // Adding a revolution brings a negative remainder into range: position -1 gives step 199, or
    // 358.2 degrees.
    const std::int64_t step = ((position() % StepsPerRevolution) + StepsPerRevolution) % StepsPerRevolution;
    return step * 360.0 / StepsPerRevolution;
}

double StepperBoard::stepsPerSecond(Nanoseconds now) const
{
    if (m_state.lastStep == Direction::None || elapsedBetween(m_state.lastStepTime, now) > RateGate)
        return 0;
    return m_state.measuredRate;
}

} // namespace dio::sim
