#include "cards/sim/boards/hd44780.h"

#include <algorithm>
#include <bit>

namespace dio::sim {

namespace {

constexpr std::uint8_t DdramAddressMask = 0x7F;
constexpr std::uint8_t CgramAddressMask = 0x3F;
constexpr std::uint8_t LastAddressOfLine1 = 0x27;
constexpr std::uint8_t LastAddressOfLine2 = 0x67;
constexpr std::uint8_t LastAddressOfOneLine = 0x4F;
constexpr int CgramCharacters = 8;
constexpr int RowsPerCharacter = 8;

} // namespace

Hd44780::Hd44780()
{
    m_state.ddram.fill(Space);
}

bool Hd44780::write(bool data, std::uint8_t bus, Nanoseconds now)
{
    if (isBusy(now)) {
        ++m_state.lostInstructions;
        return false;
    }
    if (m_state.eightBit) {
        execute(data, bus);
        m_state.busyUntil = laterBy(now, executionTime(data, bus));
        return true;
    }
    // 4-bit interface: DB7-DB4 carry the high half first, then the low half.
    const std::uint8_t nibble = bus >> 4;
    if (!m_state.highNibble) {
        m_state.highNibble = nibble;
        return true;
    }
    const std::uint8_t byte = std::uint8_t(*m_state.highNibble << 4 | nibble);
    m_state.highNibble.reset();
    execute(data, byte);
    m_state.busyUntil = laterBy(now, executionTime(data, byte));
    return true;
}

// Of an instruction just executed: a function set has been counted already.
Nanoseconds Hd44780::executionTime(bool data, std::uint8_t byte) const
{
    if (data)
        return InstructionTime;
    if (byte == 0)
        return Nanoseconds(0);
    if (std::bit_floor(byte) == FunctionSet && m_state.functionSets <= 2)
        return m_state.functionSets == 1 ? FirstFunctionSetTime : SecondFunctionSetTime;
    return byte < EntryModeSet ? ClearOrHomeTime : InstructionTime;
}

void Hd44780::execute(bool data, std::uint8_t byte)
{
    if (data)
        writeData(byte);
    else
        executeInstruction(byte);
}

void Hd44780::executeInstruction(std::uint8_t instruction)
{
    State &s = m_state;
    switch (std::bit_floor(instruction)) {
    case SetDdramAddress:
        s.addressCounter = instruction & DdramAddressMask;
        s.addressed = Memory::Ddram;
        break;
    case SetCgramAddress:
        s.addressCounter = instruction & CgramAddressMask;
        s.addressed = Memory::Cgram;
        break;
    case FunctionSet:
        s.eightBit = instruction & EightBitBit;
        s.twoLines = instruction & TwoLinesBit;
        s.tallFont = instruction & TallFontBit;
        s.highNibble.reset();
        s.functionSets = std::min(s.functionSets + 1, 3);
        break;
    case CursorOrDisplayShift:
        if (instruction & DisplayShiftBit)
            shiftDisplay(!(instruction & RightBit));
        else
            moveAddressCounter(instruction & RightBit);
        break;
    case DisplayControl:
        s.displayOn = instruction & DisplayOnBit;
        s.cursorOn = instruction & CursorOnBit;
        s.blinkOn = instruction & BlinkOnBit;
        break;
    case EntryModeSet:
        s.increment = instruction & IncrementBit;
        s.shiftOnWrite = instruction & ShiftBit;
        break;
    case ReturnHome:
        s.addressCounter = 0;
        s.addressed = Memory::Ddram;
        s.displayShift = 0;
        break;
    case ClearDisplay:
        s.ddram.fill(Space);
        s.addressCounter = 0;
        s.addressed = Memory::Ddram;
        s.displayShift = 0;
        s.increment = true; // the datasheet: clear display also sets I/D, and leaves S
        break;
    default: // 0x00 is no instruction
        break;
    }
}

void Hd44780::writeData(std::uint8_t byte)
{
    State &s = m_state;
    if (s.addressed == Memory::Cgram) {
        s.cgram[s.addressCounter & CgramAddressMask] = byte;
        moveAddressCounter(s.increment);
        return; // writing CGRAM never shifts the display
    }
    if (const std::optional<int> index = ddramIndex(s.addressCounter))
        s.ddram[*index] = byte;
    moveAddressCounter(s.increment);
    if (s.shiftOnWrite)
        shiftDisplay(s.increment);
}

// In two-line mode the counter runs from the end of line 1 to the start of line 2 and from the
// end of line 2 back to 0; in one-line mode from 0x4F back to 0. CGRAM addresses wrap at 64.
void Hd44780::moveAddressCounter(bool up)
{
    State &s = m_state;
    const std::uint8_t ac = s.addressCounter;
    if (s.addressed == Memory::Cgram) {
        s.addressCounter = std::uint8_t(ac + (up ? 1 : -1)) & CgramAddressMask;
        return;
    }
    std::uint8_t next = std::uint8_t(ac + (up ? 1 : -1)) & DdramAddressMask;
    if (s.twoLines) {
        if (up && ac == LastAddressOfLine1)
            next = SecondLineAddress;
        else if (up && ac == LastAddressOfLine2)
            next = 0;
        else if (!up && ac == SecondLineAddress)
            next = LastAddressOfLine1;
        else if (!up && ac == 0)
            next = LastAddressOfLine2;
    } else {
        if (up && ac == LastAddressOfOneLine)
            next = 0;
        else if (!up && ac == 0)
            next = LastAddressOfOneLine;
    }
    s.addressCounter = next;
}

// The display moves left by raising the first address shown; each line turns round on itself.
void Hd44780::shiftDisplay(bool left)
{
    m_state.displayShift = (m_state.displayShift + (left ? 1 : DdramSize - 1)) % DdramSize;
}

std::optional<int> Hd44780::ddramIndex(std::uint8_t address) const
{
    if (!m_state.twoLines)
        return address <= LastAddressOfOneLine ? std::optional<int>(address) : std::nullopt;
    if (address <= LastAddressOfLine1)
        return address;
    if (address >= SecondLineAddress && address <= LastAddressOfLine2)
        return address - SecondLineAddress + TwoLineLength;
    return std::nullopt;
}

std::optional<std::uint8_t> Hd44780::addressAt(int line, int column) const
{
    const int length = lineLength();
    if (line < 0 || line > 1 || column < 0 || column >= length)
        return std::nullopt;
    const int offset = (column + m_state.displayShift) % length;
    if (m_state.twoLines)
        return std::uint8_t((line == 0 ? 0 : SecondLineAddress) + offset);
    if (line == 0)
        return std::uint8_t(offset);
    return std::nullopt;
}

CellRows Hd44780::glyph(std::uint8_t code) const
{
    if (code >= 2 * CgramCharacters)
        return romGlyph(code);
    CellRows rows{};
    const int first = (code % CgramCharacters) * RowsPerCharacter;
    for (int row = 0; row < RowsPerCharacter; ++row)
        rows[row] = m_state.cgram[first + row] & AllDots;
    return rows;
}

CellRows Hd44780::cellDots(int line, int column, Nanoseconds now) const
{
    const std::optional<std::uint8_t> address = addressAt(line, column);
    if (!m_state.displayOn || !address)
        return {};
    CellRows rows = glyph(m_state.ddram[*ddramIndex(*address)]);
    const bool atCursor = m_state.addressed == Memory::Ddram && m_state.addressCounter == *address;
    if (atCursor && m_state.cursorOn)
        rows[CursorRow] = AllDots;
    if (atCursor && m_state.blinkOn && (now / BlinkInterval) % 2 == 0)
        rows.fill(AllDots);
    return rows;
}

std::string Hd44780::lineCodes(int line, int columns) const
{
    std::string codes;
    for (int column = 0; column < columns; ++column) {
        const std::optional<std::uint8_t> address = addressAt(line, column);
        codes += address ? char(m_state.ddram[*ddramIndex(*address)]) : char(Space);
    }
    return codes;
}

} // namespace dio::sim
