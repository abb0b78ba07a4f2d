#include "cards/served/address.h"

#include "base/printable.h"
#include "cards/served/uniquefd.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace dio::served {

namespace {

constexpr mode_t PrivateFolderMode = 0700;
constexpr const char *LockSuffix = ".lock";

std::string reason(int error)
{
    return std::strerror(error);
}

// The folder that holds the socket, and the socket's name in it.
std::pair<std::string, std::string> split(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The lock file is opened through the folder's descriptor, which was checked, rather than by
// its path. Holding it is an open file description lock: one that another process can test for
// without taking it, so that asking who serves never gets in the way of a program that starts
// serving.
struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

std::optional<pid_t> readPid(int lock)
{
    char text[32];
    const ssize_t length = ::pread(lock, text, sizeof text, 0);
    pid_t pid = 0;
    if (length <= 0 || std::from_chars(text, text + length, pid).ec != std::errc() || pid <= 0)
        return std::nullopt;
    return pid;
}

// The folder, made when missing, and only when it is the user's alone: a folder that others
// may enter, or that a link leads to, could hand this user's card to someone else.
UniqueFd openPrivateFolder(const std::string &folder, std::string &why)
{
    if (::mkdir(folder.c_str(), PrivateFolderMode) != 0 && errno != EEXIST) {
        why = "cannot make the folder " + printable(folder) + ": " + reason(errno);
        return {};
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        const int error = errno;
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            why = "the folder " + printable(folder) + " is a symbolic link; the card is served only in a folder of the user's own";
        else
            why = "cannot open the folder " + printable(folder) + ": " + reason(error);
        return {};
    }
    struct stat status {};
    if (::fstat(dir.get(), &status) != 0) {
        why = "cannot read the folder " + printable(folder) + ": " + reason(errno);
        return {};
    }
    if (status.st_uid != ::geteuid()) {
        why = "the folder " + printable(folder) + " belongs to another user (uid " + std::to_string(status.st_uid)
              + "); the card is served only in a folder of the user's own";
        return {};
    }
    if (status.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        why = "others may enter the folder " + printable(folder) + " (mode " + mode
              + "); the card is served only in a folder of mode 0700";
        return {};
    }
    return dir;
}

UniqueFd takeLock(int dir, const std::string &name, const std::string &path, std::string &why)
{
    const std::string lockName = name + LockSuffix;
    UniqueFd lock(::openat(dir, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        why = "cannot open the lock file " + printable(path + LockSuffix) + ": " + reason(errno);
        return {};
    }
    struct flock exclusive = wholeFile(F_WRLCK);
    if (::fcntl(lock.get(), F_OFD_SETLK, &exclusive) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            const std::optional<pid_t> holder = readPid(lock.get());
            why = (holder ? "zoblet-dio (process " + std::to_string(*holder) + ")" : std::string("another zoblet-dio"))
                  + " serves the simulated card at " + printable(path);
        } else {
            why = "cannot lock " + printable(path + LockSuffix) + ": " + reason(errno);
        }
        return {};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock.get(), 0) != 0 || ::pwrite(lock.get(), pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        why = "cannot write " + printable(path + LockSuffix) + ": " + reason(errno);
        return {};
    }
    return lock;
}

// A socket left there by a program that ended without removing it; only ever removed while
// the lock is held, so never one that a running program serves on.
bool removeStaleSocket(int dir, const std::string &name, const std::string &path, std::string &why)
{
    struct stat status {};
    if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        why = "cannot read " + printable(path) + ": " + reason(errno);
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        why = printable(path) + " is there already and is not a socket";
        return false;
    }
    if (::unlinkat(dir, name.c_str(), 0) != 0) {
        why = "cannot remove the socket left at " + printable(path) + ": " + reason(errno);
        return false;
    }
    return true;
}

UniqueFd listenAt(const sockaddr_un &address, const std::string &path, std::string &why)
{
    UniqueFd listening(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listening) {
        why = "cannot make a socket: " + reason(errno);
        return {};
    }
    if (::bind(listening.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listening.get(), SOMAXCONN) != 0) {
        why = "cannot serve at " + printable(path) + ": " + reason(errno);
        return {};
    }
    return listening;
}

} // namespace

std::string socketPath()
{
    if (const char *chosen = std::getenv("ZOBLET_DIO_SOCKET"); chosen && *chosen)
        return chosen;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/zoblet-dio/card";
    return "/tmp/zoblet-dio-" + std::to_string(::geteuid()) + "/card";
}

bool unixAddress(const std::string &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

ClaimedAddress::ClaimedAddress(std::string path, int lock, int listening)
    : m_path(std::move(path)), m_lock(lock), m_listening(listening)
{
}

ClaimedAddress::ClaimedAddress(ClaimedAddress &&other) noexcept
    : m_path(std::move(other.m_path)), m_lock(std::exchange(other.m_lock, -1)),
      m_listening(std::exchange(other.m_listening, -1))
{
}

ClaimedAddress &ClaimedAddress::operator=(ClaimedAddress &&other) noexcept
{
    std::swap(m_path, other.m_path);
    std::swap(m_lock, other.m_lock);
    std::swap(m_listening, other.m_listening);
    return *this;
}

// The socket goes while the lock is still held, so that it is never removed from under a
// program that has claimed the address since.
ClaimedAddress::~ClaimedAddress()
{
    if (m_listening >= 0) {
        ::close(m_listening);
        ::unlink(m_path.c_str());
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

std::optional<ClaimedAddress> claimAddress(const std::string &path, std::string &why)
{
    sockaddr_un address{};
    if (!unixAddress(path, address)) {
        why = "the socket's path " + printable(path) + " does not fit a Unix socket's address ("
              + std::to_string(sizeof address.sun_path - 1) + " bytes at most)";
        return std::nullopt;
    }
    const auto [folder, name] = split(path);
    if (name.empty()) {
        why = "the socket's path " + printable(path) + " names a folder";
        return std::nullopt;
    }
    const UniqueFd dir = openPrivateFolder(folder, why);
    if (!dir)
        return std::nullopt;
    UniqueFd lock = takeLock(dir.get(), name, path, why);
    if (!lock || !removeStaleSocket(dir.get(), name, path, why))
        return std::nullopt;
    UniqueFd listening = listenAt(address, path, why);
    if (!listening)
        return std::nullopt;
    return ClaimedAddress(path, lock.release(), listening.release());
}

std::optional<pid_t> servingProcess(const std::string &path)
{
    const UniqueFd lock(::open((path + LockSuffix).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock)
        return std::nullopt;
    struct flock probe = wholeFile(F_WRLCK);
    if (::fcntl(lock.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return std::nullopt;
    return readPid(lock.get());
}

} // namespace dio::served
