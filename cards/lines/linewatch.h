#pragma once

// Watching lines for edges by polling, the way a card without interrupts can be watched:
//
//  - PollSchedule keeps the polls on a grid of absolute deadlines (start + k * period), so that
//    a late wake-up does not push every later poll back; a poll so late that whole periods
//    passed without one skips their deadlines and counts them as missed, since a pulse shorter
//    than the gap could have come and gone unseen.
//  - EdgeDetector compares each reading with the one before and tells every watched line that
//    changed, in channel order.
//  - LineWatch reads each chip that holds a watched line once per period (one readLines()
//    call), sleeping to each deadline with clock_nanosleep on the monotonic clock, and hands
//    the edges to a listener until the listener, a count of events, an idle time or a stop
//    request (a signal) ends it.

#include "cards/card.h"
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
    Nanoseconds time{}; // on the monotonic clock

    bool high() const { return kind == Rising || kind == InitialHigh; }
};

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
    // `watched`: bit n of entry d is line n of device d.
    explicit EdgeDetector(std::array<std::uint32_t, DeviceCount> watched) : m_watched(watched) {}

    // The first reading of a device: its watched lines' levels, as InitialLow/InitialHigh.
    std::vector<WatchEvent> start(int device, std::uint32_t levels, Nanoseconds time);
    // A later reading: an edge for each watched line that changed since the reading before.
    std::vector<WatchEvent> compare(int device, std::uint32_t levels, Nanoseconds time);

    bool watches(int device) const { return m_watched[device] != 0; }

private:
    std::array<std::uint32_t, DeviceCount> m_watched;
    std::array<std::uint32_t, DeviceCount> m_levels{};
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
};

class LineWatch {
public:
    enum class End { EventLimit, IdleTimeout, ListenerEnded, Stopped, CardFailed };

    // Watches `channels` (0-47) on `card`, which is open.
    LineWatch(Card &card, const std::vector<int> &channels, WatchSettings settings);

    // Polls until the watch ends; `stop` is a flag that a signal handler sets.
    End run(WatchListener &listener, const volatile std::sig_atomic_t &stop);

    long long polls() const { return m_schedule.polls(); }
    long long missed() const { return m_schedule.missed(); }
    // The longest time between two polls.
    Nanoseconds longestGap() const { return m_longestGap; }

private:
    bool readAll(std::array<std::uint32_t, DeviceCount> &levels);
    // Sleeps until `deadline`; false when a signal came.
    static bool sleepUntil(Nanoseconds deadline);

    Card &m_card;
    WatchSettings m_settings;
    EdgeDetector m_edges;
    PollSchedule m_schedule{{}, std::chrono::milliseconds(1)};
    Nanoseconds m_longestGap{};
};

} // namespace dio::lines
