#pragma once

// The character generator ROM of our simulated HD44780: the common ROM code A00 of the
// datasheet's character table, drawn dot by dot for this project from that table:
//   0x00-0x0F  the eight CGRAM characters, twice (not in this table)
//   0x10-0x1F  none: blank
//   0x20-0x7F  ASCII, but 0x5C is the yen sign and 0x7E, 0x7F are the arrows right and left
//   0x80-0xA0  none: blank
//   0xA1-0xDF  Japanese punctuation, katakana and the voicing marks
//   0xE0-0xFD  Greek letters, accented and descending Latin letters, symbols, kanji
//   0xFE       none: blank;  0xFF  every dot on
// The table draws 0xE0-0xFF in 5 x 10 dots; here, as a module in 5 x 8 mode shows them,
// they keep to eight rows, the eighth (the cursor's row elsewhere) taking the descenders.

#include <array>
#include <cstdint>

namespace dio::sim {

// The dot rows of one 5 x 8 character cell, top row first; bit 4 is the leftmost dot.
using CellRows = std::array<std::uint8_t, 8>;

// The glyph of `code` in the ROM; blank where the ROM has no character (0x00-0x0F included,
// which show CGRAM instead).
CellRows romGlyph(std::uint8_t code);

} // namespace dio::sim
