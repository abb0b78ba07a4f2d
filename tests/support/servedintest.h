#pragma once

// The served simulated card in the test's own process, as the windows serve it: served between the
// test's own steps, on the test's thread, so that the test may flip the bench's inputs or take the
// windows' lock meanwhile, while a command of the program, started with the test's runtime folder,
// is its client.

#include "cards/safecard.h"
#include "cards/served/address.h"
#include "cards/served/cardserver.h"
#include "cards/sim/simcard.h"
#include "tests/support/childprocess.h"

#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>

class ServedInTest {
public:
    static constexpr std::chrono::milliseconds Limit{20000};

    explicit ServedInTest(const QString &runtime) : m_safe(card)
    {
        std::string why;
        std::optional<dio::served::ClaimedAddress> address =
            dio::served::claimAddress(runtime.toStdString() + "/zoblet-dio/card", why);
        if (!address)
            qFatal("cannot serve: %s", why.c_str());
        server.emplace(m_safe, nullptr, std::move(*address), [](const std::string &line) { qWarning("%s", line.c_str()); });
    }

    // Serves until `done` holds; false when it does not within the limit.
    bool serveUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(Limit);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            pollfd ready{server->fd(), POLLIN, 0};
            if (::poll(&ready, 1, 10) > 0)
                server->serveReady();
        }
        return true;
    }

    bool serveUntilEnd(ChildProcess &child)
    {
        return serveUntil([&child] { return !child.running(); });
    }

    dio::sim::SimCard card;

private:
    dio::SafeCard m_safe;

public:
    std::optional<dio::served::CardServer> server;
};
