#include "commands/watchformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::string_view Specifiers = "SULoCclndeEv%";
constexpr std::string_view WallClockSpecifiers = "UL";

std::string seconds(dio::Nanoseconds time)
{
    const long long count = time.count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%09lld", count / 1000000000, count % 1000000000);
    return text;
}

// The time on the wall clock as ISO 8601 does, to the nanosecond: in UTC with its Z, or in the
// local time zone without one.
std::string dateAndTime(dio::Nanoseconds time, bool utc)
{
    const long long count = time.count();
    const time_t wholeSeconds = time_t(count / 1000000000);
    tm parts{};
    if (!(utc ? gmtime_r(&wholeSeconds, &parts) : localtime_r(&wholeSeconds, &parts)))
        return seconds(time);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%09lld%s", count % 1000000000, utc ? "Z" : "");
    return text;
}

// The whole of `format` read as specifiers and text: `take(specifier)` for each specifier, or
// `take(0)` with the character for text; false, with `error`, for a format that cannot be read.
template <typename Take>
bool readFormat(std::string_view format, Take take, std::string *error = nullptr)
{
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') {
            take(0, format[at]);
            continue;
        }
        if (++at == format.size()) {
            if (error)
                *error = "a lone % at its end; %% prints a percent sign";
            return false;
        }
        if (Specifiers.find(format[at]) == std::string_view::npos) {
            if (error)
                *error = "unknown specifier %" + std::string(1, format[at])
                         + "; the specifiers are %S, %U, %L, %o, %C, %c, %l, %n, %d, %e, %E, %v and %%";
            return false;
        }
        take(format[at], 0);
    }
    return true;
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
    case 'U':
        return dateAndTime(event.time, true);
    case 'L':
        return dateAndTime(event.time, false);
    case 'o':
        return std::to_string(dio::lineInChip(event.channel));
    case 'C':
        return std::to_string(event.channel);
    case 'c':
        return dio::lines::connectorName(dio::chipOfChannel(event.channel));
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

std::string defaultWatchFormat(EventTimeShown shown)
{
    switch (shown) {
    case EventTimeShown::Utc:
        return "%U\t%E\t%d";
    case EventTimeShown::LocalTime:
        return "%L\t%E\t%d";
    case EventTimeShown::Seconds:
        break;
    }
    return "%S\t%E\t%d";
}

std::string watchFormatError(std::string_view format)
{
    std::string error;
    readFormat(format, [](char, char) {}, &error);
    return error;
}

bool showsWallClock(std::string_view format)
{
    bool shows = false;
    readFormat(format, [&shows](char specifier, char) {
        shows = shows || (specifier != 0 && WallClockSpecifiers.find(specifier) != std::string_view::npos);
    });
    return shows;
}

std::string formatWatchEvent(std::string_view format, const dio::lines::WatchEvent &event,
                             const dio::lines::LineNames &names)
{
    std::string text;
    readFormat(format, [&](char specifier, char character) {
        if (specifier != 0)
            text += expanded(specifier, event, names);
        else
            text += character;
    });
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
