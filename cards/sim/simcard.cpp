#include "simcard.h"

namespace dio::sim {

SimCard::SimCard(Clock clock)
    : m_clock(std::move(clock))
{
}

Nanoseconds SimCard::steadyClock()
{
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::pair<int, Ppi8255::Register> SimCard::locate(int port)
{
    return {port / PortsPerDevice, Ppi8255::Register(port % PortsPerDevice)};
}

void SimCard::exchangeLines(Connector &connector, Nanoseconds now)
{
    if (!connector.board) {
        connector.chip.setInputLines(0);
        return;
    }
    connector.board->takeLines(connector.chip.outputMask(), connector.chip.lineLevels(), now);
    connector.chip.setInputLines(connector.board->drivenLines());
}

bool SimCard::open()
{
    const Nanoseconds now = m_clock();
    for (Connector &connector : m_connectors) {
        connector.chip.write(Ppi8255::Control, AllOutputsWord);
        exchangeLines(connector, now);
    }
    return true;
}

bool SimCard::configure(int device, int word)
{
    if (!isValidDevice(device) || !isMode0Word(word))
        return false;
    Connector &connector = m_connectors[device];
    connector.chip.write(Ppi8255::Control, std::uint8_t(word));
    exchangeLines(connector, m_clock());
    return true;
}

bool SimCard::writePort(int port, int value)
{
    if (!isValidPort(port))
        return false;
    const auto [device, reg] = locate(port);
    Connector &connector = m_connectors[device];
    connector.chip.write(reg, std::uint8_t(value));
    exchangeLines(connector, m_clock());
    return true;
}

bool SimCard::readPort(int port, int &value)
{
    value = 0;
    if (!isValidPort(port))
        return false;
    const auto [device, reg] = locate(port);
    Connector &connector = m_connectors[device];
    exchangeLines(connector, m_clock());
    value = connector.chip.read(reg);
    return true;
}

bool SimCard::writeChannel(int channel, bool on)
{
    if (!isValidChannel(channel))
        return false;
    const int port = channel / 8;
    const std::uint8_t bit = std::uint8_t(1u << (channel % 8));
    const auto [device, reg] = locate(port);
    Connector &connector = m_connectors[device];
    const std::uint8_t latch = connector.chip.state().latch[reg];
    connector.chip.write(reg, on ? latch | bit : latch & ~bit);
    exchangeLines(connector, m_clock());
    return true;
}

bool SimCard::readChannel(int channel, bool &on)
{
    on = false;
    if (!isValidChannel(channel))
        return false;
    int value = 0;
    readPort(channel / 8, value);
    on = value & (1 << (channel % 8));
    return true;
}

void SimCard::plug(int connector, std::unique_ptr<Board> board)
{
    m_connectors[connector].board = std::move(board);
    refresh(connector);
}

void SimCard::refresh(int connector)
{
    exchangeLines(m_connectors[connector], m_clock());
}

std::uint32_t SimCard::lineLevels(int connector) const
{
    return m_connectors[connector].chip.lineLevels();
}

} // namespace dio::sim
