#include "cards/cardcheck.h"

#include "cards/lines/linenames.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

namespace dio {

namespace {

// What the reading side read while the driving side drove one pattern.
struct Observation {
    std::uint32_t driven;
    std::uint32_t read;
};

bool bit(std::uint32_t lines, int line)
{
    return lines & (1u << line);
}

bool onlyOne(std::uint32_t lines)
{
    return lines != 0 && (lines & (lines - 1)) == 0;
}

// The lines that `line` goes with when it fails the way two outputs on one wire do: those
// whose walking pattern alone pulls it to the level they are driven to (low for walking zeros,
// high for walking ones). `line` itself is in the set.
std::uint32_t pullingLines(int line, bool level, const std::vector<Observation> &observations)
{
    std::uint32_t lines = 1u << line;
    for (const Observation &seen : observations) {
        const std::uint32_t atLevel = level ? seen.driven : ~seen.driven & ChipMask;
        if (onlyOne(atLevel) && bit(seen.read, line) == level)
            lines |= atLevel;
    }
    return lines;
}

int lowestOther(int line, std::uint32_t lines)
{
    return std::countr_zero(lines & ~(1u << line));
}

LineResult classify(int line, const std::vector<Observation> &observations)
{
    using Verdict = LineResult::Verdict;
    const auto readsAs = [&](auto level) {
        return std::all_of(observations.begin(), observations.end(),
                           [&](const Observation &seen) { return bit(seen.read, line) == level(seen.driven); });
    };
    if (readsAs([&](std::uint32_t driven) { return bit(driven, line); }))
        return {Verdict::Passes};
    if (readsAs([](std::uint32_t) { return false; }))
        return {Verdict::StuckAt0};
    if (readsAs([](std::uint32_t) { return true; }))
        return {Verdict::StuckAt1};

    // Shorted lines read low while any of them is driven low, or high while any is driven
    // high, depending on which of the fighting outputs is stronger.
    const std::uint32_t lowGroup = pullingLines(line, false, observations);
    if (lowGroup != 1u << line && readsAs([&](std::uint32_t driven) { return (driven & lowGroup) == lowGroup; }))
        return {Verdict::ShortedTo, lowestOther(line, lowGroup)};
    const std::uint32_t highGroup = pullingLines(line, true, observations);
    if (highGroup != 1u << line && readsAs([&](std::uint32_t driven) { return (driven & highGroup) != 0; }))
        return {Verdict::ShortedTo, lowestOther(line, highGroup)};
    for (int other = 0; other < LinesPerChip; ++other) {
        if (other != line && readsAs([&](std::uint32_t driven) { return bit(driven, other); }))
            return {Verdict::ShortedTo, other};
    }
    return {Verdict::Open};
}

// One run of the check on a card. A call that fails ends the run: the card no longer answers
// as the check needs, and what it read so far says nothing.
class CheckRun {
public:
    CheckRun(Card &card, const Clock &clock) : m_card(card), m_clock(clock) {}

    CardCheckReport run()
    {
        CardCheckReport report;
        const Nanoseconds start = m_clock();
        if (!m_card.open()) {
            report.outcome = CardCheckReport::Outcome::NotOpened;
            return report;
        }
        const bool completed = checkDirection(0, report) && checkDirection(1, report);
        leaveAllInputs();
        report.time = m_clock() - start;
        if (!completed) {
            report.outcome = CardCheckReport::Outcome::CallFailed;
            report.failedCall = m_failedCall;
            report.lines = {};
            report.lineTimes = {};
        }
        return report;
    }

private:
    bool checkDirection(int driver, CardCheckReport &report)
    {
        std::vector<Observation> observations;
        if (!walk(driver, true, observations, report) || !walk(driver, false, observations, report))
            return false;
        for (int line = 0; line < LinesPerChip; ++line) {
            LineResult result = classify(line, observations);
            if (result.verdict == LineResult::Verdict::ShortedTo)
                result.partner = channelOf(driver, result.partner);
            report.lines[channelOf(driver, line)] = result;
        }
        return true;
    }

    // Walking ones drive one line high at a time, walking zeros one line low. Each pattern's time
    // is its line's.
    bool walk(int driver, bool ones, std::vector<Observation> &observations, CardCheckReport &report)
    {
        const int reader = 1 - driver;
        const bool preparedFirst = configure(driver, AllInputsWord) && configure(reader, AllOutputsWord)
                                   && (!ones || writeLines(reader, ChipMask))
                                   && configure(reader, AllInputsWord) && configure(driver, AllOutputsWord);
        if (!preparedFirst)
            return false;
        for (int line = 0; line < LinesPerChip; ++line) {
            const std::uint32_t one = 1u << line;
            Observation seen{ones ? one : ChipMask & ~one, 0};
            const Nanoseconds start = m_clock();
            if (!writeLines(driver, seen.driven) || !readLines(reader, seen.read))
                return false;
            report.lineTimes[std::size_t(channelOf(driver, line))] += m_clock() - start;
            observations.push_back(seen);
        }
        return true;
    }

    void leaveAllInputs()
    {
        for (int device = 0; device < DeviceCount; ++device)
            m_card.configure(device, AllInputsWord);
    }

    bool configure(int device, int word)
    {
        return succeeded(m_card.configure(device, word), "ConfigureDigitalPorts", device, word);
    }

    bool writeLines(int device, std::uint32_t lines)
    {
        for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
            const int port = portOf(device, portOfChip);
            const int value = int(portBits(lines, portOfChip));
            if (!succeeded(m_card.writePort(port, value), "WriteDigitalPort", port, value))
                return false;
        }
        return true;
    }

    bool readLines(int device, std::uint32_t &lines)
    {
        lines = 0;
        for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
            const int port = portOf(device, portOfChip);
            int value = 0;
            if (!succeeded(m_card.readPort(port, value), "ReadDigitalPort", port))
                return false;
            lines |= (std::uint32_t(value) & PortMask) << firstLineOfPort(portOfChip);
        }
        return true;
    }

    bool succeeded(bool ok, const char *call, int arg1, int arg2 = -1)
    {
        if (!ok) {
            m_failedCall = std::string(call) + ' ' + std::to_string(arg1);
            if (arg2 >= 0)
                m_failedCall += ' ' + std::to_string(arg2);
        }
        return ok;
    }

    Card &m_card;
    const Clock &m_clock;
    std::string m_failedCall;
};

} // namespace

int CardCheckReport::failingLines() const
{
    return int(std::count_if(lines.begin(), lines.end(), [](const LineResult &line) { return !line.passes(); }));
}

CardCheckReport checkCard(Card &card, const Clock &clock)
{
    return CheckRun(card, clock).run();
}

void CheckRuns::add(const CardCheckReport &run)
{
    ++m_runs;
    m_time += run.time;
    for (int channel = 0; channel < ChannelCount; ++channel) {
        m_lineTimes[std::size_t(channel)] += run.lineTimes[std::size_t(channel)];
        if (run.lines[channel].passes())
            continue;
        if (m_failedRuns[channel]++ == 0)
            m_firstFailures[channel] = run.lines[channel];
    }
}

CardCheckReport CheckRuns::report() const
{
    CardCheckReport report;
    report.lineTimes = m_lineTimes;
    report.time = m_time;
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const int failed = m_failedRuns[channel];
        if (failed == m_runs)
            report.lines[channel] = m_firstFailures[channel];
        else if (failed > 0)
            report.lines[channel] = {LineResult::Verdict::Intermittent, -1, failed, m_runs};
    }
    return report;
}

std::string describe(const LineResult &result, bool activeLow)
{
    switch (result.verdict) {
    case LineResult::Verdict::Passes:
        return "passes";
    case LineResult::Verdict::StuckAt0:
        return activeLow ? "stuck at 1 (active-low: low on the wire)" : "stuck at 0";
    case LineResult::Verdict::StuckAt1:
        return activeLow ? "stuck at 0 (active-low: high on the wire)" : "stuck at 1";
    case LineResult::Verdict::Open:
        return "open (never follows)";
    case LineResult::Verdict::ShortedTo:
        return "shorted to channel " + std::to_string(result.partner);
    case LineResult::Verdict::Intermittent:
        return "fails " + std::to_string(result.failedRuns) + " of " + std::to_string(result.runs);
    }
    return {};
}

std::string formatReport(const CardCheckReport &report, const ActiveLowLines &activeLow)
{
    std::string text = "Connector  Port   Bit  Channel  Result\n";
    std::string failing;
    char row[96];
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const int port = portOfChannel(channel);
        const std::string connector = lines::connectorName(chipOfPort(port));
        const std::string result = describe(report.lines[channel], isActiveLow(activeLow, channel));
        std::snprintf(row, sizeof row, "%-11s%d (%c)  %d    %-7d  %s\n", connector.c_str(), port,
                      portLetter(portInChip(port)), bitOfChannel(channel), channel, result.c_str());
        text += row;
        if (!report.lines[channel].passes())
            failing += (failing.empty() ? "" : ", ") + std::to_string(channel);
    }
    const int failed = report.failingLines();
    if (failed == 0)
        text += "All " + std::to_string(ChannelCount) + " lines pass.\n";
    else
        text += std::to_string(failed) + " of " + std::to_string(ChannelCount) + " lines fail: channel"
                + (failed > 1 ? "s " : " ") + failing + ".\n";
    return text;
}

} // namespace dio
