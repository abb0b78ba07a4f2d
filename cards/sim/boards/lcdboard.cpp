/*
 * Turns line changes into controller writes by comparing E with the level it had at the previous
 * call.
 */
#include "cards/sim/boards/lcdboard.h"

namespace dio::sim {

void LcdBoard::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now)
{
    const std::uint32_t driven = outputs & levels;
    const bool enableHigh = driven & ELine;
    const bool falling = m_enableHigh && !enableHigh;
    // Stored even when nothing is written, or the next fall of E would be missed.
    m_enableHigh = enableHigh;
    if (!falling || (driven & RwLine))
        return;
    m_controller.write(driven & RsLine, std::uint8_t(driven & DataLines), now);
    markChanged();
}

} // namespace dio::sim
