#pragma once

// EndingGuard: an ending signal ends the program with its outputs off even when the
// user-interface thread is stuck (a trace whose reader stalls, an X server that does not
// answer, a lock held in a library) and so cannot run the orderly close.
//
// A thread of its own hears of each ending signal from the signal handler. After the first it
// gives the orderly close its patience (OrderlyPatience, unless it is given another) to end the
// program; when that time passes, or at a second signal, it acts itself, without the event loop
// and waiting at most LockPatience for anything that the stuck thread may hold: it writes 0 to
// every port driven non-zero, ends every line record, and ends the program with 128 + the
// signal's number. A guard that can no longer hear of signals (its pipe cannot be read) says so
// once on standard error and is gone.
//
// Plain C++ without Qt, so that the real comedi stack's test machine runs it as it is.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dio {
class SafeCard;
}

class EndingGuard {
public:
    static constexpr std::chrono::milliseconds OrderlyPatience{1000};
    static constexpr std::chrono::milliseconds LockPatience{250};

    // Starts the guard's thread; `card` must outlive the guard, or its standDown().
    explicit EndingGuard(dio::SafeCard &card, std::chrono::milliseconds orderlyPatience = OrderlyPatience);
    // Stands down and ends the thread.
    ~EndingGuard();
    EndingGuard(const EndingGuard &) = delete;
    EndingGuard &operator=(const EndingGuard &) = delete;

    // False, with the reason, when no thread or pipe could be had.
    bool started() const { return m_why.empty(); }
    const std::string &whyNotStarted() const { return m_why; }

    // From the signal handler, async-signal-safe: tells the guard of an ending signal. False
    // when no guard runs.
    static bool signalArrived(int number);

    // The program's end ran in order: the guard acts no more. If it is acting already, this
    // waits for it to end the program.
    void standDown();

private:
    void watch();
    // The guard's thread ends before the program: says so, once.
    void sayGone(const std::string &why);
    // Waits for the orderly close; false if the program stood the guard down meanwhile. A
    // second signal cuts the wait short and becomes `number`.
    bool orderlyCloseFails(int &number);

    dio::SafeCard &m_card;
    const std::chrono::milliseconds m_orderlyPatience;
    std::string m_why;
    std::mutex m_mutex;
    bool m_stoodDown = false;
    bool m_acting = false;
    std::thread m_thread;
};
