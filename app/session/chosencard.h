#pragma once

// ChosenCard: the card that the options choose, and what the windows' run needs of it: the
// simulated card, whose boards the bench draws, or a real card through comedilib, which opens
// when a panel initializes and says on standard error, one line each, why it cannot.

#include "app/session/cardreports.h"
#include "cards/lineobserver.h"
#include "cards/vcdwriter.h"

#include <memory>

struct Options;

namespace dio {
class Card;
namespace sim {
class SimCard;
}
namespace comedi {
class ComediCard;
}
} // namespace dio

class ChosenCard {
public:
    explicit ChosenCard(const Options &options);
    ~ChosenCard();
    ChosenCard(const ChosenCard &) = delete;
    ChosenCard &operator=(const ChosenCard &) = delete;

    dio::Card &card();
    // The simulated card; none for a real one.
    dio::sim::SimCard *simulated() const { return m_simulated.get(); }
    dio::LineObservers &lineObservers();
    // The clock that the record of the lines takes its times from: the card's own.
    dio::VcdWriter::Clock clock();
    CardFacts facts();

private:
    CardReports m_reports;
    std::unique_ptr<dio::sim::SimCard> m_simulated;
    std::unique_ptr<dio::comedi::ComediCard> m_real;
    QString m_realDevice;
};
