#include "commands/linecommand.h"

#include "base/exitstatus.h"
#include "base/printable.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"
#include "cards/vcdwriter.h"
#include "timing/precisewait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>

namespace {

using dio::ExitStatus;
using dio::lines::Direction;
using dio::lines::hexValue;
using dio::lines::Group;
using dio::lines::LineSpan;
using dio::lines::Outcome;

// How often a watch looks whether the reader of its output went away, when it prints nothing.
constexpr auto ReaderCheckInterval = std::chrono::milliseconds(50);

// "0x5a", "90", "0b1011".
std::optional<unsigned> parseValue(std::string_view text)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X' || text[1] == 'b' || text[1] == 'B')) {
        base = (text[1] == 'x' || text[1] == 'X') ? 16 : 2;
        text.remove_prefix(2);
    }
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFu)
        return std::nullopt;
    return unsigned(value);
}

} // namespace

std::string shownValue(LineSpan span, unsigned value)
{
    return span.isLine() ? std::to_string(value) : hexValue(value, span.width / 4);
}

namespace {

// Splits "NAME=VALUE" at its '='; false when it has none.
bool splitAssignment(const std::string &argument, std::string &name, std::string &value)
{
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos)
        return false;
    name = argument.substr(0, equals);
    value = argument.substr(equals + 1);
    return true;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class Resolver {
public:
    Resolver(LineRequest &request, std::string &error) : m_request(request), m_error(error) {}

    std::optional<LineSpan> span(const char *option, const std::string &name)
    {
        if (const std::optional<LineSpan> found = m_request.names.find(name))
            return found;
        fail(option, dio::lines::whyNotALine(dio::printable(name)));
        return std::nullopt;
    }

    bool direction(const std::string &argument)
    {
        std::string name;
        std::string word;
        if (!splitAssignment(argument, name, word))
            return fail("--direction", "\"" + dio::printable(argument) + "\" is not GROUP=in or GROUP=out, as in CN1.PA=out");
        const std::optional<LineSpan> found = span("--direction", name);
        if (!found)
            return false;
        const std::string directionWord = lower(word);
        if (directionWord != "in" && directionWord != "out")
            return fail("--direction", "\"" + dio::printable(word) + "\" is no direction: in or out");
        const Direction direction = directionWord == "out" ? Direction::Output : Direction::Input;
        std::vector<Group> groups;
        if (const std::optional<Group> group = Group::of(*found))
            groups.push_back(*group);
        else if (found->width == 8 && found->first == 16)
            groups = {{found->device, Group::PortCLower}, {found->device, Group::PortCUpper}};
        else
            return fail("--direction", dio::lines::nameOf(*found) + " is not a group: directions are set for a port A or B, "
                                       "port C's halves (PCL, PCH) or the whole port C, as in CN" +
                                           std::to_string(found->device + 1) + ".PA=out");
        for (const Group group : groups) {
            for (const auto &[given, givenDirection] : m_request.directions) {
                if (given == group && givenDirection != direction)
                    return fail("--direction", dio::lines::nameOf(group) + " is given both directions, in and out");
            }
            m_request.directions.emplace_back(group, direction);
        }
        return true;
    }

    bool set(const std::string &argument)
    {
        std::string name;
        std::string text;
        if (!splitAssignment(argument, name, text))
            return fail("--set", "\"" + dio::printable(argument) + "\" is not NAME=VALUE, as in CN1.PA=0x5a or CN1.PA3=1");
        const std::optional<LineSpan> found = span("--set", name);
        if (!found)
            return false;
        const std::optional<unsigned> value = parseValue(text);
        if (!value)
            return fail("--set", "\"" + dio::printable(text) + "\" is no value: a number such as 1, 90, 0x5a or 0b1011");
        if (*value > found->maxValue())
            return fail("--set", dio::printable(text) + " does not fit " + dio::lines::nameOf(*found)
                                     + (found->isLine() ? ", a line: 0 or 1" : ": 0 to " + hexValue(found->maxValue())));
        m_request.sets.emplace_back(*found, *value);
        return true;
    }

    bool get(const std::string &name)
    {
        const std::optional<LineSpan> found = span("--get", name);
        if (found)
            m_request.gets.push_back(*found);
        return found.has_value();
    }

    bool watch(const std::string &name)
    {
        const std::optional<LineSpan> found = span("--watch", name);
        if (!found)
            return false;
        for (int channel = found->firstChannel(); channel < found->firstChannel() + found->width; ++channel) {
            std::vector<int> &watched = m_request.watched;
            if (std::find(watched.begin(), watched.end(), channel) == watched.end())
                watched.push_back(channel);
        }
        return true;
    }

private:
    bool fail(const char *option, const std::string &why)
    {
        m_error = std::string("option ") + option + ": " + why;
        return false;
    }

    LineRequest &m_request;
    std::string &m_error;
};

// What the request would drive, as the user gave it: "--direction CN1.PA=out, --set CN1.PA=0x5a".
std::string drivingAsked(const LineRequest &request)
{
    std::string text;
    const auto add = [&text](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    for (const auto &[group, direction] : request.directions)
        add("--direction " + dio::lines::nameOf(group) + (direction == Direction::Output ? "=out" : "=in"));
    for (const auto &[span, value] : request.sets)
        add("--set " + dio::lines::nameOf(span) + '=' + shownValue(span, value));
    if (!request.togglePeriods.empty()) {
        std::string periods;
        for (const dio::Nanoseconds period : request.togglePeriods)
            periods += (periods.empty() ? "" : ",") + periodText(period);
        add("--toggle " + periods);
    }
    return text;
}

// Why a set of the request cannot be made once its directions are, or "": every set is checked
// before anything is driven, so that a refusal leaves the card as it was.
std::string refusedSet(const LineRequest &request, const std::array<int, dio::DeviceCount> &directionsNow)
{
    std::array<int, dio::DeviceCount> words = directionsNow;
    for (const auto &[group, direction] : request.directions) {
        int &word = words[std::size_t(group.device)];
        word = dio::lines::withDirection(word, group, direction);
    }
    for (const auto &[span, value] : request.sets) {
        const std::optional<Group> input =
            dio::lines::inputGroupOf(span, dio::outputLines(std::uint8_t(words[std::size_t(span.device)])));
        if (!input)
            continue;
        const Group group = *input;
        const bool whole = span.isLine() || group.span() == span;
        const std::string what = whole ? "it is an input" : dio::lines::nameOf(group) + " is an input";
        return "cannot set " + dio::lines::nameOf(span) + ": " + what + "; add --direction " + dio::lines::nameOf(group)
               + "=out to make it an output";
    }
    return {};
}

// Real-time scheduling while it lives, when the program gave the means to ask for it.
class RealtimeWhileTiming {
public:
    explicit RealtimeWhileTiming(const RealtimeHooks &hooks) : m_hooks(hooks)
    {
        if (m_hooks.begin)
            m_refusal = m_hooks.begin();
    }
    ~RealtimeWhileTiming()
    {
        if (m_hooks.end)
            m_hooks.end();
    }
    RealtimeWhileTiming(const RealtimeWhileTiming &) = delete;
    RealtimeWhileTiming &operator=(const RealtimeWhileTiming &) = delete;

    // Why it was refused; "" when it was granted or not asked for.
    const std::string &refusal() const { return m_refusal; }

private:
    const RealtimeHooks &m_hooks;
    std::string m_refusal;
};

} // namespace

void sleepUnlessEnded(dio::Nanoseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{time_t(seconds.count()), long((deadline - seconds).count())};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR && dio::firstEndingSignal() == 0) {
    }
}

namespace {

// The waits of timed sets, each counted from the end of the write before it, or of the wait
// before it when no write came between, so that a line holds its level at least as long as asked;
// an ending signal cuts them short.
class StepWaits {
public:
    void written() { m_from = dio::monotonicNow(); }
    // Waits until `period` after the last write or wait; false, at once, once an ending signal came.
    bool wait(dio::Nanoseconds period)
    {
        if (dio::firstEndingSignal() == 0 && period.count() > 0) {
            m_from += period;
            m_wait.waitsOf(period);
            m_wait.reach(m_from);
        }
        return dio::firstEndingSignal() == 0;
    }

private:
    dio::timing::PreciseWait m_wait{dio::monotonicNow, sleepUnlessEnded};
    dio::Nanoseconds m_from{};
};

// The lines that the sets wrote, by chip: what the toggles flip.
std::array<std::uint32_t, dio::DeviceCount> setLines(const LineRequest &request)
{
    std::array<std::uint32_t, dio::DeviceCount> lines{};
    for (const auto &[span, value] : request.sets)
        lines[std::size_t(span.device)] |= span.mask();
    return lines;
}

Outcome toggleAll(dio::lines::CardLines &lines, const std::array<std::uint32_t, dio::DeviceCount> &toggled)
{
    for (int device = 0; device < dio::DeviceCount; ++device) {
        if (toggled[std::size_t(device)] == 0)
            continue;
        if (Outcome outcome = runUninterrupted([&] { return lines.toggle(device, toggled[std::size_t(device)]); });
            !outcome.done())
            return outcome;
    }
    return {};
}

// The toggles after the sets: one after each period in turn, from the first again unless the
// last is 0, which ends them. A signal ends a sequence that repeats where it is, and makes the
// rest of one that ends at once, as the one toggle (or none) that leaves the lines as it would.
Outcome runToggles(dio::lines::CardLines &lines, const LineRequest &request, StepWaits &waits)
{
    const std::vector<dio::Nanoseconds> &periods = request.togglePeriods;
    if (periods.empty())
        return {};
    const bool repeats = periods.back().count() != 0;
    const std::array<std::uint32_t, dio::DeviceCount> toggled = setLines(request);
    for (std::size_t next = 0; periods[next].count() != 0; next = (next + 1) % periods.size()) {
        if (!waits.wait(periods[next])) {
            const std::size_t togglesLeft = periods.size() - 1 - next;
            return repeats || togglesLeft % 2 == 0 ? Outcome{} : toggleAll(lines, toggled);
        }
        if (Outcome outcome = toggleAll(lines, toggled); !outcome.done())
            return outcome;
        waits.written();
    }
    return {};
}

// Makes the request's directions, then its sets, each held for the hold period, then its toggles.
Outcome drive(dio::lines::CardLines &lines, const LineRequest &request, StepWaits &waits)
{
    for (const auto &[group, direction] : request.directions) {
        if (Outcome outcome = runUninterrupted([&] { return lines.setDirection(group, direction); }); !outcome.done())
            return outcome;
    }
    for (const auto &[span, value] : request.sets) {
        if (Outcome outcome = runUninterrupted([&] { return lines.set(span, value ^ request.activeLowBits(span)); }); !outcome.done())
            return outcome;
        waits.written();
        waits.wait(request.holdPeriod);
    }
    return runToggles(lines, request, waits);
}

ExitStatus outputNotWritten(const CommandConsole &console, int error)
{
    sayNotWritten(console, error);
    return ExitStatus::Failed;
}

// True when `out` is a pipe or socket whose reader has gone away.
bool readerGone(std::FILE *out)
{
    pollfd watched{::fileno(out), 0, 0};
    return watched.fd >= 0 && ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP));
}

// Prints each event of the watch as it comes, flushed at once, and writes out the record now and then.
class WatchPrinter final : public dio::lines::WatchListener {
public:
    WatchPrinter(const LineRequest &request, const CommandConsole &console, dio::VcdWriter *record)
        : m_request(request), m_console(console), m_record(record)
    {
    }

    bool event(const dio::lines::WatchEvent &event) override
    {
        if (m_request.quiet)
            return true;
        const int error = writeOut(m_console, formatWatchEvent(m_request.format, event, m_request.names) + '\n');
        if (error != 0)
            m_error = error;
        return error == 0;
    }

    bool polled(dio::Nanoseconds now) override
    {
        if (m_record && now - m_lastFlush >= dio::VcdWriter::FlushInterval) {
            m_record->flush();
            m_lastFlush = now;
        }
        if (m_request.quiet || now - m_lastReaderCheck < ReaderCheckInterval)
            return true;
        m_lastReaderCheck = now;
        if (!readerGone(m_console.out))
            return true;
        m_error = EPIPE;
        return false;
    }

    // The error of the write that failed, or EPIPE for a reader gone; 0 while none did.
    int error() const { return m_error; }

private:
    const LineRequest &m_request;
    const CommandConsole &m_console;
    dio::VcdWriter *m_record;
    dio::Nanoseconds m_lastFlush{};
    dio::Nanoseconds m_lastReaderCheck{};
    int m_error = 0;
};

std::string milliseconds(dio::Nanoseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g ms", double(time.count()) / 1e6);
    return text;
}

// How the watch went: how often it polled and what it missed, so that a user knows what a pulse
// shorter than the period could have done, and why it ran without real-time scheduling, if it did.
std::string watchSummary(const dio::lines::LineWatch &watch, dio::Nanoseconds period, const std::string &refusal)
{
    std::string text = "watched with " + std::to_string(watch.polls()) + " polls, one every " + milliseconds(period) + ": ";
    if (watch.missed() == 0)
        text += "no period missed, the longest time between two polls " + milliseconds(watch.longestGap());
    else
        text += std::to_string(watch.missed()) + (watch.missed() == 1 ? " period" : " periods")
                + " missed, the longest time between two polls " + milliseconds(watch.longestGap())
                + ": a pulse shorter than that may have come and gone unseen";
    return refusal.empty() ? text : text + "; without real-time scheduling: " + refusal;
}

} // namespace

int runWatch(const LineRequest &request, dio::Card &card, const CommandCard &checked,
             const std::vector<std::string> &said, dio::VcdWriter *record, const CommandConsole &console)
{
    using End = dio::lines::LineWatch::End;
    dio::lines::WatchSettings settings = request.watch;
    settings.activeLow = request.activeLow;
    dio::lines::LineWatch watch(card, request.watched, settings);
    WatchPrinter printer(request, console, record);
    const RealtimeWhileTiming realtime(request.realtime);
    const End end = watch.run(printer, dio::firstEndingSignal());
    const auto saySummary = [&] {
        if (!request.quiet)
            say(console, watchSummary(watch, request.watch.period, realtime.refusal()));
    };
    if (end == End::CardFailed) {
        say(console, outcomeLine(said, checked.name + ": ", "the card stopped answering; the watch ended"));
        return dio::exitCode(ExitStatus::CardUnusable);
    }
    // A signal ends it as asked, even one that broke off a write to a reader that was not reading.
    if (dio::firstEndingSignal() != 0) {
        saySummary();
        return dio::endedBySignal(dio::firstEndingSignal());
    }
    if (printer.error() == EPIPE)
        return dio::exitCode(ExitStatus::Done);
    if (printer.error() != 0)
        return dio::exitCode(outputNotWritten(console, printer.error()));
    saySummary();
    return dio::exitCode(ExitStatus::Done);
}

namespace {

ExitStatus runGets(const LineRequest &request, dio::lines::CardLines &lines, const CommandCard &checked,
                   const std::vector<std::string> &said, const CommandConsole &console)
{
    std::string text;
    for (const LineSpan span : request.gets) {
        unsigned value = 0;
        if (!lines.get(span, value)) {
            say(console, outcomeLine(said, checked.name + ": ", "the card did not answer a read of " + dio::lines::nameOf(span)));
            return ExitStatus::CardUnusable;
        }
        text += shownValue(span, value ^ request.activeLowBits(span)) + '\n';
    }
    const int error = writeOut(console, text);
    return error == 0 ? ExitStatus::Done : outputNotWritten(console, error);
}

// drive(), with the real-time scheduling that waits on the card's time call for, whose refusal
// is said.
Outcome driveTimed(const LineRequest &request, dio::lines::CardLines &lines, const CommandConsole &console)
{
    StepWaits waits;
    if (!request.timed())
        return drive(lines, request, waits);
    const RealtimeWhileTiming realtime(request.realtime);
    if (!realtime.refusal().empty())
        say(console, "the hold periods and toggles run without real-time scheduling: " + realtime.refusal()
                         + "; on a busy machine a period may come out longer");
    return drive(lines, request, waits);
}

} // namespace

ExitStatus runDrives(const LineRequest &request, dio::Card &card, dio::lines::CardLines &lines,
                     const CommandCard &checked, const std::vector<std::string> &said, const CommandConsole &console)
{
    std::array<int, dio::DeviceCount> words{};
    for (int device = 0; device < dio::DeviceCount; ++device) {
        if (!card.readDirections(device, words[std::size_t(device)])) {
            say(console, outcomeLine(said, checked.name + ": ", "the card did not tell its directions; nothing was changed"));
            return ExitStatus::CardUnusable;
        }
    }
    if (const std::string refusal = refusedSet(request, words); !refusal.empty()) {
        say(console, refusal);
        return ExitStatus::Refused;
    }
    if (!checked.simulated && !request.confirmed
        && !confirmDriving("this changes lines of " + checked.name + " (" + drivingAsked(request)
                               + "), and they stay so when the program ends; a board plugged in may switch its "
                                 "relays or turn its motor",
                           "Change them?", "nothing was changed", console))
        return ExitStatus::Refused;
    const Outcome made = driveTimed(request, lines, console);
    if (made.done())
        return ExitStatus::Done;
    const Outcome takenBack = runUninterrupted([&] { return lines.restore(); });
    const std::string end = takenBack.done() ? "what was changed was taken back"
                                             : "taking what was changed back failed too: " + takenBack.why;
    say(console, outcomeLine(said, checked.name + ": ", made.why + "; " + end));
    return ExitStatus::CardUnusable;
}

bool resolveLineArguments(const LineArguments &arguments, LineRequest &request, std::string &error)
{
    Resolver resolver(request, error);
    for (const std::string &argument : arguments.directions) {
        if (!resolver.direction(argument))
            return false;
    }
    for (const std::string &argument : arguments.sets) {
        if (!resolver.set(argument))
            return false;
    }
    for (const std::string &argument : arguments.gets) {
        if (!resolver.get(argument))
            return false;
    }
    for (const std::string &argument : arguments.watches) {
        if (!resolver.watch(argument))
            return false;
    }
    return true;
}

int runLineCommand(const LineRequest &request, CommandCard &checked, const std::vector<std::string> &said,
                   dio::Trace *trace, const CommandConsole &console)
{
    std::unique_ptr<dio::TracedCard> traced;
    if (trace)
        traced = std::make_unique<dio::TracedCard>(*checked.card, *trace, "commandLine");
    dio::Card &card = traced ? *traced : *checked.card;
    if (!card.openAsIs()) {
        say(console, outcomeLine(said, checked.name + ": the card did not open; ", "nothing was done"));
        return dio::exitCode(ExitStatus::CardUnusable);
    }
    // From here an ending signal ends the command after the step under way, its record whole.
    const EndingSignalsNoted noted;
    std::unique_ptr<dio::VcdWriter> record;
    if (!startRecord(request.vcdFile, checked, request.names.lineLabels(), console, record))
        return dio::exitCode(ExitStatus::Failed);
    dio::lines::CardLines lines(card);
    if (request.drives()) {
        const int status = unlessEnded(runDrives(request, card, lines, checked, said, console));
        if (status != dio::exitCode(ExitStatus::Done))
            return status;
    }
    if (!request.gets.empty()) {
        const int status = unlessEnded(runGets(request, lines, checked, said, console));
        if (status != dio::exitCode(ExitStatus::Done))
            return status;
    }
    if (!request.watched.empty())
        return runWatch(request, card, checked, said, record.get(), console);
    return unlessEnded(ExitStatus::Done);
}

int runLineCommand(const LineRequest &request, dio::Trace *trace, const CommandConsole &console,
                   std::unique_ptr<dio::comedi::ComediCalls> calls)
{
    std::vector<std::string> said;
    CommandCard checked = makeCommandCard(request.device, request.subdevices, std::move(calls), said);
    if (!checked.note.empty())
        say(console, checked.note);
    return runLineCommand(request, checked, said, trace, console);
}
