#pragma once

// How --watch prints an event, and the values of its options, with gpiomon's names and meanings
// where gpiomon has them:
//   --format FMT, one line per event, in which
//     %S  the time on the monotonic clock, in seconds with 9 decimals
//     %o  the channel, 0-47                   %l  the line's name, CN1.PA0
//     %n  the user's name of the line, or nothing
//     %d  the line's name with the user's, "CN1.PA0 (pump)" (the default format's)
//     %e  1 for a rising edge, 2 for a falling one, 0 for a level as the watch starts
//     %E  rising or falling, or high or low for a level as the watch starts
//     %v  the line's level after the event, 0 or 1
//     %%  a percent sign
//   periods (--idle-timeout, --debounce, --hold-period, --toggle): a number of milliseconds, or
//     of minutes, seconds, milliseconds or microseconds with the suffix m, s, ms or us ("1s",
//     "250ms", "500us", "1.5m"), as gpiomon and gpioset take them.
// Plain C++ without Qt.

#include "cards/lines/linenames.h"
#include "cards/lines/linewatch.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view DefaultWatchFormat = "%S %d %E";

// Why `format` cannot be used, or "" when it can.
std::string watchFormatError(std::string_view format);

// The event as `format` prints it, without the line's end.
std::string formatWatchEvent(std::string_view format, const dio::lines::WatchEvent &event,
                             const dio::lines::LineNames &names);

// A period such as "1s", "250ms", "500us", "2m" or "100" (milliseconds), 0 included; nothing
// for a text that is none, negative, or longer than a day.
std::optional<dio::Nanoseconds> parsePeriod(std::string_view text);

// A period as the user would write it: "10ms", "1.5s", "250us", "0".
std::string periodText(dio::Nanoseconds period);
