#pragma once

// The character generator of our simulated HD44780: a 5 x 7 glyph for each printable ASCII
// code, drawn for this project. The real chip's ROM differs above 0x7D (and at 0x5C); we
// keep plain ASCII so that what a panel sends reads as it was typed.

#include <array>
#include <cstdint>

namespace dio::sim {

// The dot rows of one 5 x 8 character cell, top row first; bit 4 is the leftmost dot.
using CellRows = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t FirstRomCode = 0x20;
inline constexpr std::uint8_t LastRomCode = 0x7E;

// The glyph of `code` (its eighth row, the cursor row, is blank), or nullptr for a code that
// our table has no glyph for.
const CellRows *romGlyph(std::uint8_t code);

} // namespace dio::sim
