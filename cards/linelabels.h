#pragma once

// The user's own names of the card's 48 lines (from --names), by channel; "" for a line
// without one. For what writes lines out by channel (the check's reports, the recording),
// which knows nothing of the names' grammar.

#include "cards/card.h"

#include <array>
#include <string>

namespace dio {

using LineLabels = std::array<std::string, ChannelCount>;

} // namespace dio
