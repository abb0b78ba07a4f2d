#pragma once

// Hd44780: the Hitachi HD44780U dot-matrix LCD controller, as far as a board that only writes
// to it needs. It follows the datasheet's instruction set (Table 6) and its execution times
// at fcp = 270 kHz, and is given every bus transfer with the time it arrived.
//
//   RS  R/W  DB7..DB0   instruction (decoded by the highest set bit)     execution time
//   0   0    0000 0001  clear display                                   1.52 ms
//   0   0    0000 001-  return home                                     1.52 ms
//   0   0    0000 01 I/D S           entry mode set                     37 us
//   0   0    0000 1 D C B            display on/off control             37 us
//   0   0    0001 S/C R/L - -        cursor or display shift            37 us
//   0   0    001 DL N F - -          function set                       37 us
//   0   0    01 AAAAAA               set CGRAM address                  37 us
//   0   0    1 AAAAAAA               set DDRAM address                  37 us
//   1   0    data                    write data to CGRAM or DDRAM       37 us
//
// An instruction that arrives while the previous one still executes (busy flag set) is lost,
// and counted, so that a panel that writes too fast shows up. Reads (R/W = 1) are not
// modelled. The internal reset at power-on is taken as done (the module is powered long
// before the first write), but the initialisation by instruction is kept to: the host must
// wait 4.1 ms after the first function set and 100 us after the second, so these two take
// that long; a byte that arrives sooner is lost like any other.
//
// DDRAM holds 80 characters. In two-line mode line 1 is at addresses 0x00-0x27 and line 2 at
// 0x40-0x67; in one-line mode the only line is 0x00-0x4F. An address between those ranges
// has no cell: a character written there is dropped and the address counter moves on.
// Codes 0x00-0x0F show the eight CGRAM characters (0x08-0x0F repeat 0x00-0x07).

#include "cards/sim/board.h"
#include "cards/sim/boards/hd44780font.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace dio::sim {

class Hd44780 {
public:
    static constexpr Nanoseconds InstructionTime = std::chrono::microseconds(37);
    static constexpr Nanoseconds ClearOrHomeTime = std::chrono::microseconds(1520);
    static constexpr Nanoseconds FirstFunctionSetTime = std::chrono::microseconds(4100);
    static constexpr Nanoseconds SecondFunctionSetTime = std::chrono::microseconds(100);
    // The cursor's character blinks between a full block and itself at this interval.
    static constexpr Nanoseconds BlinkInterval = std::chrono::microseconds(409600);

    static constexpr int DdramSize = 80;
    static constexpr int CgramSize = 64;
    static constexpr std::uint8_t SecondLineAddress = 0x40;
    static constexpr int TwoLineLength = 40;
    static constexpr std::uint8_t Space = 0x20;
    static constexpr std::uint8_t AllDots = 0x1F;
    static constexpr int CursorRow = 7;

    // Instruction codes and their bits.
    static constexpr std::uint8_t ClearDisplay = 0x01;
    static constexpr std::uint8_t ReturnHome = 0x02;
    static constexpr std::uint8_t EntryModeSet = 0x04;
    static constexpr std::uint8_t IncrementBit = 0x02; // I/D
    static constexpr std::uint8_t ShiftBit = 0x01;     // S
    static constexpr std::uint8_t DisplayControl = 0x08;
    static constexpr std::uint8_t DisplayOnBit = 0x04; // D
    static constexpr std::uint8_t CursorOnBit = 0x02;  // C
    static constexpr std::uint8_t BlinkOnBit = 0x01;   // B
    static constexpr std::uint8_t CursorOrDisplayShift = 0x10;
    static constexpr std::uint8_t DisplayShiftBit = 0x08; // S/C
    static constexpr std::uint8_t RightBit = 0x04;        // R/L
    static constexpr std::uint8_t FunctionSet = 0x20;
    static constexpr std::uint8_t EightBitBit = 0x10;  // DL
    static constexpr std::uint8_t TwoLinesBit = 0x08;  // N
    static constexpr std::uint8_t TallFontBit = 0x04;  // F
    static constexpr std::uint8_t SetCgramAddress = 0x40;
    static constexpr std::uint8_t SetDdramAddress = 0x80;

    enum class Memory { Ddram, Cgram };

    struct State {
        std::array<std::uint8_t, DdramSize> ddram{};
        std::array<std::uint8_t, CgramSize> cgram{};
        std::uint8_t addressCounter = 0;
        Memory addressed = Memory::Ddram; // which RAM the address counter points into
        bool increment = true;
        bool shiftOnWrite = false;
        bool displayOn = false;
        bool cursorOn = false;
        bool blinkOn = false;
        bool eightBit = true;
        bool twoLines = false;
        bool tallFont = false; // kept, but the glass draws 5 x 8 cells whatever it says
        int displayShift = 0;  // places the display has moved left, 0-79
        std::optional<std::uint8_t> highNibble; // 4-bit interface: first half of a byte
        Nanoseconds busyUntil{0};
        int functionSets = 0; // taken since power-on, counted up to 3: the first two are slow
        std::uint64_t lostInstructions = 0;
        bool operator==(const State &) const = default;
    };

    // The state the internal reset circuit leaves: DDRAM all spaces, 8-bit interface, one
    // line, display, cursor and blink off, address increment, no shift.
    Hd44780();

    // A write transfer on the bus, taken when E falls: `data` selects the data register
    // (RS = 1), otherwise the instruction register. False when it was lost while busy.
    bool write(bool data, std::uint8_t bus, Nanoseconds now);

    bool isBusy(Nanoseconds now) const { return now < m_state.busyUntil; }
    const State &state() const { return m_state; }

    // The DDRAM address shown in a cell of the display window, or nullopt for a cell that shows
    // nothing: line 2 in one-line mode, or a cell outside the window (a line other than 0 and
    // 1, a column outside the line's 40 characters, or 80 in one-line mode).
    std::optional<std::uint8_t> addressAt(int line, int column) const;

    // The dots the glass shows in a cell at time `now`: the character's glyph with the cursor
    // and the blink applied; all dark while the display is off and in a cell that shows
    // nothing (see addressAt). No side effects.
    CellRows cellDots(int line, int column, Nanoseconds now) const;

    // The character codes of `columns` cells of a line, as stored; blank where there is no cell.
    std::string lineCodes(int line, int columns) const;

    // The glyph of a character code: CGRAM for 0x00-0x0F, the character generator ROM for the
    // rest.
    CellRows glyph(std::uint8_t code) const;

private:
    void execute(bool data, std::uint8_t byte);
    void executeInstruction(std::uint8_t instruction);
    void writeData(std::uint8_t byte);
    Nanoseconds executionTime(bool data, std::uint8_t byte) const;

    void moveAddressCounter(bool up);
    void shiftDisplay(bool left);
    std::optional<int> ddramIndex(std::uint8_t address) const;
    int lineLength() const { return m_state.twoLines ? TwoLineLength : DdramSize; }

    State m_state;
};

} // namespace dio::sim
