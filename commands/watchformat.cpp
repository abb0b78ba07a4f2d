#include "commands/watchformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::string_view Specifiers = "SolndeEv%";

std::string seconds(dio::Nanoseconds time)
{
    const long long count = time.count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%09lld", count / 1000000000, count % 1000000000);
    return text;
}

int eventNumber(dio::lines::WatchEvent::Kind kind)
{
    using Event = dio::lines::WatchEvent;
    return kind == Event::Rising ? 1 : kind == Event::Falling ? 2 : 0;
}

const char *eventWord(dio::lines::WatchEvent::Kind kind)
{
    using Event = dio::lines::WatchEvent;
    switch (kind) {
    case Event::Rising:
        return "rising";
    case Event::Falling:
        return "falling";
    case Event::InitialLow:
        return "low";
    case Event::InitialHigh:
        return "high";
    }
    return "";
}

std::string expanded(char specifier, const dio::lines::WatchEvent &event, const dio::lines::LineNames &names)
{
    const dio::lines::LineSpan line = dio::lines::LineSpan::line(event.channel);
    switch (specifier) {
    case 'S':
        return seconds(event.time);
    case 'o':
        return std::to_string(event.channel);
    case 'l':
        return dio::lines::nameOf(line);
    case 'n':
        return names.lineLabel(event.channel);
    case 'd':
        return names.describe(line);
    case 'e':
        return std::to_string(eventNumber(event.kind));
    case 'E':
        return eventWord(event.kind);
    case 'v':
        return event.high() ? "1" : "0";
    default:
        return "%";
    }
}

} // namespace

std::string watchFormatError(std::string_view format)
{
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%')
            continue;
        if (++at == format.size())
            return "a lone % at its end; %% prints a percent sign";
        if (Specifiers.find(format[at]) == std::string_view::npos)
            return "unknown specifier %" + std::string(1, format[at])
                   + "; the specifiers are %S, %o, %l, %n, %d, %e, %E, %v and %%";
    }
    return {};
}

std::string formatWatchEvent(std::string_view format, const dio::lines::WatchEvent &event,
                             const dio::lines::LineNames &names)
{
    std::string text;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] == '%' && at + 1 < format.size())
            text += expanded(format[++at], event, names);
        else
            text += format[at];
    }
    return text;
}

std::optional<dio::Nanoseconds> parsePeriod(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    const std::string_view unit(end, std::size_t(text.data() + text.size() - end));
    double nanosecondsPerUnit = 0;
    if (unit.empty() || unit == "ms")
        nanosecondsPerUnit = 1e6;
    else if (unit == "s")
        nanosecondsPerUnit = 1e9;
    else if (unit == "m")
        nanosecondsPerUnit = 60e9;
    else if (unit == "us")
        nanosecondsPerUnit = 1e3;
    else
        return std::nullopt;
    const double nanoseconds = value * nanosecondsPerUnit;
    // A day at most: longer is no period a command waits for, and could overflow the clock.
    if (nanoseconds > 86400e9)
        return std::nullopt;
    return dio::Nanoseconds(static_cast<long long>(std::llround(nanoseconds)));
}

std::string periodText(dio::Nanoseconds period)
{
    const long long count = period.count();
    char text[32];
    if (count == 0)
        return "0";
    if (count % 1000000 != 0 && count < 1000000)
        std::snprintf(text, sizeof text, "%gus", double(count) / 1e3);
    else if (count < 1000000000)
        std::snprintf(text, sizeof text, "%gms", double(count) / 1e6);
    else
        std::snprintf(text, sizeof text, "%gs", double(count) / 1e9);
    return text;
}
