#include "app/session/serving.h"

#include "base/message.h"
#include "base/printable.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

std::unique_ptr<Serving> Serving::start(dio::Card &card, dio::Trace *trace)
{
    std::string why;
    std::optional<dio::served::ClaimedAddress> address = dio::served::claimAddress(dio::served::socketPath(), why);
    if (!address) {
        dio::printError("the simulated card is not served to other programs: " + why);
        return nullptr;
    }
    return std::unique_ptr<Serving>(new Serving(card, trace, std::move(*address)));
}

Serving::Serving(dio::Card &card, dio::Trace *trace, dio::served::ClaimedAddress address)
    : m_server(card, trace, std::move(address), [](const std::string &line) { dio::printError(line); }),
      m_ready(m_server.fd(), QSocketNotifier::Read)
{
    connect(&m_ready, &QSocketNotifier::activated, this, [this] { m_server.serveReady(); });
}

Serving::~Serving() = default;

bool Serving::lockForPanels()
{
    if (m_server.lockForWindows())
        return true;
    dio::printError("the simulated card is locked by " + m_server.whoPrevents()
                    + " (comedi_lock): the panel cannot initialize it until that program unlocks it or ends");
    return false;
}

void Serving::releaseWhenHidden(const QList<QWidget *> &panels)
{
    m_panels = panels;
    for (QWidget *panel : panels)
        panel->installEventFilter(this);
}

bool Serving::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && std::none_of(m_panels.begin(), m_panels.end(), [watched](const QWidget *panel) {
            return panel != watched && panel->isVisible();
        }))
        m_server.unlockForWindows();
    return QObject::eventFilter(watched, event);
}
