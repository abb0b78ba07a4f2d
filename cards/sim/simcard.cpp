/*
 * Routes each card call to one of two chips and passes line levels between that chip and its
 * board. Writes change the chip first and then call exchangeLines, which hands the board the
 * chip's lines, takes back the levels the board drives and passes the result to the observers.
 * Port and line reads do the exchange first, so that they see the board as it is at the current
 * time.
 */
#include "cards/sim/simcard.h"

namespace dio::sim {

SimCard::SimCard(Clock clock)
    : m_clock(std::move(clock))
{
}

std::pair<int, Ppi8255::Register> SimCard::locate(int port)
{
    return {chipOfPort(port), Ppi8255::Register(portInChip(port))};
}

void SimCard::exchangeLines(int device, Nanoseconds now)
{
    // The addressed end goes first, so that the chip at the other end takes levels that already
    // include the change.
    exchangeLinesOf(m_connectors[device], now);
    if (m_pluggedAcross)
        exchangeLinesOf(m_connectors[1 - device], now);
}

void SimCard::exchangeLinesOf(Connector &connector, Nanoseconds now)
{
    if (connector.board) {
        // The board takes the chip's lines before its own are read, since new outputs can change
        // what it drives.
        connector.board->takeLines(connector.chip.outputMask(), connector.chip.lineLevels(), now);
        connector.chip.setInputLines(connector.board->drivenLines());
    } else {
        // Without this, the chip would go on reading the levels of a board that has been removed.
        connector.chip.setInputLines(0);
    }
    // The connector's number is its offset in the array, so the reference must be to an element of
    // m_connectors.
    m_lineObservers.update(int(&connector - m_connectors.data()),
                           {connector.chip.outputMask(), connector.chip.lineLevels()}, now);
}

bool SimCard::open()
{
    const Nanoseconds now = m_clock();
    // Both chips are set before any exchange, so that a board plugged across is not handed the new
    // lines of one chip with the old lines of the other.
    for (Connector &connector : m_connectors)
        connector.chip.write(Ppi8255::Control, AllOutputsWord);
    for (int device = 0; device < ConnectorCount; ++device)
        exchangeLines(device, now);
    return true;
}

bool SimCard::configure(int device, int word)
{
    if (!isValidDevice(device) || !isMode0Word(word))
        return false;
    m_connectors[device].chip.write(Ppi8255::Control, std::uint8_t(word));
    exchangeLines(device, m_clock());
    return true;
}

bool SimCard::writePort(int port, int value)
{
    if (!isValidPort(port))
        return false;
    const auto [device, reg] = locate(port);
    m_connectors[device].chip.write(reg, std::uint8_t(value));
    exchangeLines(device, m_clock());
    return true;
}

bool SimCard::readPort(int port, int &value)
{
    value = 0;
    if (!isValidPort(port))
        return false;
    const auto [device, reg] = locate(port);
    exchangeLines(device, m_clock());
    value = m_connectors[device].chip.read(reg);
    return true;
}

bool SimCard::writeChannel(int channel, bool on)
{
    if (!isValidChannel(channel))
        return false;
    const int port = portOfChannel(channel);
    const std::uint8_t bit = std::uint8_t(1u << bitOfChannel(channel));
    const auto [device, reg] = locate(port);
    Connector &connector = m_connectors[device];
    // Taken from the latch and not from a port read, which would give line levels for input bits
    // and store those in the latch.
    const std::uint8_t latch = connector.chip.state().latch[reg];
    connector.chip.write(reg, on ? latch | bit : latch & ~bit);
    exchangeLines(device, m_clock());
    return true;
}

bool SimCard::readChannel(int channel, bool &on)
{
    on = false;
    if (!isValidChannel(channel))
        return false;
    int value = 0;
    readPort(portOfChannel(channel), value);
    on = value & (1 << bitOfChannel(channel));
    return true;
}

// The chips keep what they were last told, from their reset state on: every port an input.
bool SimCard::openAsIs()
{
    return true;
}

bool SimCard::readDirections(int device, int &word)
{
    word = AllInputsWord;
    if (!isValidDevice(device))
        return false;
    // No exchange is needed, as boards only affect a chip's input levels.
    word = m_connectors[device].chip.state().control;
    return true;
}

bool SimCard::readLines(int device, std::uint32_t &levels)
{
    levels = 0;
    if (!isValidDevice(device))
        return false;
    exchangeLines(device, m_clock());
    const Ppi8255 &chip = m_connectors[device].chip;
    levels = std::uint32_t(chip.read(Ppi8255::PortA)) | std::uint32_t(chip.read(Ppi8255::PortB)) << 8
             | std::uint32_t(chip.read(Ppi8255::PortC)) << 16;
    return true;
}

void SimCard::plug(int connector, std::unique_ptr<Board> board)
{
    if (m_pluggedAcross)
        unplugAcross();
    m_connectors[connector].board = std::move(board);
    refresh(connector);
}

void SimCard::plugAcross(std::unique_ptr<Board> cn1End, std::unique_ptr<Board> cn2End)
{
    if (m_pluggedAcross)
        unplugAcross();
    m_connectors[1].board = std::move(cn2End);
    m_connectors[0].board = std::move(cn1End);
    // Set before the refresh, so that refreshing connector 0 exchanges the lines of both ends.
    m_pluggedAcross = true;
    refresh(0);
}

void SimCard::unplugAcross()
{
    m_connectors[1].board.reset();
    m_connectors[0].board.reset();
    // Cleared before the refreshes, so that each one handles its own connector only.
    m_pluggedAcross = false;
    refresh(0);
    refresh(1);
}

void SimCard::refresh(int connector)
{
    exchangeLines(connector, m_clock());
}

std::uint32_t SimCard::lineLevels(int connector) const
{
    return m_connectors[connector].chip.lineLevels();
}

std::uint32_t SimCard::contendedLines(int connector) const
{
    const Connector &plugged = m_connectors[connector];
    // A line counts when both sides drive it, even if their levels agree.
    return plugged.board ? plugged.chip.outputMask() & plugged.board->driveMask() : 0;
}

} // namespace dio::sim
