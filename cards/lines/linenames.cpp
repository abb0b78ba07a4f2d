#include "linenames.h"

#include "card.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace dio::lines {
namespace {

constexpr const char *PortLetters = "ABC";
// A names file is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize MaxNamesFileSize = 1 << 20;

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<int> number(std::string_view digits)
{
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// "CNn.P" followed by the port's part: "A3", "B", "CL", "CH".
std::optional<LineSpan> parseConnectorName(const std::string &name)
{
    if (name.size() < 6 || name.compare(0, 2, "CN") != 0 || name[3] != '.' || name[4] != 'P')
        return std::nullopt;
    const int device = name[2] - '1';
    const char *letter = std::strchr(PortLetters, name[5]);
    if (!isValidDevice(device) || name[5] == '\0' || !letter)
        return std::nullopt;
    const int port = int(letter - PortLetters);
    const std::string_view rest = std::string_view(name).substr(6);
    if (rest.empty())
        return LineSpan{device, 8 * port, 8};
    if (port == 2 && (rest == "L" || rest == "H"))
        return LineSpan{device, rest == "L" ? 16 : 20, 4};
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '7')
        return LineSpan{device, 8 * port + (rest[0] - '0'), 1};
    return std::nullopt;
}

// A user's name: a letter or '_' first, then letters, digits, '_', '-' or '.', so that it
// stands alone as an argument and in NAME=VALUE.
bool isUserName(std::string_view name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

} // namespace

Group Group::containing(int device, int line)
{
    if (line < 8)
        return {device, PortA};
    if (line < 16)
        return {device, PortB};
    return {device, line < 20 ? PortCLower : PortCUpper};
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
    constexpr std::array<LineSpan, 4> Spans{{{0, 0, 8}, {0, 8, 8}, {0, 16, 4}, {0, 20, 4}}};
    LineSpan span = Spans[which];
    span.device = device;
    return span;
}

std::uint8_t Group::inputBit() const
{
    using namespace controlword;
    constexpr std::array<std::uint8_t, 4> Bits{PortAInput, PortBInput, PortCLowerInput, PortCUpperInput};
    return Bits[which];
}

std::string nameOf(LineSpan span)
{
    std::string name = "CN" + std::to_string(span.device + 1) + ".P" + PortLetters[span.first / 8];
    if (span.width == 1)
        return name + char('0' + span.first % 8);
    if (span.width == 4)
        return name + (span.first == 16 ? 'L' : 'H');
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
    if (const std::optional<int> channel = number(name))
        return isValidChannel(*channel) ? std::optional(LineSpan::line(*channel)) : std::nullopt;
    return parseConnectorName(upper(name));
}

std::string whyNotALine(std::string_view name)
{
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "channel " + std::string(name) + " is out of range: channels are 0-47";
    const std::string named = upper(name);
    if (named.size() >= 3 && named.compare(0, 2, "CN") == 0 && (named.size() == 3 || named[3] == '.')
        && !isValidDevice(named[2] - '1'))
        return quoted + " names no connector: the card has CN1 and CN2";
    if (named.size() == 7 && named.compare(0, 2, "CN") == 0 && named[3] == '.' && named[4] == 'P'
        && std::strchr(PortLetters, named[5]) && named[5] != '\0' && named[6] >= '0' && named[6] <= '9')
        return quoted + " is out of range: a port's bits are 0-7";
    return "unknown line " + quoted + "; lines are named as CN1.PA3, CN2.PB, CN1.PCL, CN1.PCH or 0-47";
}

std::optional<LineNames> LineNames::parse(std::string_view text, const std::string &source, std::string &error)
{
    LineNames names;
    int lineNumber = 0;
    std::map<LineSpan, int> namedOn;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const auto fail = [&](const std::string &reason) {
            error = source + ":" + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        };
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("expected LINE = NAME, as in CN1.PA0 = pump");
        const std::string_view lineText = trimmed(line.substr(0, equals));
        const std::string_view name = trimmed(line.substr(equals + 1));
        const std::optional<LineSpan> span = parseLineName(lineText);
        if (!span)
            return fail(whyNotALine(lineText));
        if (!isUserName(name))
            return fail("\"" + std::string(name) + "\" cannot be a name: it starts with a letter or _ and holds only letters, digits, _, - and .");
        if (parseLineName(name))
            return fail("\"" + std::string(name) + "\" is a line's own name already");
        if (const auto taken = names.m_byName.find(upper(name)); taken != names.m_byName.end())
            return fail("the name \"" + std::string(name) + "\" is given twice: to " + nameOf(taken->second) + " already on line "
                        + std::to_string(namedOn[taken->second]));
        if (const auto named = names.m_bySpan.find(*span); named != names.m_bySpan.end())
            return fail(nameOf(*span) + " is named twice: \"" + named->second + "\" on line " + std::to_string(namedOn[*span]));
        names.m_byName.emplace(upper(name), *span);
        names.m_bySpan.emplace(*span, std::string(name));
        namedOn[*span] = lineNumber;
    }
    return names;
}

std::optional<LineNames> LineNames::load(const std::string &path, const std::string &shownPath, std::string &error)
{
    // A FIFO or a device could keep the program waiting for good.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = shownPath + ": cannot read the names: not a regular file";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = shownPath + ": cannot read the names: " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    std::array<char, 4096> buffer{};
    std::streamsize total = 0;
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        total += file.gcount();
        if (total > MaxNamesFileSize) {
            error = shownPath + ": cannot read the names: larger than a names file can be (1 MiB)";
            return std::nullopt;
        }
        text.write(buffer.data(), file.gcount());
    }
    if (file.bad()) {
        error = shownPath + ": cannot read the names: " + std::strerror(errno);
        return std::nullopt;
    }
    return parse(text.str(), shownPath, error);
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

LineLabels LineNames::lineLabels() const
{
    LineLabels labels;
    for (const auto &[span, name] : m_bySpan) {
        if (span.isLine())
            labels[std::size_t(span.firstChannel())] = name;
    }
    return labels;
}

std::string LineNames::describe(LineSpan span) const
{
    const std::string name = userName(span);
    return name.empty() ? nameOf(span) : nameOf(span) + " (" + name + ")";
}

} // namespace dio::lines
