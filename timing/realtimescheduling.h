#pragma once

// RealtimeScheduling: real-time scheduling for the thread that makes the stepper's steps, for as
// long as the motor runs, so that a machine busy with other work (a build, a video) does not
// take the processor from it at a step's deadline.
//
// The thread asks for SCHED_FIFO at Priority: directly where the system lets the user (root,
// or an RLIMIT_RTPRIO that allows it), else through RealtimeKit on the system bus, as sound
// servers do, which grants Priority with the policy it is configured for (SCHED_RR unless told
// otherwise; for a thread alone at its priority the two are the same). Where both refuse, the
// thread keeps normal scheduling and the reason is said once, on standard error and to the
// listener that the program set (the bench, under the board).
// Either way, while the motor runs the thread's sleeps end without the kernel's timer slack
// (50 us by default under normal scheduling), which any thread may ask for itself.
//
// A real-time thread that never blocks would keep the processor from everything else. Before
// it asks, the process sets RLIMIT_RTTIME, the processor time that a real-time thread may use
// without blocking (RealtimeKit wants it set): the stepper's thread blocks in each step's sleep
// and in the event loop between ticks, far within it. Should it ever run RunWithoutBlocking
// without a break, SIGXCPU comes, and the thread goes back to normal scheduling at once, before
// the hard limit would end the program with its outputs on.

#include <QString>

#include <chrono>
#include <functional>

namespace dio::timing {

class RealtimeScheduling {
public:
    // Who tells of a refusal: this class, once, as the stepper has it; or the caller, from
    // refusal(), in words of its own (the line commands).
    enum class Refusal { Said, LeftToCaller };

    static constexpr int Priority = 10;
    static constexpr std::chrono::milliseconds RunWithoutBlocking{150};
    static constexpr std::chrono::milliseconds HardRunWithoutBlocking{200};

    explicit RealtimeScheduling(Refusal refusal = Refusal::Said) : m_saysRefusal(refusal == Refusal::Said) {}

    // The calling thread gets real-time scheduling, if the system grants it; true if it does.
    bool begin();
    // The calling thread, if it got it, goes back to the scheduling it had, and to its slack.
    void end();
    // begin() as the motor starts, end() as it stops.
    void follow(bool motorRunning) { motorRunning ? void(begin()) : end(); }

    // Why the last request was refused; empty when it was granted, or none was made.
    QString refusal() const { return m_refusal; }

    // Who else hears of the first refusal, with its reason; nullptr: nobody.
    using RefusalListener = std::function<void(const QString &reason)>;
    static void setRefusalListener(RefusalListener listener);

private:
    bool m_saysRefusal;
    QString m_refusal;
    bool m_granted = false;
    bool m_slackTightened = false;
};

} // namespace dio::timing
