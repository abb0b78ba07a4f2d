#include "app/session/chosencard.h"

#include "app/argumentbytes.h"
#include "app/options.h"
#include "base/printable.h"
#include "cards/comedi/comedicalls.h"
#include "cards/comedi/comedicard.h"
#include "cards/sim/simcard.h"

ChosenCard::ChosenCard(const Options &options)
{
    if (options.simulated()) {
        m_simulated = std::make_unique<dio::sim::SimCard>();
        return;
    }
    const std::string device = argumentBytes(options.device);
    m_real = std::make_unique<dio::comedi::ComediCard>(
        device, dio::comedi::comedilibCalls(), [this](const std::string &line) { m_reports(line); },
        options.subdevices);
    m_realDevice = QString::fromStdString(dio::printable(device));
}

ChosenCard::~ChosenCard() = default;

dio::Card &ChosenCard::card()
{
    if (m_simulated)
        return *m_simulated;
    return *m_real;
}

dio::LineObservers &ChosenCard::lineObservers()
{
    return m_simulated ? m_simulated->lineObservers() : m_real->lineObservers();
}

dio::VcdWriter::Clock ChosenCard::clock()
{
    if (m_simulated)
        return [card = m_simulated.get()] { return card->now(); };
    return dio::monotonicNow;
}

CardFacts ChosenCard::facts()
{
    if (m_simulated)
        return {};
    return {m_realDevice, &m_reports};
}
