#pragma once

// The 16-relay output board: relays K1-K8 on PA0-PA7 and K9-K16 on PB0-PB7 of its connector.
// A relay's coil is energised while the chip drives its line high; a line left as an input
// floats and leaves the relay off.

#include "cards/sim/board.h"

namespace dio::sim {

class RelayBoard16 final : public Board {
public:
    static constexpr int RelayCount = 16;

    std::string name() const override { return "16 relay output"; }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;

    // Relay K`number` (1-16) energised; false for a number the board has no relay of.
    bool isEnergised(int number) const
    {
        return number >= 1 && number <= RelayCount && (m_energised & (1u << (number - 1)));
    }
    std::uint16_t energised() const { return m_energised; }

private:
    std::uint16_t m_energised = 0;
};

} // namespace dio::sim
