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

    // Grows whenever something a user can see on the board changed, so views repaint only then.
    std::uint64_t revision() const { return m_revision; }

protected:
    void markChanged() { ++m_revision; }

private:
    std::uint64_t m_revision = 0;
};

} // namespace dio::sim
