#include "timing/realtimescheduling.h"

#include "base/message.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dio::timing {

namespace {

// A timer slack of 0 would be taken for "the default"; 1 ns is none in effect.
constexpr unsigned long LeastTimerSlack = 1;

// Normal scheduling, keeping SCHED_RESET_ON_FORK: the flag comes with real-time scheduling
// (RealtimeKit always sets it), and a thread without the privilege may not clear it, so a
// request without it would be refused and leave the thread real-time.
constexpr int NormalScheduling = SCHED_OTHER | SCHED_RESET_ON_FORK;

// The thread that holds real-time scheduling, for the SIGXCPU handler; 0 when none.
std::atomic<pid_t> realtimeThread{0};

bool toldRefusal = false;
RealtimeScheduling::RefusalListener refusalListener;

// A real-time thread that ran too long without blocking: back to normal scheduling. A system
// call, which a handler may make.
extern "C" void onProcessorTimeLimit(int)
{
    const int savedErrno = errno;
    if (const pid_t thread = realtimeThread.exchange(0); thread != 0) {
        const sched_param normal{0};
        sched_setscheduler(thread, NormalScheduling, &normal);
    }
    errno = savedErrno;
}

// Sets RLIMIT_RTTIME, lowering it where it is higher, and takes SIGXCPU.
void limitRunWithoutBlocking()
{
    using std::chrono::microseconds;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return;
    const auto soft = rlim_t(microseconds(RealtimeScheduling::RunWithoutBlocking).count());
    const auto hard = rlim_t(microseconds(RealtimeScheduling::HardRunWithoutBlocking).count());
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > hard)
        limit.rlim_max = hard;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    setrlimit(RLIMIT_RTTIME, &limit);
    struct sigaction action {};
    action.sa_handler = onProcessorTimeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &action, nullptr);
}

// Directly, where the user may: root, or an RLIMIT_RTPRIO that allows the priority.
QString askTheKernel()
{
    const sched_param realtime{RealtimeScheduling::Priority};
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &realtime) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Through RealtimeKit, which grants it to a desktop user's programs within its own limits.
QString askRealtimeKit()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return QStringLiteral("no system bus to reach RealtimeKit on");
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("/org/freedesktop/RealtimeKit1"),
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadRealtime"));
    call << quint64(gettid()) << quint32(RealtimeScheduling::Priority);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QStringLiteral("RealtimeKit: ") + reply.errorMessage();
    return {};
}

} // namespace

bool RealtimeScheduling::begin()
{
    if (m_granted)
        return true;
    if (!m_slackTightened)
        m_slackTightened = prctl(PR_SET_TIMERSLACK, LeastTimerSlack, 0, 0, 0) == 0;
    limitRunWithoutBlocking();
    const QString directly = askTheKernel();
    m_refusal = directly.isEmpty() ? QString() : askRealtimeKit();
    if (!m_refusal.isEmpty()) {
        m_refusal = QStringLiteral("%1 (directly: %2)").arg(m_refusal, directly);
        if (m_saysRefusal && !toldRefusal) {
            dio::printError("the stepper runs without real-time scheduling: " + m_refusal.toLocal8Bit().toStdString());
            if (refusalListener)
                refusalListener(m_refusal);
            toldRefusal = true;
        }
        return false;
    }
    m_granted = true;
    realtimeThread = gettid();
    return true;
}

void RealtimeScheduling::setRefusalListener(RefusalListener listener)
{
    refusalListener = std::move(listener);
}

void RealtimeScheduling::end()
{
    if (m_slackTightened)
        prctl(PR_SET_TIMERSLACK, 0, 0, 0, 0); // the thread's default again
    m_slackTightened = false;
    if (!m_granted)
        return;
    m_granted = false;
    realtimeThread = 0;
    const sched_param normal{0};
    sched_setscheduler(0, NormalScheduling, &normal);
}

} // namespace dio::timing
