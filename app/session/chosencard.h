#pragma once

// ChosenCard: the card that the options choose, and what the windows' run needs of it: the
// simulated card, whose boards the bench draws; the simulated card that another zoblet-dio serves
// already, whose bench is that program's; or a real card through comedilib, which opens when a
// panel initializes and says on standard error, one line each, why it cannot.

#include "app/session/cardreports.h"
#include "cards/lineobserver.h"
#include "cards/vcdwriter.h"

#include <memory>

struct Options;

namespace dio {
class Card;
class ObservedCard;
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
    // The simulated card of this program, with its bench; none for a real one or another's.
    dio::sim::SimCard *simulated() const { return m_simulated.get(); }
    dio::LineObservers &lineObservers();
    // The clock that the record of the lines takes its times from: the card's own.
    dio::VcdWriter::Clock clock();
    CardFacts facts();

private:
    bool useServedCard();

    CardReports m_reports;
    std::unique_ptr<dio::sim::SimCard> m_simulated;
    std::unique_ptr<dio::ObservedCard> m_served;
    std::unique_ptr<dio::comedi::ComediCard> m_real;
    QString m_realDevice;
};
