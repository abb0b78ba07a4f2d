#pragma once

// Serving: the windows' simulated card served to the user's other programs while the windows
// run, from the user-interface thread, so that a client's calls and the panels' never overlap and
// the bench sees both alike. Clients' calls reach the program's SafeCard, so that the program's
// end writes 0 to what they drove too.
//
// A panel's Initialize locks the card for clients as comedi_lock locks a real card, and fails,
// saying who holds it, while a client holds the lock; the lock goes once no panel shows.

#include "cards/served/cardserver.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

class QWidget;

namespace dio {
class Card;
class Trace;
} // namespace dio

class Serving final : public QObject {
public:
    // Serves `card` at the user's address; none, having said why on standard error, when it
    // cannot be claimed. `card` and `trace` (or none) must outlive it.
    static std::unique_ptr<Serving> start(dio::Card &card, dio::Trace *trace);
    ~Serving() override;

    // Locks the card for the panels: false, having said who holds it, when a client does.
    bool lockForPanels();
    // From now on the panels' lock goes when the last of `panels` that shows is hidden.
    void releaseWhenHidden(const QList<QWidget *> &panels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Serving(dio::Card &card, dio::Trace *trace, dio::served::ClaimedAddress address);

    dio::served::CardServer m_server;
    QSocketNotifier m_ready;
    QList<QWidget *> m_panels;
};
