#include "cards/lines/linenames.h"

#include "base/printable.h"
#include "cards/card.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dio::lines {
namespace {

// What a connector's name starts with: "CN1", "CN2".
constexpr std::string_view ConnectorPrefix = "CN";
// A names file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t MaxNamesFileSize = 1 << 20;
// What some editors put at the start of a UTF-8 file.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The character classes below are ASCII's alone, whatever the locale: in a locale of single-byte
// characters, <cctype> would take a byte of a UTF-8 character for a letter or a space of its own.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return result;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first line of `text`, taken off it without its end: a line ends in LF, CR LF or a CR alone.
std::string_view takeLine(std::string_view &text)
{
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(text.substr(end, 2) == "\r\n" ? end + 2 : std::min(end + 1, text.size()));
    return line;
}

// Why a name names no line.
enum class NotALine { ChannelOutOfRange, SignedChannel, NoSuchConnector, BitOutOfRange, Unknown };

// What a name comes to: the span it names, or why it names none.
using ParsedName = std::variant<LineSpan, NotALine>;

// Digits alone: a channel 0-47, or one out of range however many digits it has.
ParsedName parseChannel(std::string_view digits)
{
    int channel = 0;
    const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), channel);
    if (read.ec == std::errc() && isValidChannel(channel))
        return LineSpan::line(channel);
    return NotALine::ChannelOutOfRange;
}

// What follows a port's letter: nothing for the whole port, L or H for a half of port C, or a bit.
ParsedName parsePortPart(int device, int portOfChip, std::string_view rest)
{
    if (rest.empty())
        return LineSpan::port(portOf(device, portOfChip));
    if (portOfChip == PortC && (rest == "L" || rest == "H"))
        return Group{device, rest == "L" ? Group::PortCLower : Group::PortCUpper}.span();
    if (rest.size() != 1 || !isDigit(rest[0]))
        return NotALine::Unknown;
    const int bit = rest[0] - '0';
    if (bit >= BitsPerPort)
        return NotALine::BitOutOfRange;
    return LineSpan{device, firstLineOfPort(portOfChip) + bit, 1};
}

// "CNn.P" followed by the port's part: "A3", "B", "CL", "CH"; `name` in capitals.
ParsedName parseConnectorName(std::string_view name)
{
    if (name.size() < 3 || !name.starts_with(ConnectorPrefix))
        return NotALine::Unknown;
    const int device = name[2] - '1';
    if (!isValidDevice(device))
        return name.size() == 3 || name[3] == '.' ? NotALine::NoSuchConnector : NotALine::Unknown;
    if (name.size() < 6 || name[3] != '.' || name[4] != 'P')
        return NotALine::Unknown;
    const int portOfChip = name[5] - portLetter(0);
    if (portOfChip < 0 || portOfChip >= PortsPerChip)
        return NotALine::Unknown;
    return parsePortPart(device, portOfChip, name.substr(6));
}

// The one reading of the names grammar, for parseLineName() and whyNotALine() alike.
ParsedName parseName(std::string_view name)
{
    if (allDigits(name))
        return parseChannel(name);
    if ((name.starts_with('-') || name.starts_with('+')) && allDigits(name.substr(1)))
        return NotALine::SignedChannel;
    return parseConnectorName(upper(name));
}

// The spaces of Unicode beyond ASCII's: no-break, Ogham, en quad to hair space, narrow
// no-break, medium mathematical and ideographic.
bool isWideSpace(std::string_view character)
{
    constexpr std::array<std::string_view, 16> Spaces{
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    return std::find(Spaces.begin(), Spaces.end(), character) != Spaces.end();
}

// The word after a name that marks its lines active-low, in any case.
constexpr std::string_view ActiveLow = "active-low";

// Takes the word active-low off the end of `name`, after a space; whether it was there.
bool takeActiveLow(std::string_view &name)
{
    if (name.size() <= ActiveLow.size())
        return false;
    const std::size_t at = name.size() - ActiveLow.size();
    if (!isSpace(name[at - 1]) || upper(name.substr(at)) != upper(ActiveLow))
        return false;
    name = trimmed(name.substr(0, at));
    return true;
}

// One character of a user's name, after the first: an ASCII letter or digit, '_', '-' or '.',
// or a character beyond ASCII that shows and is no space, a letter of the user's language.
bool belongsInName(std::string_view character)
{
    if (character.size() > 1)
        return !isWideSpace(character);
    const char c = character[0];
    return isLetter(c) || isDigit(c) || c == '_' || c == '-' || c == '.';
}

// Why `name` cannot be a user's name, or "" when it can. A name is UTF-8 text that stands alone
// as an argument and in NAME=VALUE: a letter (of any language) or '_' first, then letters,
// digits, '_', '-' or '.'.
std::string whyNotAUserName(std::string_view name)
{
    const std::string rule = "it starts with a letter or _ and holds only letters, digits, _, - and .";
    if (name.empty() || isDigit(name[0]) || name[0] == '-' || name[0] == '.')
        return rule;
    bool fits = true;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = utf8CharacterLength(name.substr(at));
        if (length == 0)
            return "it is not UTF-8 text";
        const std::string_view character = name.substr(at, length);
        if (isControl(character))
            return "it holds a control character";
        if (isInvisible(character))
            return "it holds an invisible character";
        fits = fits && belongsInName(character);
        at += length;
    }
    return fits ? std::string() : rule;
}

// The rest of the file open on `fd` appended to `text`; "" when read, otherwise why not.
std::string readAll(int fd, std::string &text)
{
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::strerror(errno);
        if (got == 0)
            return {};
        if (text.size() + std::size_t(got) > MaxNamesFileSize)
            return "larger than a names file can be (1 MiB)";
        text.append(buffer.data(), std::size_t(got));
    }
}

// The names file at `path` read into `text`; "" when read, otherwise why not. The path is
// checked before it is opened, so that a device (which may act on being opened) is not, and the
// file once open, should a FIFO or a device have taken its place in between.
std::string readNamesFile(const std::string &path, std::string &text)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return "not a regular file";
    std::string why;
    const int fd = openNamesFile(path, why);
    if (fd < 0)
        return why;
    why = readAll(fd, text);
    ::close(fd);
    return why;
}

} // namespace

Group Group::containing(int device, int line)
{
    Which which = PortA;
    while (which < PortCUpper && line >= DirectionGroups[which + 1].first)
        which = Which(which + 1);
    return {device, which};
}

std::optional<Group> Group::of(LineSpan span)
{
    const Group group = containing(span.device, span.first);
    if (group.span() != span)
        return std::nullopt;
    return group;
}

LineSpan Group::span() const
{
    const DirectionGroup &group = DirectionGroups[which];
    return {device, group.first, group.width};
}

std::uint8_t Group::inputBit() const
{
    return DirectionGroups[which].inputBit;
}

std::string connectorName(int device)
{
    return std::string(ConnectorPrefix) + std::to_string(device + 1);
}

std::string nameOf(LineSpan span)
{
    std::string name = connectorName(span.device) + ".P" + portLetter(span.first / BitsPerPort);
    if (span.width == 1)
        return name + char('0' + span.first % BitsPerPort);
    if (span.width == HalfPortWidth)
        return name + (span.first == PortCLowerFirst ? 'L' : 'H');
    return name;
}

std::string nameOf(Group group)
{
    return nameOf(group.span());
}

std::string lineName(int channel)
{
    return nameOf(LineSpan::line(channel));
}

std::string namedLine(int channel, const LineLabels &labels)
{
    const std::string &label = labels[std::size_t(channel)];
    return label.empty() ? lineName(channel) : lineName(channel) + " (" + label + ')';
}

std::string spokenName(LineSpan span)
{
    std::string name = nameOf(span);
    std::replace(name.begin(), name.end(), '.', ' ');
    return name;
}

std::string wireName(int channel)
{
    std::string name = lineName(channel);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

std::optional<LineSpan> parseLineName(std::string_view name)
{
    const ParsedName parsed = parseName(name);
    if (const LineSpan *span = std::get_if<LineSpan>(&parsed))
        return *span;
    return std::nullopt;
}

std::string whyNotALine(std::string_view name)
{
    const ParsedName parsed = parseName(name);
    const NotALine *reason = std::get_if<NotALine>(&parsed);
    if (!reason)
        return {};
    const std::string quoted = "\"" + std::string(name) + "\"";
    switch (*reason) {
    case NotALine::ChannelOutOfRange:
        return "channel " + std::string(name) + " is out of range: channels are 0-47";
    case NotALine::SignedChannel:
        return quoted + " is no channel: channels are 0-47, written without a sign";
    case NotALine::NoSuchConnector:
        return quoted + " names no connector: the card has CN1 and CN2";
    case NotALine::BitOutOfRange:
        return quoted + " is out of range: a port's bits are 0-7";
    case NotALine::Unknown:
        break;
    }
    return "unknown line " + quoted + "; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47";
}

std::string hexValue(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::optional<LineNames> LineNames::parse(std::string_view text, const std::string &source, std::string &error)
{
    LineNames names;
    std::map<LineSpan, int> namedOn;
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    for (int lineNumber = 1; !text.empty(); ++lineNumber) {
        const std::string_view line = takeLine(text);
        const std::string reason = names.add(line.substr(0, line.find('#')), lineNumber, namedOn);
        if (!reason.empty()) {
            error = source + ":" + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        }
    }
    return names;
}

std::string LineNames::add(std::string_view line, int lineNumber, std::map<LineSpan, int> &namedOn)
{
    line = trimmed(line);
    if (line.empty())
        return {};
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return "expected LINE = NAME, as in CN1.PA0 = pump";
    const std::string_view lineText = trimmed(line.substr(0, equals));
    std::string_view nameText = trimmed(line.substr(equals + 1));
    const bool activeLow = takeActiveLow(nameText);
    const std::string name(nameText);
    const std::optional<LineSpan> span = parseLineName(lineText);
    if (!span)
        return whyNotALine(visiblyPrintable(lineText));
    if (upper(name) == upper(ActiveLow))
        return "active-low follows a name: LINE = NAME active-low, as in CN1.PA0 = door active-low";
    if (const std::string why = whyNotAUserName(name); !why.empty())
        return "\"" + visiblyPrintable(name) + "\" cannot be a name: " + why;
    if (parseLineName(name))
        return "\"" + name + "\" is a line's own name already";
    if (const auto taken = m_byName.find(upper(name)); taken != m_byName.end())
        return "the name \"" + name + "\" is given twice: to " + nameOf(taken->second) + " already on line "
               + std::to_string(namedOn[taken->second]);
    if (const auto named = m_bySpan.find(*span); named != m_bySpan.end())
        return nameOf(*span) + " is named twice: \"" + named->second + "\" on line " + std::to_string(namedOn[*span]);
    m_byName.emplace(upper(name), *span);
    m_bySpan.emplace(*span, name);
    if (activeLow)
        m_activeLow.insert(*span);
    namedOn[*span] = lineNumber;
    return {};
}

int openNamesFile(const std::string &path, std::string &why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<LineNames> LineNames::load(const std::string &path, const std::string &shownPath, std::string &error)
{
    std::string text;
    if (const std::string why = readNamesFile(path, text); !why.empty()) {
        error = shownPath + ": cannot read the names: " + why;
        return std::nullopt;
    }
    return parse(text, shownPath, error);
}

std::optional<LineSpan> LineNames::find(std::string_view name) const
{
    if (const std::optional<LineSpan> span = parseLineName(name))
        return span;
    if (const auto found = m_byName.find(upper(name)); found != m_byName.end())
        return found->second;
    return std::nullopt;
}

std::string LineNames::userName(LineSpan span) const
{
    const auto found = m_bySpan.find(span);
    return found == m_bySpan.end() ? std::string() : found->second;
}

std::string LineNames::lineLabel(int channel) const
{
    const LineSpan *span = namedSpanOf(channel);
    return span ? m_bySpan.at(*span) : std::string();
}

const LineSpan *LineNames::namedSpanOf(int channel) const
{
    const LineSpan line = LineSpan::line(channel);
    const std::array<LineSpan, 3> narrowestFirst{line, Group::containing(line.device, line.first).span(),
                                                 LineSpan::port(portOfChannel(channel))};
    for (const LineSpan &span : narrowestFirst) {
        if (const auto found = m_bySpan.find(span); found != m_bySpan.end())
            return &found->first;
    }
    return nullptr;
}

bool LineNames::activeLow(int channel) const
{
    const LineSpan *span = namedSpanOf(channel);
    return span && m_activeLow.count(*span) != 0;
}

ActiveLowLines LineNames::activeLowLines() const
{
    ActiveLowLines lines{};
    for (int channel = 0; channel < ChannelCount; ++channel) {
        if (activeLow(channel))
            lines[std::size_t(chipOfChannel(channel))] |= 1u << lineInChip(channel);
    }
    return lines;
}

LineLabels LineNames::lineLabels() const
{
    LineLabels labels;
    for (int channel = 0; channel < ChannelCount; ++channel)
        labels[std::size_t(channel)] = lineLabel(channel);
    return labels;
}

std::string LineNames::describe(LineSpan span) const
{
    const std::string name = span.isLine() ? lineLabel(span.firstChannel()) : userName(span);
    return name.empty() ? nameOf(span) : nameOf(span) + " (" + name + ")";
}

} // namespace dio::lines
