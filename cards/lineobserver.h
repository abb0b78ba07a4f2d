#pragma once

// LineObserver: told of every change of a connector's 24 lines, in direction or level, with
// the card's time of the call (or bench action) that made it. A card keeps its observers in a
// LineObservers, which tells them only of changes.
//
// Lines are numbered 0-23 on each connector: PA0-PA7, PB0-PB7, PC0-PC7.

#include "base/clock.h"
#include "cards/card.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dio {

struct ConnectorLines {
    std::uint32_t outputs = 0; // the lines the chip drives
    std::uint32_t levels = 0;  // the levels of all 24 lines
    bool operator==(const ConnectorLines &) const = default;
};

class LineObserver {
public:
    virtual ~LineObserver() = default;
    virtual void linesChanged(int connector, ConnectorLines lines, Nanoseconds now) = 0;
};

class LineObservers {
public:
    // `lines` are the connectors' lines as the card starts.
    explicit LineObservers(const std::array<ConnectorLines, DeviceCount> &lines = {}) : m_lines(lines) {}

    // An observer stays added until removed; the card does not own it.
    void add(LineObserver *observer);
    void remove(LineObserver *observer);

    // Tells every observer, if the connector's lines differ from the last ones seen.
    void update(int connector, ConnectorLines lines, Nanoseconds now)
    {
        if (lines == m_lines[connector])
            return;
        m_lines[connector] = lines;
        for (LineObserver *observer : m_observers)
            observer->linesChanged(connector, lines, now);
    }

    const ConnectorLines &lines(int connector) const { return m_lines[connector]; }

private:
    std::vector<LineObserver *> m_observers;
    std::array<ConnectorLines, DeviceCount> m_lines;
};

} // namespace dio
