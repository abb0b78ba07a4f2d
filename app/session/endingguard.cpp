#include "app/session/endingguard.h"

#include "base/boundedwrite.h"
#include "base/endingsignals.h"
#include "base/exitstatus.h"
#include "base/message.h"
#include "base/signalpipe.h"
#include "cards/safecard.h"
#include "cards/vcdwriter.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <unistd.h>

namespace {

// The ending signals' handler writes each signal's number into this pipe while the guard
// listens; 0 wakes the guard to stand down.
dio::SignalPipe notes;

constexpr unsigned char StandDownNote = 0;
constexpr int NoNote = -1;
constexpr int PipeFailed = -2;

// The next note; NoNote when none came by `deadline`; PipeFailed, with `why`, when the pipe
// cannot be read.
int nextNote(dio::Deadline deadline, std::string &why)
{
    if (!dio::awaitReady(notes.readEnd(), POLLIN, deadline))
        return NoNote;
    unsigned char note = 0;
    const ssize_t got = notes.receive(note);
    if (got == 1)
        return note;
    why = got == 0 ? std::string("its pipe was closed") : std::string("reading its pipe failed: ") + std::strerror(errno);
    return PipeFailed;
}

} // namespace

EndingGuard::EndingGuard(dio::SafeCard &card, std::chrono::milliseconds orderlyPatience)
    : m_card(card), m_orderlyPatience(orderlyPatience)
{
    if (!notes.open()) {
        m_why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    try {
        m_thread = std::thread([this] { watch(); });
    } catch (const std::system_error &error) {
        m_why = std::string("cannot start a thread: ") + std::strerror(error.code().value());
        return;
    }
    dio::setEndingGuardPipe(&notes);
}

EndingGuard::~EndingGuard()
{
    standDown();
    if (!m_thread.joinable())
        return;
    dio::setEndingGuardPipe(nullptr);
    notes.send(StandDownNote);
    m_thread.join();
}

bool EndingGuard::signalArrived(int number)
{
    return dio::tellEndingGuard(number);
}

void EndingGuard::standDown()
{
    std::unique_lock lock(m_mutex);
    if (m_acting) {
        // The guard ends the program; nothing of it may be taken down meanwhile.
        std::condition_variable never;
        never.wait(lock, [] { return false; });
    }
    m_stoodDown = true;
}

void EndingGuard::watch()
{
    int number = StandDownNote;
    std::string why;
    while (number == StandDownNote) {
        number = nextNote(dio::Deadline::max(), why);
        const std::lock_guard lock(m_mutex);
        if (m_stoodDown)
            return;
    }
    if (number == PipeFailed) {
        sayGone(why);
        return;
    }
    if (!orderlyCloseFails(number))
        return;
    m_card.switchOffAndHold(LockPatience);
    dio::VcdWriter::endEveryRecord(LockPatience);
    ::_exit(dio::endedBySignal(number));
}

// A stuck program would end with its outputs on: the user is told, and the signals' handler no
// longer counts on the guard. Standard error may be what is stuck: the line waits only so long.
void EndingGuard::sayGone(const std::string &why)
{
    dio::setEndingGuardPipe(nullptr);
    dio::writeWithin(STDERR_FILENO, dio::errorLine("cannot guard the program's end any more: " + why), LockPatience);
}

bool EndingGuard::orderlyCloseFails(int &number)
{
    const dio::Deadline deadline = dio::Deadline::clock::now() + m_orderlyPatience;
    for (;;) {
        std::string why;
        const int note = nextNote(deadline, why);
        const std::lock_guard lock(m_mutex);
        if (m_stoodDown)
            return false;
        if (note == StandDownNote)
            continue;
        if (note > 0)
            number = note; // a second signal ends the program with its own status
        m_acting = true;
        return true;
    }
}
