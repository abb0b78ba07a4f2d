#include "cards/lines/linewatch.h"

#include <algorithm>
#include <bit>

#include <time.h>

namespace dio::lines {

Nanoseconds realtimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

Nanoseconds PollSchedule::next(Nanoseconds now)
{
    if (now > m_next) {
        const long long passed = (now - m_next) / m_period;
        m_missed += passed;
        m_next += passed * m_period;
    }
    return m_next;
}

namespace {

// One event per line of `lines`, in channel order.
template <typename KindOf, typename TimeOf>
std::vector<WatchEvent> eventsOfLines(int device, std::uint32_t lines, KindOf kindOf, TimeOf timeOf)
{
    std::vector<WatchEvent> events;
    while (lines) {
        const int line = std::countr_zero(lines);
        lines &= lines - 1;
        events.push_back({channelOf(device, line), kindOf(line), timeOf(line)});
    }
    return events;
}

} // namespace

std::vector<WatchEvent> EdgeDetector::start(int device, std::uint32_t levels, Nanoseconds time)
{
    m_levels[device] = levels;
    m_changing[device] = 0;
    return eventsOfLines(
        device, m_watched[device],
        [levels](int line) { return (levels >> line) & 1 ? WatchEvent::InitialHigh : WatchEvent::InitialLow; },
        [time](int) { return time; });
}

std::vector<WatchEvent> EdgeDetector::compare(int device, std::uint32_t levels, Nanoseconds time)
{
    const std::uint32_t differing = (levels ^ m_levels[device]) & m_watched[device];
    std::array<Nanoseconds, LinesPerChip> &changedAt = m_changedAt[device];
    for (std::uint32_t newly = differing & ~m_changing[device]; newly; newly &= newly - 1)
        changedAt[std::size_t(std::countr_zero(newly))] = time;
    // A line back at its told level before its debounce period ended was a glitch: forgotten.
    m_changing[device] = differing;
    std::uint32_t held = 0;
    for (std::uint32_t lines = differing; lines; lines &= lines - 1) {
        const int line = std::countr_zero(lines);
        if (time - changedAt[std::size_t(line)] >= m_debounce)
            held |= 1u << line;
    }
    m_levels[device] ^= held;
    m_changing[device] &= ~held;
    return eventsOfLines(
        device, held, [levels](int line) { return (levels >> line) & 1 ? WatchEvent::Rising : WatchEvent::Falling; },
        [&changedAt](int line) { return changedAt[std::size_t(line)]; });
}

namespace {

std::array<std::uint32_t, DeviceCount> watchedLines(const std::vector<int> &channels)
{
    std::array<std::uint32_t, DeviceCount> watched{};
    for (const int channel : channels)
        watched[chipOfChannel(channel)] |= 1u << lineInChip(channel);
    return watched;
}

} // namespace

LineWatch::LineWatch(Card &card, const std::vector<int> &channels, WatchSettings settings)
    : m_card(card), m_settings(settings), m_edges(watchedLines(channels), settings.debounce)
{
    for (std::size_t rank = 0; rank < channels.size(); ++rank)
        m_rank[std::size_t(channels[rank])] = int(rank);
}

bool LineWatch::readAll(std::array<std::uint32_t, DeviceCount> &levels)
{
    for (int device = 0; device < DeviceCount; ++device) {
        if (!m_edges.watches(device))
            continue;
        if (!m_card.readLines(device, levels[device]))
            return false;
        levels[device] ^= m_settings.activeLow[device];
    }
    return true;
}

bool LineWatch::sleepUntil(Nanoseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{time_t(seconds.count()), long((deadline - seconds).count())};
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0;
}

template <typename Detect>
std::vector<WatchEvent> LineWatch::eventsOf(Detect detect, Nanoseconds offset) const
{
    std::vector<WatchEvent> events;
    for (int device = 0; device < DeviceCount; ++device) {
        for (WatchEvent event : detect(device)) {
            event.time += offset;
            events.push_back(event);
        }
    }
    std::stable_sort(events.begin(), events.end(), [this](const WatchEvent &a, const WatchEvent &b) {
        return a.time != b.time ? a.time < b.time
                                : m_rank[std::size_t(a.channel)] < m_rank[std::size_t(b.channel)];
    });
    return events;
}

bool LineWatch::passes(const WatchEvent &event) const
{
    switch (m_settings.edges) {
    case Edges::Rising:
        return event.kind == WatchEvent::Rising;
    case Edges::Falling:
        return event.kind == WatchEvent::Falling;
    case Edges::Both:
        break;
    }
    return true;
}

LineWatch::End LineWatch::run(WatchListener &listener, const volatile std::sig_atomic_t &stop)
{
    const bool wallClock = m_settings.clock == EventClock::Realtime;
    std::array<std::uint32_t, DeviceCount> levels{};
    if (!readAll(levels))
        return End::CardFailed;
    const Nanoseconds start = monotonicNow();
    const std::vector<WatchEvent> initial = eventsOf(
        [&](int device) { return m_edges.start(device, levels[device], start); },
        wallClock ? realtimeNow() - start : Nanoseconds(0));
    for (const WatchEvent &event : initial) {
        if (m_settings.initialState && !listener.event(event))
            return End::ListenerEnded;
    }
    m_schedule = PollSchedule(start + m_settings.period, m_settings.period);
    Nanoseconds lastEdge = start;
    Nanoseconds lastPoll = start;
    long long edges = 0;
    while (!stop) {
        if (!sleepUntil(m_schedule.next(monotonicNow())))
            continue;
        if (!readAll(levels))
            return End::CardFailed;
        const Nanoseconds now = monotonicNow();
        const Nanoseconds offset = wallClock ? realtimeNow() - now : Nanoseconds(0);
        m_schedule.polled();
        m_longestGap = std::max(m_longestGap, now - lastPoll);
        lastPoll = now;
        for (const WatchEvent &event : eventsOf([&](int device) { return m_edges.compare(device, levels[device], now); },
                                                offset)) {
            if (!passes(event))
                continue;
            if (!listener.event(event))
                return End::ListenerEnded;
            lastEdge = now;
            if (++edges == m_settings.eventLimit)
                return End::EventLimit;
        }
        if (m_settings.idleTimeout && now - lastEdge >= *m_settings.idleTimeout)
            return End::IdleTimeout;
        if (!listener.polled(now))
            return End::ListenerEnded;
    }
    return End::Stopped;
}

} // namespace dio::lines
