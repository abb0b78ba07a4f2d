#include "cards/checkreports.h"

#include "cards/lines/linenames.h"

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

std::string tap(const CardCheckReport &report, const std::string &title, const LineLabels &labels)
{
    std::string text = "TAP version 13\n# " + title + "\n1.." + std::to_string(ChannelCount) + '\n';
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const LineResult &line = report.lines[channel];
        text += std::string(line.passes() ? "ok " : "not ok ") + std::to_string(channel + 1) + " - "
                + lineTitle(channel, labels) + ": " + describe(line) + '\n';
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

std::string junitCase(int channel, const LineResult &line, const LineLabels &labels)
{
    const LinePlace place = placeOf(channel);
    std::string text = "    <testcase classname=\"" + place.connector + "\" name=\""
                       + xmlEscaped(lines::namedLine(channel, labels)) + "\"";
    if (line.passes())
        return text + "/>\n";
    const std::string verdict = describe(line);
    return text + ">\n      <failure type=\"" + verdict + "\" message=\"channel " + std::to_string(channel) + " ("
           + place.connector + " port " + place.port + " bit " + std::to_string(place.bit) + "): " + verdict
           + "\"/>\n    </testcase>\n";
}

std::string junit(const CardCheckReport &report, const std::string &title, const LineLabels &labels)
{
    const std::string counts = "tests=\"" + std::to_string(ChannelCount) + "\" failures=\""
                               + std::to_string(report.failingLines()) + "\" errors=\"0\"";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " + counts + ">\n  <testsuite name=\""
                       + xmlEscaped(title) + "\" " + counts + ">\n";
    for (int channel = 0; channel < ChannelCount; ++channel)
        text += junitCase(channel, report.lines[channel], labels);
    return text + "  </testsuite>\n</testsuites>\n";
}

// No field holds a comma, a quote or a line break (nor does a user's name), so none needs quoting.
std::string csv(const CardCheckReport &report, const LineLabels &labels)
{
    std::string text = "connector,port,bit,channel,line,name,result\n";
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const LinePlace place = placeOf(channel);
        text += place.connector + ',' + place.port + ',' + std::to_string(place.bit) + ',' + std::to_string(channel)
                + ',' + lines::lineName(channel) + ',' + labels[std::size_t(channel)] + ',' + describe(report.lines[channel]) + '\n';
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
                         const LineLabels &labels)
{
    switch (format) {
    case ReportFormat::Tap:
        return tap(report, title, labels);
    case ReportFormat::Junit:
        return junit(report, title, labels);
    case ReportFormat::Csv:
        return csv(report, labels);
    }
    return {};
}

} // namespace dio
