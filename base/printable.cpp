#include "base/printable.h"

#include <algorithm>
#include <array>

namespace dio {

namespace {

// The lead bytes of the multi-byte characters, and the second bytes each may have: the rows
// that narrow the second byte rule out overlong forms, surrogates and what lies past U+10FFFF.
struct LeadBytes {
    unsigned char first, last;
    std::size_t length;
    unsigned char secondFirst, secondLast;
};

constexpr unsigned char ContinuationFirst = 0x80;
constexpr unsigned char ContinuationLast = 0xBF;

constexpr std::array<LeadBytes, 8> MultiByteLeads{{
    {0xC2, 0xDF, 2, ContinuationFirst, ContinuationLast},
    {0xE0, 0xE0, 3, 0xA0, ContinuationLast}, // below U+0800: overlong
    {0xE1, 0xEC, 3, ContinuationFirst, ContinuationLast},
    {0xED, 0xED, 3, ContinuationFirst, 0x9F}, // U+D800 to U+DFFF: surrogates
    {0xEE, 0xEF, 3, ContinuationFirst, ContinuationLast},
    {0xF0, 0xF0, 4, 0x90, ContinuationLast}, // below U+10000: overlong
    {0xF1, 0xF3, 4, ContinuationFirst, ContinuationLast},
    {0xF4, 0xF4, 4, ContinuationFirst, 0x8F}, // past U+10FFFF
}};

unsigned char byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

bool inRange(unsigned char byte, unsigned char first, unsigned char last)
{
    return byte >= first && byte <= last;
}

// The code point of one well-formed UTF-8 character.
char32_t codePoint(std::string_view character)
{
    if (character.size() == 1)
        return byteAt(character, 0);
    char32_t value = byteAt(character, 0) & (0x7F >> character.size());
    for (std::size_t at = 1; at < character.size(); ++at)
        value = (value << 6) | (byteAt(character, at) & 0x3F);
    return value;
}

struct CodePoints {
    char32_t first, last;
};

constexpr std::array<CodePoints, 9> InvisibleCodePoints{{
    {0x00AD, 0x00AD}, // soft hyphen
    {0x061C, 0x061C}, // Arabic letter mark
    {0x180E, 0x180E}, // Mongolian vowel separator
    {0x200B, 0x200F}, // zero-width space, non-joiner and joiner; left-to-right and right-to-left marks
    {0x2028, 0x202E}, // line and paragraph separators; embeddings and overrides
    {0x2060, 0x2064}, // word joiner and invisible operators
    {0x2066, 0x206F}, // isolates and deprecated format characters
    {0xFEFF, 0xFEFF}, // zero-width no-break space, the byte-order mark
    {0xFFF9, 0xFFFB}, // interlinear annotation marks
}};

void appendEscaped(std::string &text, std::string_view bytes)
{
    constexpr std::string_view Digits = "0123456789abcdef";
    for (const char byte : bytes) {
        const unsigned char value = static_cast<unsigned char>(byte);
        text += "\\x";
        text += Digits[value >> 4];
        text += Digits[value & 0xF];
    }
}

// `bytes` on one line: a backslash doubled, the bytes of what is no well-formed UTF-8 and of a
// control character (or, with `escapeInvisible`, of an invisible character) as \xNN.
std::string shown(std::string_view bytes, bool escapeInvisible)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8CharacterLength(bytes.substr(at));
        const std::string_view character = bytes.substr(at, length > 0 ? length : 1);
        if (character == "\\")
            text += "\\\\";
        else if (length > 0 && !isControl(character) && !(escapeInvisible && isInvisible(character)))
            text += character;
        else
            appendEscaped(text, character);
        at += character.size();
    }
    return text;
}

} // namespace

std::size_t utf8CharacterLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const unsigned char lead = byteAt(bytes, 0);
    if (lead < ContinuationFirst)
        return 1;
    for (const LeadBytes &leads : MultiByteLeads) {
        if (!inRange(lead, leads.first, leads.last))
            continue;
        if (bytes.size() < leads.length || !inRange(byteAt(bytes, 1), leads.secondFirst, leads.secondLast))
            return 0;
        for (std::size_t at = 2; at < leads.length; ++at) {
            if (!inRange(byteAt(bytes, at), ContinuationFirst, ContinuationLast))
                return 0;
        }
        return leads.length;
    }
    return 0;
}

bool isControl(std::string_view character)
{
    const unsigned char lead = byteAt(character, 0);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7F;
    return lead == 0xC2 && byteAt(character, 1) < 0xA0;
}

bool isInvisible(std::string_view character)
{
    const char32_t value = codePoint(character);
    return std::any_of(InvisibleCodePoints.begin(), InvisibleCodePoints.end(),
                       [value](CodePoints range) { return value >= range.first && value <= range.last; });
}

std::string printable(std::string_view bytes)
{
    return shown(bytes, false);
}

std::string visiblyPrintable(std::string_view bytes)
{
    return shown(bytes, true);
}

} // namespace dio
