#include "cards/sim/boards/keypadboard.h"

namespace dio::sim {

namespace {

constexpr std::uint32_t ColumnLineShift = 8; // PB0 is connector line 8
constexpr std::uint8_t MatrixLines = 0x1F;   // five lines on each side

} // namespace

const std::array<KeypadBoard::Key, KeypadBoard::KeyCount> &KeypadBoard::keys()
{
    static constexpr std::array<Key, KeyCount> table{{
        {0x02, 0x10, "1", ""},
        {0x02, 0x08, "2", ""},
        {0x02, 0x04, "3", ""},
        {0x02, 0x01, "ENTER", ""},
        {0x02, 0x02, "SHIFT", ""},
        {0x01, 0x08, "0", ""},
        {0x01, 0x04, "SP", ""},
        {0x01, 0x02, "BS", ""},
        {0x01, 0x10, ".", "/"},
        {0x04, 0x10, "4", ""},
        {0x04, 0x08, "5", ""},
        {0x04, 0x04, "6", ""},
        {0x04, 0x01, "[->", ""},
        {0x04, 0x02, "*", ":"},
        {0x08, 0x10, "7", ""},
        {0x08, 0x08, "8", ""},
        {0x08, 0x04, "9", ""},
        {0x08, 0x02, "ESC", ""},
        {0x08, 0x01, "[<-", ""},
        {0x10, 0x10, "F1", "MENU"},
        {0x10, 0x08, "F2", "START"},
        {0x10, 0x04, "F3", "STOP"},
        {0x10, 0x02, "F4", "TRM"},
        {0x10, 0x01, "F5", "RCV"},
    }};
    return table;
}

int KeypadBoard::keyIndex(std::string_view legend)
{
    for (int key = 0; key < KeyCount; ++key) {
        if (keys()[key].legend == legend)
            return key;
    }
    return -1;
}

void KeypadBoard::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds)
{
    m_state.columnsHigh = std::uint8_t((outputs & levels) >> ColumnLineShift & MatrixLines);
    m_columnsDriven = std::uint8_t(outputs >> ColumnLineShift & MatrixLines);
}

std::uint32_t KeypadBoard::rowsHeldTo(std::uint8_t columns) const
{
    std::uint32_t rows = 0;
    for (int key = 0; key < KeyCount; ++key) {
        if (isHeld(key) && (keys()[key].column & columns))
            rows |= keys()[key].row;
    }
    return rows;
}

std::uint32_t KeypadBoard::drivenLines() const
{
    return rowsHeldTo(m_state.columnsHigh);
}

std::uint32_t KeypadBoard::driveMask() const
{
    return rowsHeldTo(m_columnsDriven);
}

void KeypadBoard::setKeyBits(std::uint32_t &bits, int key, bool on)
{
    const std::uint32_t changed = on ? bits | (1u << key) : bits & ~(1u << key);
    if (changed == bits)
        return;
    bits = changed;
    markChanged();
}

void KeypadBoard::press(int key)
{
    if (isKey(key))
        setKeyBits(m_state.pressed, key, true);
}

void KeypadBoard::release(int key)
{
    if (isKey(key))
        setKeyBits(m_state.pressed, key, false);
}

void KeypadBoard::toggleLatch(int key)
{
    if (isKey(key))
        setKeyBits(m_state.latched, key, !isLatched(key));
}

bool KeypadBoard::isHeld(int key) const
{
    return isKey(key) && ((m_state.pressed | m_state.latched) >> key & 1);
}

bool KeypadBoard::isLatched(int key) const
{
    return isKey(key) && (m_state.latched >> key & 1);
}

} // namespace dio::sim
