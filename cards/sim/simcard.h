#pragma once

// SimCard: a card of two 8255 models with a connector each (CN1 on device 0, CN2 on
// device 1), and the boards plugged into them. It reads the clock once per call and hands
// the time to the boards, so that tests can drive time through the clock they pass in.
// Its line observers hear of every change of a connector's lines, at that time.

#include "cards/sim/board.h"
#include "cards/card.h"
#include "cards/lineobserver.h"
#include "cards/sim/ppi8255.h"

#include <array>
#include <functional>
#include <memory>

namespace dio::sim {

class SimCard final : public Card {
public:
    using Clock = std::function<Nanoseconds()>;

    static constexpr int ConnectorCount = DeviceCount;

    explicit SimCard(Clock clock = monotonicNow);

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool openAsIs() override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;

    // Plugs `board` into a connector in place of the one there; nullptr leaves it empty. A
    // board plugged across both connectors is unplugged from both.
    void plug(int connector, std::unique_ptr<Board> board);
    // Plugs a board that spans both connectors, such as a cable from CN1 to CN2: `cn1End` into
    // CN1 and `cn2End` into CN2. A call on either connector then hands the lines of both to the
    // board, since what one end takes can change what the other end drives. The two ends are
    // unplugged together, the CN2 end first, so it may refer to the CN1 end.
    void plugAcross(std::unique_ptr<Board> cn1End, std::unique_ptr<Board> cn2End);
    Board *board(int connector) const { return m_connectors[connector].board.get(); }
    const Ppi8255 &chip(int connector) const { return m_connectors[connector].chip; }

    // The levels of the connector's 24 lines now. A board that changes its inputs by itself
    // (a switch flipped on the bench) has its connector refreshed, so they are included.
    std::uint32_t lineLevels(int connector) const;

    // The lines of a connector that its chip and its board both drive: a fight that the
    // weaker side loses, and that may harm either.
    std::uint32_t contendedLines(int connector) const;

    // The card's clock, for views that show how a board's state ages (a motor's rate).
    Nanoseconds now() const { return m_clock(); }

    // Hands a connector's lines to its board again and takes the board's inputs, for a change
    // made on the board itself (an input switched on the bench).
    void refresh(int connector);

    LineObservers &lineObservers() { return m_lineObservers; }

private:
    struct Connector {
        Ppi8255 chip;
        std::unique_ptr<Board> board;
    };

    void exchangeLines(int device, Nanoseconds now);
    void exchangeLinesOf(Connector &connector, Nanoseconds now);
    void unplugAcross();
    static std::pair<int, Ppi8255::Register> locate(int port);

    Clock m_clock;
    std::array<Connector, ConnectorCount> m_connectors;
    bool m_pluggedAcross = false;
    LineObservers m_lineObservers;
};

} // namespace dio::sim
