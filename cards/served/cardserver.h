#pragma once

// CardServer: the simulated card served to the user's other programs on a Unix socket.
//
// Each client is a caller of the card like a window: its calls reach the card it is given (the
// program's SafeCard, so that the program's end writes 0 to what a client drove) and, when there
// is a trace, are traced under "client:PID:NAME" (the peer's process id, and its name from
// /proc). A peer of another user is refused, from its credentials. A frame that is malformed
// cuts that client off; so does a client whose answers pile up unread beyond a bounded number.
// Either way the server says one line and the other clients go on. A client that ends while it
// holds a device's lock lets it go.
//
// The windows lock the card as a panel's Initialize would lock a real card: while they hold it,
// clients' calls that drive a line fail with EACCES and their Lock with EBUSY; reads go on.
//
// The server is driven by its owner's event loop: it never blocks. One descriptor, fd(), becomes
// readable when anything waits; serveReady() then handles what waits and returns. Between
// requests it keeps no timer and makes no wake-up of its own.

#include "cards/served/address.h"

#include <functional>
#include <memory>
#include <string>

namespace dio {
class Card;
class Trace;
} // namespace dio

namespace dio::served {

class CardServer {
public:
    using Say = std::function<void(const std::string &line)>; // one line, without "zoblet-dio: "

    // Serves `card` at `address`, which the caller has claimed; `trace` may be none. All must
    // outlive the server. `say` tells of refused peers and clients cut off.
    CardServer(Card &card, Trace *trace, ClaimedAddress address, Say say);
    ~CardServer(); // closes every client: their next call fails, none hangs
    CardServer(const CardServer &) = delete;
    CardServer &operator=(const CardServer &) = delete;

    int fd() const;
    void serveReady();

    // The windows' lock on both devices: false when a client holds either (nothing changes
    // then); whoPrevents() names that client as "client:PID:NAME".
    bool lockForWindows();
    void unlockForWindows();
    std::string whoPrevents() const;

    int clientCount() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace dio::served
