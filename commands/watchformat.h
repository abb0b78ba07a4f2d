#pragma once

// How --watch prints an event, and the values of its options, with gpiomon's names and meanings
// where gpiomon has them (libgpiod 2's gpiomon; its specifiers are %o, %l, %c, %e, %E, %S, %U
// and %L, and the others are this program's own):
//   --format FMT, one line per event, in which
//     %S  the time in seconds with 9 decimals, on the event clock (since the epoch on the wall clock)
//     %U  the time on the wall clock in UTC, 2024-05-17T09:30:12.123456789Z
//     %L  the time on the wall clock in the local time zone, 2024-05-17T11:30:12.123456789
//     %o  the line's offset within its chip, 0-23     %C  the card's channel, 0-47
//     %c  the chip, by its connector: CN1 or CN2      %l  the line's name, CN1.PA0
//     %n  the user's name of the line, or nothing
//     %d  the line's name with the user's, "CN1.PA0 (pump)" (the default format's)
//     %e  1 for a rising edge, 2 for a falling one, 0 for a level as the watch starts
//     %E  rising or falling, or high or low for a level as the watch starts
//     %v  the line's level after the event, 0 or 1
//     %%  a percent sign
//   The default format has gpiomon's columns, time, edge and line, between tabs: "%S\t%E\t%d",
//   with %U or %L for the time on the wall clock.
//   periods (--idle-timeout, --debounce, --hold-period, --toggle): a number of milliseconds, or
//     of minutes, seconds, milliseconds or microseconds with the suffix m, s, ms or us ("1s",
//     "250ms", "500us", "1.5m"), as gpiomon and gpioset take them.
// Plain C++ without Qt.

#include "cards/lines/linenames.h"
#include "cards/lines/linewatch.h"

#include <optional>
#include <string>
#include <string_view>

// How the default format shows an event's time: in seconds on the event clock, or on the wall
// clock in UTC or local time.
enum class EventTimeShown { Seconds, Utc, LocalTime };

std::string defaultWatchFormat(EventTimeShown shown = EventTimeShown::Seconds);

// Why `format` cannot be used, or "" when it can.
std::string watchFormatError(std::string_view format);
// True when `format` shows the time on the wall clock (%U, %L).
bool showsWallClock(std::string_view format);

// The event as `format` prints it, without the line's end.
std::string formatWatchEvent(std::string_view format, const dio::lines::WatchEvent &event,
                             const dio::lines::LineNames &names);

// A period such as "1s", "250ms", "500us", "2m" or "100" (milliseconds), 0 included; nothing
// for a text that is none, negative, or longer than a day.
std::optional<dio::Nanoseconds> parsePeriod(std::string_view text);

// A period as the user would write it: "10ms", "1.5s", "250us", "0".
std::string periodText(dio::Nanoseconds period);
