#pragma once

// The user's own names of the card's 48 lines (from --names), by channel; "" for a line
// without one. For what writes lines out by channel (the check's reports, the recording),
// which knows nothing of the names' grammar.

#include "cards/card.h"

#include <array>
#include <cstdint>
#include <string>

namespace dio {

using LineLabels = std::array<std::string, ChannelCount>;

// The lines that the user's names make active-low, their levels told and set inverted, by chip:
// bit n of entry d is line n of connector d.
using ActiveLowLines = std::array<std::uint32_t, DeviceCount>;

inline bool isActiveLow(const ActiveLowLines &lines, int channel)
{
    return (lines[std::size_t(chipOfChannel(channel))] >> lineInChip(channel)) & 1;
}

} // namespace dio
