#include "cards/sim/boards/loopbackcable.h"

#include "cards/sim/simcard.h"

#include <numeric>
#include <optional>

namespace dio::sim {

namespace {

constexpr int WireCount = LoopbackCable::WireCount;
constexpr int HalfCount = 2 * WireCount;

// The half of wire `wire` at the end in `connector`: 0-23 at CN1, 24-47 at CN2.
constexpr int halfOf(int connector, int wire)
{
    return connector * WireCount + wire;
}

bool bit(std::uint32_t lines, int wire)
{
    return lines & (1u << wire);
}

// The wire halves joined into one conductor, as a forest of parents.
class Conductors {
public:
    Conductors() { std::iota(m_parent.begin(), m_parent.end(), 0); }

    int root(int half) const
    {
        while (m_parent[half] != half)
            half = m_parent[half];
        return half;
    }

    void join(int a, int b) { m_parent[root(b)] = root(a); }

private:
    std::array<int, HalfCount> m_parent{};
};

} // namespace

class LoopbackCable::Cn2End final : public Board {
public:
    explicit Cn2End(LoopbackCable &cable) : m_cable(cable) {}

    std::string name() const override { return m_cable.name(); }
    void takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds) override
    {
        m_cable.takeEnd(1, outputs, levels);
    }
    std::uint32_t drivenLines() const override { return m_cable.endLevels(1); }
    std::uint32_t driveMask() const override { return m_cable.m_driveMasks[1]; }

private:
    LoopbackCable &m_cable;
};

std::unique_ptr<Board> LoopbackCable::makeCn2End()
{
    return std::make_unique<Cn2End>(*this);
}

void LoopbackCable::takeLines(std::uint32_t outputs, std::uint32_t levels, Nanoseconds)
{
    takeEnd(0, outputs, levels);
}

void LoopbackCable::takeEnd(int connector, std::uint32_t outputs, std::uint32_t levels)
{
    m_ends[connector] = {outputs & AllLines, levels & outputs & AllLines};
    settle();
}

bool LoopbackCable::canHave(int wire, Fault fault)
{
    const bool hasNext = wire + 1 < WireCount;
    return wire >= 0 && wire < WireCount && (fault != Fault::ShortedToNext || hasNext);
}

bool LoopbackCable::setFault(int wire, Fault fault)
{
    if (!canHave(wire, fault))
        return false;
    if (m_state.faults[wire] != fault) {
        m_state.faults[wire] = fault;
        settle();
        markChanged();
    }
    return true;
}

// Works out each conductor's level from what drives it and gives it to every half it joins.
void LoopbackCable::settle()
{
    Conductors conductors;
    for (int wire = 0; wire < WireCount; ++wire) {
        if (m_state.faults[wire] != Fault::Open)
            conductors.join(halfOf(0, wire), halfOf(1, wire));
        if (m_state.faults[wire] == Fault::ShortedToNext)
            conductors.join(halfOf(0, wire), halfOf(0, wire + 1));
    }

    std::array<std::optional<bool>, HalfCount> held;  // by root: a stuck level
    std::array<std::optional<bool>, HalfCount> driven; // by root: the low-wins level of its drivers
    std::array<bool, HalfCount> kept;                  // by root: the level it had, low wins
    std::array<int, HalfCount> drivers{};              // by root: the chip outputs and faults driving it
    kept.fill(true);
    for (int wire = 0; wire < WireCount; ++wire) {
        const Fault fault = m_state.faults[wire];
        if (fault == Fault::StuckAt0 || fault == Fault::StuckAt1) {
            const int root = conductors.root(halfOf(0, wire));
            held[root] = held[root].value_or(true) && fault == Fault::StuckAt1;
            ++drivers[root];
        }
        for (int connector = 0; connector < DeviceCount; ++connector) {
            const int root = conductors.root(halfOf(connector, wire));
            if (bit(m_ends[connector].outputs, wire)) {
                driven[root] = driven[root].value_or(true) && bit(m_ends[connector].levels, wire);
                ++drivers[root];
            }
            kept[root] = kept[root] && bit(m_state.endLevels[connector], wire);
        }
    }

    // An end's line is driven by the cable where anything but that end's own chip drives it.
    for (int connector = 0; connector < DeviceCount; ++connector) {
        m_driveMasks[connector] = 0;
        for (int wire = 0; wire < WireCount; ++wire) {
            const int own = bit(m_ends[connector].outputs, wire) ? 1 : 0;
            if (drivers[conductors.root(halfOf(connector, wire))] > own)
                m_driveMasks[connector] |= 1u << wire;
        }
    }

    std::array<std::uint32_t, 2> levels{};
    for (int connector = 0; connector < DeviceCount; ++connector) {
        for (int wire = 0; wire < WireCount; ++wire) {
            const int root = conductors.root(halfOf(connector, wire));
            if (held[root].value_or(driven[root].value_or(kept[root])))
                levels[connector] |= 1u << wire;
        }
    }
    if (levels == m_state.endLevels)
        return;
    m_state.endLevels = levels;
    markChanged();
}

LoopbackCable *plugLoopbackCable(SimCard &card)
{
    auto cable = std::make_unique<LoopbackCable>();
    LoopbackCable *plugged = cable.get();
    auto cn2End = cable->makeCn2End();
    card.plugAcross(std::move(cable), std::move(cn2End));
    return plugged;
}

} // namespace dio::sim
