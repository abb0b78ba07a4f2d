#pragma once

// The 24-key matrix keypad on CN1: five column lines on PB0-PB4, five row lines on PA0-PA4.
// Each key is a plain switch at the crossing of one column and one row; while it is held, its
// row line follows its column line. The scanning program drives the columns (port B an output)
// and reads the rows (port A an input): a row line reads high when a held key connects it to a
// column line that the chip drives high, and 0 otherwise, since an undriven line reads 0.
//
//   column     PA4      PA3      PA2      PA1      PA0
//   PB1        "1"      "2"      "3"      SHIFT    "ENTER"
//   PB0        "."      "0"      "SP"     "BS"     (no key)
//   PB2        "4"      "5"      "6"      "*"      "[->"
//   PB3        "7"      "8"      "9"      "ESC"    "[<-"
//   PB4        "F1"     "F2"     "F3"     "F4"     "F5"
//
// Second legends, printed above the key: "." "/", "*" ":", "F1"-"F5" "MENU" "START" "STOP"
// "TRM" "RCV".
//
// A key is held while the user presses it, or while it is latched down; latching lets a user
// hold several keys at once (shift with a function key).

#include "cards/sim/board.h"

#include <array>
#include <string_view>

namespace dio::sim {

class KeypadBoard final : public Board {
public:
    static constexpr int KeyCount = 24;

    struct Key {
        std::uint8_t column;             // PB bit of its column line
        std::uint8_t row;                // PA bit of its row line
        std::string_view legend;
        std::string_view shiftedLegend;  // empty when the key has no second legend
    };

    struct State {
        std::uint32_t pressed = 0;       // one bit per key index
        std::uint32_t latched = 0;
        std::uint8_t columnsHigh = 0;    // PB0-PB4 as the chip drives them
        bool operator==(const State &) const = default;
    };

    // The 24 keys; a key's index in this table names it everywhere else.
    static const std::array<Key, KeyCount> &keys();
    // The index of the key with this legend, or -1.
    static int keyIndex(std::string_view legend);

    std::string name() const override { return "24-key keypad"; }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds now) override;
    std::uint32_t drivenLines() const override;
    // The row lines of held keys whose column line the chip drives, high or low.
    std::uint32_t driveMask() const override;

    // Held while the user presses it; an index outside the table is ignored.
    void press(int key);
    void release(int key);
    // Latches a key down, or lets a latched key up.
    void toggleLatch(int key);

    bool isHeld(int key) const;
    bool isLatched(int key) const;
    const State &state() const { return m_state; }

private:
    static bool isKey(int key) { return key >= 0 && key < KeyCount; }
    void setKeyBits(std::uint32_t &bits, int key, bool on);

    // The rows that held keys connect to one of these column lines.
    std::uint32_t rowsHeldTo(std::uint8_t columns) const;

    State m_state;
    std::uint8_t m_columnsDriven = 0; // PB0-PB4 that the chip drives, high or low
};

} // namespace dio::sim
