#pragma once

// Where the simulated card is served: a Unix socket private to the user, at
// $XDG_RUNTIME_DIR/zoblet-dio/card (or /tmp/zoblet-dio-UID/card where the session has no runtime
// directory), in a directory of mode 0700 that the user owns. One program serves at a time: it
// holds a lock on the directory's lock file for as long as it serves, so that a socket left by a
// program that died is known for what it is and replaced.

#include <optional>
#include <string>

#include <sys/types.h>
#include <sys/un.h>

namespace dio::served {

// The socket's path for this user; ZOBLET_DIO_SOCKET names another (for a program started
// with --run, which is told the one its starter reaches).
std::string socketPath();

// `path` as a Unix socket's address; false when it does not fit one.
bool unixAddress(const std::string &path, sockaddr_un &address);

// The address claimed for serving: the socket bound and listening, and the lock held until it is
// destroyed, which removes the socket.
class ClaimedAddress {
public:
    ClaimedAddress(ClaimedAddress &&other) noexcept;
    ClaimedAddress &operator=(ClaimedAddress &&other) noexcept;
    ~ClaimedAddress();

    const std::string &path() const { return m_path; }
    int listening() const { return m_listening; }

private:
    friend std::optional<ClaimedAddress> claimAddress(const std::string &, std::string &);
    ClaimedAddress(std::string path, int lock, int listening);

    std::string m_path;
    int m_lock = -1;
    int m_listening = -1;
};

// Claims `path`: makes its directory (0700) when missing, refuses one that is not the user's own
// or that others may enter, and takes the lock. None, with the reason in `why`, when another
// program serves there already or the directory is unsafe.
std::optional<ClaimedAddress> claimAddress(const std::string &path, std::string &why);

// The process that serves at `path` now, from its lock file; none when nothing serves there.
std::optional<pid_t> servingProcess(const std::string &path);

} // namespace dio::served
