#pragma once

// A plug-in board on one connector of the simulated card: it sees the 24 lines as the 8255
// leaves them and drives the lines that the chip leaves as inputs.
//
// Lines are numbered 0-23 as on the chip: PA0-PA7, PB0-PB7, PC0-PC7.

#include <chrono>
#include <cstdint>
#include <string>

namespace dio::sim {

using Nanoseconds = std::chrono::nanoseconds;

// Time arithmetic that holds over the whole range of Nanoseconds, however far apart the two
// times a caller passes are; a plain sum or difference could overflow there.
//
// The time from `from` to `to`, or 0 when `to` is not later.
inline Nanoseconds elapsedBetween(Nanoseconds from, Nanoseconds to)
{
    if (to <= from)
        return Nanoseconds(0);
    const auto difference = std::uint64_t(to.count()) - std::uint64_t(from.count());
    return difference > std::uint64_t(Nanoseconds::max().count()) ? Nanoseconds::max()
                                                                   : Nanoseconds(std::int64_t(difference));
}

// `span` (not negative) after `time`, held at the latest time Nanoseconds can hold.
inline Nanoseconds laterBy(Nanoseconds time, Nanoseconds span)
{
    return time > Nanoseconds::max() - span ? Nanoseconds::max() : time + span;
}

inline constexpr std::uint32_t PortALines = 0x0000FF;
inline constexpr std::uint32_t PortBLines = 0x00FF00;
inline constexpr std::uint32_t PortCLines = 0xFF0000;
inline constexpr std::uint32_t AllLines = PortALines | PortBLines | PortCLines;

class Board {
public:
    virtual ~Board() = default;

    virtual std::string name() const = 0;

    // Called after every card call that touched this connector: `outputs` is the mask of
    // lines the chip drives and `levels` their levels; `now` is the card's monotonic time.
    virtual void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) = 0;

    // The levels the board puts on the lines; a line it leaves open reads 0. No side effects.
    virtual std::uint32_t drivenLines() const { return 0; }

    // The lines the board drives, low or high, as a mask: where a chip's output on the same
    // line would fight it. No side effects.
    virtual std::uint32_t driveMask() const { return 0; }

    // Grows whenever something a user can see on the board changed, so views repaint only then.
    std::uint64_t revision() const { return m_revision; }

protected:
    void markChanged() { ++m_revision; }

private:
    std::uint64_t m_revision = 0;
};

} // namespace dio::sim
