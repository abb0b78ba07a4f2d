#pragma once

// The names of the card's lines, the same wherever a line is named (the command line, the Lines
// window, the watch's output, the check's report, the recording):
//   CN1.PA3   a line: connector, port, bit
//   CN2.PB    a port of 8 lines
//   CN1.PCL   port C's lower half, PC0-PC3; CN1.PCH its upper half, PC4-PC7
//   0 .. 47   a channel number: 8 * port + bit, in digits alone (no sign)
// The built-in names are taken in any case. A user's names file adds names of its own, one per
// line, "CN1.PA0 = pump", with '#' starting a comment; "CN1.PB = door active-low" marks the lines
// named active-low too: their level is told and set inverted (1 is a low line), as a
// photo-isolator board or a relay driver that pulls its line low has it. The file is UTF-8 text (a byte-order mark
// at its start is skipped); its lines end in LF, CR LF or CR. A name is a word in the user's own
// language ("pompé", "Ventil_3"), taken in any case of its ASCII letters.
//
// The halves of port C, port A and port B are also the chip's four direction groups.

#include "cards/i8255.h"
#include "cards/linelabels.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace dio::lines {

// Lines next to each other on one connector: one line, a port, or a half of port C.
struct LineSpan {
    int device = 0; // 0 = CN1, 1 = CN2
    int first = 0;  // the connector's line 0-23: PA0-PA7, PB0-PB7, PC0-PC7
    int width = 1;  // 1, 4 or 8

    static LineSpan line(int channel) { return {chipOfChannel(channel), lineInChip(channel), 1}; }
    static LineSpan port(int port) { return {chipOfPort(port), firstLineOfPort(portInChip(port)), BitsPerPort}; }

    // The span's lines among the connector's 24.
    std::uint32_t mask() const { return ((1u << width) - 1) << first; }
    int firstChannel() const { return channelOf(device, first); }
    // The largest value the span holds: 1, 0xF or 0xFF.
    unsigned maxValue() const { return (1u << width) - 1; }
    bool isLine() const { return width == 1; }

    bool operator==(const LineSpan &) const = default;
    auto operator<=>(const LineSpan &) const = default;
};

// One of a chip's four direction groups: port A, port B, port C's lower or upper half.
struct Group {
    // In the order of DirectionGroups.
    enum Which { PortA, PortB, PortCLower, PortCUpper };

    int device = 0;
    Which which = PortA;

    // The group that holds the connector's line 0-23.
    static Group containing(int device, int line);
    // The span is a whole group (CN1.PA, CN1.PB, CN1.PCL, CN1.PCH), or not.
    static std::optional<Group> of(LineSpan span);

    LineSpan span() const;
    std::uint32_t mask() const { return span().mask(); }
    // The bit of the mode-set word that makes the group an input.
    std::uint8_t inputBit() const;

    bool operator==(const Group &) const = default;
};

// "CN1", "CN2": the connector of device 0 or 1.
std::string connectorName(int device);
// "CN1.PA3", "CN2.PB", "CN1.PCL".
std::string nameOf(LineSpan span);
std::string nameOf(Group group);
std::string lineName(int channel);
// "CN1.PB2", or with the user's label "CN1.PB2 (valve)".
std::string namedLine(int channel, const LineLabels &labels);
// "CN1 PA3", "CN2 PB": the same as spoken, where a screen reader would spell the dot out.
std::string spokenName(LineSpan span);
// "CN1_PA3": the same, as a wire of the recording, where a dot would start a scope.
std::string wireName(int channel);

// A built-in name, in any case, or a channel number 0-47.
std::optional<LineSpan> parseLineName(std::string_view name);
// Why parseLineName() takes `name` for no line, as a phrase: "channel 48 is out of range:
// channels are 0-47", "CN3.PA names no connector: the card has CN1 and CN2"; "" for a name
// that is a line. `name` is quoted as it is given: the caller makes it printable.
std::string whyNotALine(std::string_view name);

// "0x5a": a value in hex, with at least `digits` digits.
std::string hexValue(unsigned value, int digits = 1);

// The names file at `path` opened for reading: without waiting (a FIFO without a writer would
// keep the program waiting for good), never as the program's terminal, and kept only when it is
// a regular file. -1, with `why` ("not a regular file", or the system's reason), when it is not.
int openNamesFile(const std::string &path, std::string &why);

// The user's own names for lines, on top of the built-in ones.
class LineNames {
public:
    // The names in the text of a names file; nullopt with `error` ("FILE:LINE: reason") when a
    // line names an unknown line, gives a name twice, or is not "LINE = NAME". The text of the
    // file in `error` is made printable, each byte that is not shown as itself written as \xNN.
    static std::optional<LineNames> parse(std::string_view text, const std::string &source, std::string &error);
    // The same, from the regular file at `path`, shown as `shownPath` in errors.
    static std::optional<LineNames> load(const std::string &path, const std::string &shownPath, std::string &error);

    // A built-in name or a user's name.
    std::optional<LineSpan> find(std::string_view name) const;
    // The user's name of exactly this span, or "".
    std::string userName(LineSpan span) const;
    // The user's name that a line goes by: its own, or else its half of port C's, or else its
    // port's; "" when none of them has one.
    std::string lineLabel(int channel) const;
    // "CN1.PA0 (pump)", or "CN1.PA0" without a user's name; a line by lineLabel(), another
    // span by its own name.
    std::string describe(LineSpan span) const;
    // Each line's lineLabel(), by channel.
    LineLabels lineLabels() const;
    // Whether a line is active-low: as its own line of the file says, or else its half of port
    // C's, or else its port's.
    bool activeLow(int channel) const;
    ActiveLowLines activeLowLines() const;

    bool empty() const { return m_byName.empty(); }

private:
    // Takes one line of a names file, without its comment; "" when taken, otherwise why not.
    std::string add(std::string_view line, int lineNumber, std::map<LineSpan, int> &namedOn);

    // The user's entry of the narrowest span of a line's three that has one: its own, its half
    // of port C's, its port's.
    const LineSpan *namedSpanOf(int channel) const;

    std::map<std::string, LineSpan, std::less<>> m_byName;
    std::map<LineSpan, std::string> m_bySpan;
    std::set<LineSpan> m_activeLow;
};

} // namespace dio::lines
