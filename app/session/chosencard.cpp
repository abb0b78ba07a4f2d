#include "app/session/chosencard.h"

#include "app/argumentbytes.h"
#include "app/options.h"
#include "base/message.h"
#include "base/printable.h"
#include "cards/comedi/comedicalls.h"
#include "cards/comedi/comedicard.h"
#include "cards/observedcard.h"
#include "cards/served/address.h"
#include "cards/served/servedcard.h"
#include "cards/sim/simcard.h"

ChosenCard::ChosenCard(const Options &options)
{
    if (options.simulated()) {
        if (!useServedCard())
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

// The simulated card that another zoblet-dio serves, when one does: this program's windows drive
// it, and that program's bench shows it. False, having said why, when it cannot be reached.
bool ChosenCard::useServedCard()
{
    const std::string path = dio::served::socketPath();
    const std::optional<pid_t> server = dio::served::servingProcess(path);
    if (!server)
        return false;
    std::string why;
    std::unique_ptr<dio::served::ServedCard> served = dio::served::ServedCard::connect(path, why);
    if (!served) {
        dio::printError(why + "; the windows use a simulated card of their own");
        return false;
    }
    m_served = std::make_unique<dio::ObservedCard>(std::move(served));
    dio::printError("the windows use the simulated card that zoblet-dio (process " + std::to_string(*server)
                    + ") serves: its bench shows what they do");
    return true;
}

dio::Card &ChosenCard::card()
{
    if (m_simulated)
        return *m_simulated;
    if (m_served)
        return *m_served;
    return *m_real;
}

dio::LineObservers &ChosenCard::lineObservers()
{
    if (m_simulated)
        return m_simulated->lineObservers();
    return m_served ? m_served->lineObservers() : m_real->lineObservers();
}

dio::VcdWriter::Clock ChosenCard::clock()
{
    if (m_simulated)
        return [card = m_simulated.get()] { return card->now(); };
    return dio::monotonicNow;
}

CardFacts ChosenCard::facts()
{
    if (!m_real)
        return {};
    return {m_realDevice, &m_reports};
}
