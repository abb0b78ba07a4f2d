#include "cards/checkreports.h"

#include "cards/lines/linenames.h"

#include <cstdio>
#include <ctime>

namespace dio {

namespace {

// Where a channel's line is, as the text table says it: "CN1 port 1 (B) bit 2".
struct LinePlace {
    std::string connector; // "CN1"
    std::string port;      // "1 (B)"
    int bit;
};

LinePlace placeOf(int channel)
{
    const int port = portOfChannel(channel);
    return {lines::connectorName(chipOfPort(port)), std::to_string(port) + " (" + portLetter(portInChip(port)) + ')',
            bitOfChannel(channel)};
}

// "CN1.PB2 (CN1 port 1 (B) bit 2, channel 10)", or "CN1.PB2 (valve) (CN1 port 1 ...".
std::string lineTitle(int channel, const LineLabels &labels)
{
    const LinePlace place = placeOf(channel);
    return lines::namedLine(channel, labels) + " (" + place.connector + " port " + place.port + " bit " + std::to_string(place.bit)
           + ", channel " + std::to_string(channel) + ')';
}

// What a failing line's message says: "channel 10 (CN1 port 1 (B) bit 2): stuck at 1".
std::string failureMessage(int channel, const LineResult &line, const ActiveLowLines &activeLow)
{
    const LinePlace place = placeOf(channel);
    return "channel " + std::to_string(channel) + " (" + place.connector + " port " + place.port + " bit "
           + std::to_string(place.bit) + "): " + describe(line, isActiveLow(activeLow, channel));
}

std::string decimals(double value, int places)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

std::string seconds(Nanoseconds time)
{
    return decimals(double(time.count()) / 1e9, 6);
}

// A failing line's YAML diagnostic, indented under its test line as TAP 13 has it. The message
// holds no quote or backslash, so that it needs no escapes within its quotes.
std::string tapDiagnostic(int channel, const CardCheckReport &report, const ActiveLowLines &activeLow)
{
    return "  ---\n  message: \"" + failureMessage(channel, report.lines[channel], activeLow)
           + "\"\n  severity: fail\n  duration_ms: " + decimals(double(report.lineTimes[channel].count()) / 1e6, 3)
           + "\n  ...\n";
}

std::string tap(const CardCheckReport &report, const std::string &title, const LineLabels &labels,
                const ActiveLowLines &activeLow)
{
    std::string text = "TAP version 13\n# " + title + "\n1.." + std::to_string(ChannelCount) + '\n';
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const LineResult &line = report.lines[channel];
        text += std::string(line.passes() ? "ok " : "not ok ") + std::to_string(channel + 1) + " - "
                + lineTitle(channel, labels) + ": " + describe(line, isActiveLow(activeLow, channel)) + '\n';
        if (!line.passes())
            text += tapDiagnostic(channel, report, activeLow);
    }
    return text;
}

// The entity that stands for `c` in XML text and attributes, or nullptr when it stands for itself.
const char *xmlEntity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

std::string xmlEscaped(const std::string &text)
{
    std::string escaped;
    for (const char c : text) {
        if (const char *entity = xmlEntity(c))
            escaped += entity;
        else
            escaped += c;
    }
    return escaped;
}

std::string junitCase(int channel, const CardCheckReport &report, const LineLabels &labels,
                      const ActiveLowLines &activeLow)
{
    const LineResult &line = report.lines[channel];
    std::string text = "    <testcase classname=\"" + placeOf(channel).connector + "\" name=\""
                       + xmlEscaped(lines::namedLine(channel, labels)) + "\" time=\""
                       + seconds(report.lineTimes[channel]) + "\"";
    if (line.passes())
        return text + "/>\n";
    return text + ">\n      <failure type=\"" + describe(line, isActiveLow(activeLow, channel)) + "\" message=\""
           + failureMessage(channel, line, activeLow)
           + "\"/>\n    </testcase>\n";
}

// "2024-05-17T14:03:09": local time without a zone, as the JUnit schema's timestamp.
std::string junitTimestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t since = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[32] = {};
    if (localtime_r(&since, &local))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string junit(const CardCheckReport &report, const std::string &title, const CheckOccasion &occasion,
                  const LineLabels &labels, const ActiveLowLines &activeLow)
{
    const std::string counts = "tests=\"" + std::to_string(ChannelCount) + "\" failures=\""
                               + std::to_string(report.failingLines()) + "\" errors=\"0\" time=\""
                               + seconds(report.time) + "\"";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + counts + ">\n  <testsuite name=\""
                       + xmlEscaped(title) + "\" " + counts + " timestamp=\"" + junitTimestamp(occasion.started)
                       + "\" hostname=\"" + xmlEscaped(occasion.host) + "\">\n";
    for (int channel = 0; channel < ChannelCount; ++channel)
        text += junitCase(channel, report, labels, activeLow);
    return text + "  </testsuite>\n</testsuites>\n";
}

// No field holds a comma, a quote or a line break (nor does a user's name), so none needs quoting.
std::string csv(const CardCheckReport &report, const LineLabels &labels, const ActiveLowLines &activeLow)
{
    std::string text = "connector,port,bit,channel,line,name,result\n";
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const LinePlace place = placeOf(channel);
        text += place.connector + ',' + place.port + ',' + std::to_string(place.bit) + ',' + std::to_string(channel)
                + ',' + lines::lineName(channel) + ',' + labels[std::size_t(channel)] + ','
                + describe(report.lines[channel], isActiveLow(activeLow, channel)) + '\n';
    }
    return text;
}

} // namespace

std::optional<ReportFormat> reportFormatNamed(std::string_view name)
{
    if (name == "tap")
        return ReportFormat::Tap;
    if (name == "junit")
        return ReportFormat::Junit;
    if (name == "csv")
        return ReportFormat::Csv;
    return std::nullopt;
}

std::string formatReport(ReportFormat format, const CardCheckReport &report, const std::string &title,
                         const CheckOccasion &occasion, const LineLabels &labels, const ActiveLowLines &activeLow)
{
    switch (format) {
    case ReportFormat::Tap:
        return tap(report, title, labels, activeLow);
    case ReportFormat::Junit:
        return junit(report, title, occasion, labels, activeLow);
    case ReportFormat::Csv:
        return csv(report, labels, activeLow);
    }
    return {};
}

} // namespace dio
