#include "cards/lines/linewatch.h"

#include <algorithm>
#include <bit>

#include <time.h>

namespace dio::lines {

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
template <typename KindOf>
std::vector<WatchEvent> eventsOf(int device, std::uint32_t lines, Nanoseconds time, KindOf kindOf)
{
    std::vector<WatchEvent> events;
    while (lines) {
        const int line = std::countr_zero(lines);
        lines &= lines - 1;
        events.push_back({channelOf(device, line), kindOf(line), time});
    }
    return events;
}

} // namespace

std::vector<WatchEvent> EdgeDetector::start(int device, std::uint32_t levels, Nanoseconds time)
{
    m_levels[device] = levels;
    return eventsOf(device, m_watched[device], time, [levels](int line) {
        return (levels >> line) & 1 ? WatchEvent::InitialHigh : WatchEvent::InitialLow;
    });
}

std::vector<WatchEvent> EdgeDetector::compare(int device, std::uint32_t levels, Nanoseconds time)
{
    const std::uint32_t changed = (levels ^ m_levels[device]) & m_watched[device];
    m_levels[device] = levels;
    return eventsOf(device, changed, time, [levels](int line) {
        return (levels >> line) & 1 ? WatchEvent::Rising : WatchEvent::Falling;
    });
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
    : m_card(card), m_settings(settings), m_edges(watchedLines(channels))
{
}

bool LineWatch::readAll(std::array<std::uint32_t, DeviceCount> &levels)
{
    for (int device = 0; device < DeviceCount; ++device) {
        if (m_edges.watches(device) && !m_card.readLines(device, levels[device]))
            return false;
    }
    return true;
}

bool LineWatch::sleepUntil(Nanoseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{time_t(seconds.count()), long((deadline - seconds).count())};
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == 0;
}

LineWatch::End LineWatch::run(WatchListener &listener, const volatile std::sig_atomic_t &stop)
{
    std::array<std::uint32_t, DeviceCount> levels{};
    if (!readAll(levels))
        return End::CardFailed;
    const Nanoseconds start = monotonicNow();
    for (int device = 0; device < DeviceCount; ++device) {
        for (const WatchEvent &event : m_edges.start(device, levels[device], start)) {
            if (m_settings.initialState && !listener.event(event))
                return End::ListenerEnded;
        }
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
        m_schedule.polled();
        m_longestGap = std::max(m_longestGap, now - lastPoll);
        lastPoll = now;
        for (int device = 0; device < DeviceCount; ++device) {
            for (const WatchEvent &event : m_edges.compare(device, levels[device], now)) {
                if (!listener.event(event))
                    return End::ListenerEnded;
                lastEdge = now;
                if (++edges == m_settings.eventLimit)
                    return End::EventLimit;
            }
        }
        if (m_settings.idleTimeout && now - lastEdge >= *m_settings.idleTimeout)
            return End::IdleTimeout;
        if (!listener.polled(now))
            return End::ListenerEnded;
    }
    return End::Stopped;
}

} // namespace dio::lines
