#pragma once

// Watching lines for edges by polling, the way a card without interrupts can be watched:
//
//  - PollSchedule keeps the polls on a grid of absolute deadlines (start + k * period), so that
//    a late wake-up does not push every later poll back; a poll so late that whole periods
//    passed without one skips their deadlines and counts them as missed, since a pulse shorter
//    than the gap could have come and gone unseen.
//  - EdgeDetector compares each reading with the level it last told of and tells every watched
//    line that changed, in channel order; with a debounce period, only once the line has held
//    its new level that long, at the time it first took it (a glitch shorter than the period is
//    never told).
//  - LineWatch reads each chip that holds a watched line once per period (one readLines()
//    call), sleeping to each deadline with clock_nanosleep on the monotonic clock, inverts the
//    active-low lines, and hands the edges that its filter lets through to a listener, in the
//    order the lines were asked for, until the listener, a count of events, an idle time or a
//    stop request (a signal) ends it. Events are stamped on the monotonic clock, or on the
//    wall clock (realtime) when asked, as gpiomon's --event-clock has it.

#include "cards/card.h"
#include "cards/linelabels.h"
#include "cards/lineobserver.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

namespace dio::lines {

struct WatchEvent {
    enum Kind { Rising, Falling, InitialLow, InitialHigh };

    int channel = 0;
    Kind kind = Rising;
    Nanoseconds time{}; // on the watch's event clock: the monotonic one unless asked otherwise

    bool high() const { return kind == Rising || kind == InitialHigh; }
    bool isEdge() const { return kind == Rising || kind == Falling; }
};

// Which edges a watch tells of.
enum class Edges { Rising, Falling, Both };

// The clock that stamps the events: the monotonic one, or the wall clock.
enum class EventClock { Monotonic, Realtime };

// The wall clock's time now, on the same scale as monotonicNow().
Nanoseconds realtimeNow();

class PollSchedule {
public:
    PollSchedule(Nanoseconds start, Nanoseconds period) : m_next(start), m_period(period) {}

    // The deadline of the next poll, asked for at `now` once the previous poll is done. A
    // deadline that has passed already is kept when it is the latest one passed (the poll runs
    // late, at once); the ones before it are skipped and counted as missed.
    Nanoseconds next(Nanoseconds now);
    // The poll for the deadline that next() gave was made.
    void polled() { m_next += m_period; ++m_polls; }

    long long polls() const { return m_polls; }
    long long missed() const { return m_missed; }

private:
    Nanoseconds m_next;
    Nanoseconds m_period;
    long long m_polls = 0;
    long long m_missed = 0;
};

class EdgeDetector {
public:
    // `watched`: bit n of entry d is line n of device d. A change is told once the line has held
    // its new level for `debounce`; at once without one.
    explicit EdgeDetector(std::array<std::uint32_t, DeviceCount> watched, Nanoseconds debounce = Nanoseconds(0))
        : m_watched(watched), m_debounce(debounce)
    {
    }

    // The first reading of a device: its watched lines' levels, as InitialLow/InitialHigh.
    std::vector<WatchEvent> start(int device, std::uint32_t levels, Nanoseconds time);
    // A later reading: an edge for each watched line whose level differs from the one last told
    // and has held since `debounce` ago, stamped with the time of the reading that first saw it.
    std::vector<WatchEvent> compare(int device, std::uint32_t levels, Nanoseconds time);

    bool watches(int device) const { return m_watched[device] != 0; }

private:
    std::array<std::uint32_t, DeviceCount> m_watched;
    Nanoseconds m_debounce;
    std::array<std::uint32_t, DeviceCount> m_levels{}; // as last told
    std::array<std::uint32_t, DeviceCount> m_changing{}; // lines seen at the other level, not yet told
    std::array<std::array<Nanoseconds, LinesPerChip>, DeviceCount> m_changedAt{}; // when first seen so
};

class WatchListener {
public:
    virtual ~WatchListener() = default;
    // An edge (or, with initial states asked for, a line's level as the watch starts). False
    // ends the watch: the events cannot be passed on.
    virtual bool event(const WatchEvent &event) = 0;
    // After each poll, at `now`; false ends the watch.
    virtual bool polled(Nanoseconds now) = 0;
};

struct WatchSettings {
    Nanoseconds period = std::chrono::milliseconds(1);
    long long eventLimit = 0;                  // 0: no limit
    std::optional<Nanoseconds> idleTimeout;    // the watch ends after this long without an edge
    bool initialState = false;                 // tell each line's level as the watch starts
    Edges edges = Edges::Both;
    Nanoseconds debounce{0};                   // 0: none
    ActiveLowLines activeLow{};                // lines whose level is told inverted
    EventClock clock = EventClock::Monotonic;
};

class LineWatch {
public:
    enum class End { EventLimit, IdleTimeout, ListenerEnded, Stopped, CardFailed };

    // Watches `channels` (0-47) on `card`, which is open; their events come in this order.
    LineWatch(Card &card, const std::vector<int> &channels, WatchSettings settings);

    // Polls until the watch ends; `stop` is a flag that a signal handler sets.
    End run(WatchListener &listener, const volatile std::sig_atomic_t &stop);

    long long polls() const { return m_schedule.polls(); }
    long long missed() const { return m_schedule.missed(); }
    // The longest time between two polls.
    Nanoseconds longestGap() const { return m_longestGap; }

private:
    // Each watched chip's lines, the active-low ones inverted.
    bool readAll(std::array<std::uint32_t, DeviceCount> &levels);
    // The events of every chip's reading, in the order the lines were asked for, stamped on the
    // event clock, whose time it is `offset` from the monotonic one.
    template <typename Detect>
    std::vector<WatchEvent> eventsOf(Detect detect, Nanoseconds offset) const;
    bool passes(const WatchEvent &event) const;
    // Sleeps until `deadline`; false when a signal came.
    static bool sleepUntil(Nanoseconds deadline);

    Card &m_card;
    WatchSettings m_settings;
    std::array<int, ChannelCount> m_rank{}; // each line's place in the order asked
    EdgeDetector m_edges;
    PollSchedule m_schedule{{}, std::chrono::milliseconds(1)};
    Nanoseconds m_longestGap{};
};

} // namespace dio::lines
