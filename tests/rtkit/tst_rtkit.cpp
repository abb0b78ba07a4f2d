// RealtimeScheduling through the real RealtimeKit: rtkit-daemon on a private system bus that the
// test starts, asking a stand-in for polkit's authority (polkit-standin.py), and the stepper's
// thread in a process of an ordinary user (schedulingclient) that the kernel refuses real-time
// scheduling directly. The thread's scheduling is read from outside, as the kernel has it.
//
// Needs root (to start rtkit-daemon and the client as another user) and a machine that lets
// root have real-time scheduling; skipped (77) otherwise, or without dbus-daemon or rtkit.

#include "tests/support/realtimetesting.h"
#include "timing/realtimescheduling.h"

#include <QtDBus>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <optional>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using dio::timing::RealtimeScheduling;

namespace {

constexpr int SkippedStatus = 77;
// A guard against a hang, never a speed target.
constexpr int WaitLimitMs = 10000;

const QString RealtimeKitName = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString PolkitName = QStringLiteral("org.freedesktop.PolicyKit1");

// Anyone may connect, own a name and call anything: the bus carries only the test's daemons
// and its client, and the policies under test are rtkit's own.
constexpr char BusConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="*"/>
    <allow receive_type="*"/>
  </policy>
</busconfig>
)";

QString rtkitDaemon()
{
    return QStandardPaths::findExecutable(QStringLiteral("rtkit-daemon"),
                                          {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/rtkit")});
}

QString dbusDaemon()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

QString whyNotHere()
{
    if (dbusDaemon().isEmpty())
        return QStringLiteral("dbus-daemon is not installed (scripts/install-deps installs it)");
    if (rtkitDaemon().isEmpty())
        return QStringLiteral("rtkit-daemon is not installed (scripts/install-deps installs rtkit)");
    if (geteuid() != 0)
        return QStringLiteral("starting rtkit-daemon, and the client as another user, needs root");
    // rtkit-daemon, started by this process, may hand out only what this process may have.
    if (!mayUseRealtime())
        return QStringLiteral("not even root may have real-time scheduling here, so rtkit-daemon could grant none");
    return {};
}

// What the kernel has for a thread, as "SCHED_RR 10": its policy and priority. The flag
// SCHED_RESET_ON_FORK, which RealtimeKit always sets and an ordinary user may not clear, is left out.
QString schedulingOf(pid_t thread)
{
    sched_param parameters{};
    if (sched_getparam(thread, &parameters) != 0)
        return QStringLiteral("no thread %1").arg(thread);
    const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    const char *name = policy == SCHED_OTHER ? "SCHED_OTHER"
                       : policy == SCHED_FIFO ? "SCHED_FIFO"
                       : policy == SCHED_RR   ? "SCHED_RR"
                                              : "another policy";
    return QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(parameters.sched_priority);
}

const QString Normal = QStringLiteral("SCHED_OTHER 0");

enum class Polkit { Authorizes, Refuses, Absent };

// A private system bus with what the test puts on it: polkit's stand-in, rtkit-daemon and the
// client. Every process ends with it, and with the test should it die first. What they say on
// standard error is kept, and shown when the test fails.
class PrivateSystemBus {
public:
    ~PrivateSystemBus();

    bool start();
    bool startPolkit(bool authorizes);
    bool startRtkit(const QStringList &options);
    bool startClient();

    // The client's answer to one command, without its line end.
    QString ask(const char *command);
    // The client's main thread, which asks; its thread id is the process id.
    pid_t clientThread() const { return pid_t(m_client.processId()); }

private:
    // What each process said on standard error, for a test that failed.
    QString whatTheProcessesSaid();

    void startProcess(QProcess &process, const QString &program, const QStringList &arguments);
    bool waitForOwner(const QString &name, const QProcess &owner);
    static void stop(QProcess &process);

    QTemporaryDir m_folder;
    QString m_address;
    QString m_connectionName = QStringLiteral("private-system-bus");
    QProcess m_bus;
    QProcess m_polkit;
    QProcess m_rtkit;
    QProcess m_client;
};

PrivateSystemBus::~PrivateSystemBus()
{
    stop(m_client);
    stop(m_rtkit);
    stop(m_polkit);
    QDBusConnection::disconnectFromBus(m_connectionName);
    stop(m_bus);
    if (QTest::currentTestFailed())
        qInfo().noquote() << whatTheProcessesSaid();
}

void PrivateSystemBus::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(WaitLimitMs);
}

QString PrivateSystemBus::whatTheProcessesSaid()
{
    const auto said = [](QProcess &process) {
        return QString::fromUtf8(process.readAllStandardError()).trimmed();
    };
    return QStringLiteral("dbus-daemon said:\n%1\npolkit's stand-in said:\n%2\nrtkit-daemon said:\n%3\n"
                          "the client said:\n%4")
        .arg(said(m_bus), said(m_polkit), said(m_rtkit), said(m_client));
}

void PrivateSystemBus::startProcess(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!m_address.isEmpty())
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
}

bool PrivateSystemBus::start()
{
    // The client runs as another user, who must reach the socket in this folder.
    if (!m_folder.isValid() || chmod(QFile::encodeName(m_folder.path()).constData(), 0755) != 0)
        return false;
    QFile configuration(m_folder.filePath(QStringLiteral("system.conf")));
    if (!configuration.open(QIODevice::WriteOnly))
        return false;
    configuration.write(QString::fromLatin1(BusConfiguration)
                            .arg(m_folder.filePath(QStringLiteral("system_bus_socket")))
                            .toUtf8());
    configuration.close();
    startProcess(m_bus, dbusDaemon(),
                 {QStringLiteral("--config-file=") + configuration.fileName(), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    while (!m_bus.canReadLine() && m_bus.waitForReadyRead(WaitLimitMs)) {
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    return QDBusConnection::connectToBus(m_address, m_connectionName).isConnected();
}

bool PrivateSystemBus::startPolkit(bool authorizes)
{
    startProcess(m_polkit, QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(POLKIT_STANDIN), m_address, authorizes ? QStringLiteral("yes") : QStringLiteral("no")});
    return waitForOwner(PolkitName, m_polkit);
}

// rtkit-daemon as the system starts it, with its messages on standard error (a pipe: it
// allows itself no file size, so a write to a file would end it), and one change: it keeps
// root rather than become the user rtkit, who may run only as many tasks as one daemon needs,
// which a daemon of the machine's own would leave this one without.
bool PrivateSystemBus::startRtkit(const QStringList &options)
{
    startProcess(m_rtkit, rtkitDaemon(),
                 QStringList{QStringLiteral("--stderr"), QStringLiteral("--no-drop-privileges")} + options);
    return waitForOwner(RealtimeKitName, m_rtkit);
}

bool PrivateSystemBus::startClient()
{
    startProcess(m_client, QStringLiteral(SCHEDULING_CLIENT), {});
    return m_client.waitForStarted(WaitLimitMs);
}

bool PrivateSystemBus::waitForOwner(const QString &name, const QProcess &owner)
{
    QDBusConnectionInterface *bus = QDBusConnection(m_connectionName).interface();
    QDeadlineTimer limit(WaitLimitMs);
    while (!bus->isServiceRegistered(name)) {
        if (owner.state() == QProcess::NotRunning || limit.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QString PrivateSystemBus::ask(const char *command)
{
    m_client.write(command);
    m_client.write("\n");
    while (!m_client.canReadLine() && m_client.waitForReadyRead(WaitLimitMs)) {
    }
    if (m_client.canReadLine())
        return QString::fromUtf8(m_client.readLine()).chopped(1);
    const QString client = m_client.state() != QProcess::NotRunning         ? QStringLiteral("is still running")
                           : m_client.exitStatus() == QProcess::CrashExit ? QStringLiteral("was killed")
                                                                          : QStringLiteral("ended");
    return QStringLiteral("no answer to %1; the client %2").arg(QLatin1String(command), client);
}

// The bus with polkit's stand-in as told, rtkit-daemon with the options given unless none
// should run, and the client, started; what could not be started, or nothing.
QString setUp(PrivateSystemBus &bus, Polkit polkit, const std::optional<QStringList> &rtkitOptions)
{
    if (!bus.start())
        return QStringLiteral("the private bus did not start");
    if (polkit != Polkit::Absent && !bus.startPolkit(polkit == Polkit::Authorizes))
        return QStringLiteral("polkit's stand-in did not take its name on the bus");
    if (rtkitOptions && !bus.startRtkit(*rtkitOptions))
        return QStringLiteral("rtkit-daemon did not take its name on the bus");
    if (!bus.startClient())
        return QStringLiteral("the client did not start");
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Polkit)

class TestRtkit : public QObject {
    Q_OBJECT

private slots:
    void grantedAndGivenBackTwice_data();
    void grantedAndGivenBackTwice();
    void refusedKeepsNormalScheduling_data();
    void refusedKeepsNormalScheduling();
    void aThreadThatNeverBlocksIsPutBack();
};

// rtkit-daemon chooses the policy; the priority is the one asked for.
void TestRtkit::grantedAndGivenBackTwice_data()
{
    QTest::addColumn<QStringList>("rtkitOptions");
    QTest::addColumn<QString>("policy");
    QTest::newRow("rtkit's own policy") << QStringList() << QStringLiteral("SCHED_RR");
    QTest::newRow("rtkit told to hand out FIFO") << QStringList{QStringLiteral("--scheduling-policy=FIFO")}
                                                 << QStringLiteral("SCHED_FIFO");
}

// The motor started, stopped, and started and stopped again.
void TestRtkit::grantedAndGivenBackTwice()
{
    QFETCH(QStringList, rtkitOptions);
    QFETCH(QString, policy);
    PrivateSystemBus bus;
    const QString notStarted = setUp(bus, Polkit::Authorizes, rtkitOptions);
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
    const QString granted = QStringLiteral("%1 %2").arg(policy).arg(RealtimeScheduling::Priority);
    const pid_t thread = bus.clientThread();
    QCOMPARE(schedulingOf(thread), Normal);
    for (int run = 1; run <= 2; ++run) {
        QCOMPARE(bus.ask("begin"), QStringLiteral("granted"));
        QCOMPARE(schedulingOf(thread), granted);
        QCOMPARE(bus.ask("end"), QStringLiteral("ended"));
        QCOMPARE(schedulingOf(thread), Normal);
    }
}

// Each row differs from the granting set-up above in one thing. RealtimeKit says why in words
// of its own, which the refusal passes on after the kernel's.
void TestRtkit::refusedKeepsNormalScheduling_data()
{
    QTest::addColumn<Polkit>("polkit");
    QTest::addColumn<bool>("rtkitRuns");
    QTest::addColumn<QStringList>("rtkitOptions");
    QTest::addColumn<QString>("realtimeKitSaid");
    const QString notPermitted = QStringLiteral("Operation not permitted");
    QTest::newRow("polkit does not authorize") << Polkit::Refuses << true << QStringList() << notPermitted;
    QTest::newRow("no polkit on the bus") << Polkit::Absent << true << QStringList()
                                          << QStringLiteral("No such file or directory");
    QTest::newRow("priority above rtkit's highest")
        << Polkit::Authorizes << true
        << QStringList{QStringLiteral("--max-realtime-priority=%1").arg(RealtimeScheduling::Priority - 1)}
        << notPermitted;
    QTest::newRow("run-time limit above rtkit's longest")
        << Polkit::Authorizes << true << QStringList{QStringLiteral("--rttime-usec-max=100000")} << notPermitted;
    QTest::newRow("no RealtimeKit on the bus")
        << Polkit::Authorizes << false << QStringList()
        << QStringLiteral("The name org.freedesktop.RealtimeKit1 was not provided by any .service files");
}

void TestRtkit::refusedKeepsNormalScheduling()
{
    QFETCH(Polkit, polkit);
    QFETCH(bool, rtkitRuns);
    QFETCH(QStringList, rtkitOptions);
    QFETCH(QString, realtimeKitSaid);
    PrivateSystemBus bus;
    const QString notStarted = setUp(bus, polkit, rtkitRuns ? std::optional(rtkitOptions) : std::nullopt);
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
    const QString refusal =
        QStringLiteral("refused\tRealtimeKit: %1 (directly: Operation not permitted)").arg(realtimeKitSaid);
    for (int run = 1; run <= 2; ++run) {
        QCOMPARE(bus.ask("begin"), refusal);
        QCOMPARE(schedulingOf(bus.clientThread()), Normal);
        QCOMPARE(bus.ask("end"), QStringLiteral("ended"));
        QCOMPARE(schedulingOf(bus.clientThread()), Normal);
    }
}

// A thread that RealtimeKit made real-time runs past its run-time limit without blocking: the
// limit's signal puts it back to normal scheduling, and the process lives on.
void TestRtkit::aThreadThatNeverBlocksIsPutBack()
{
    PrivateSystemBus bus;
    const QString notStarted = setUp(bus, Polkit::Authorizes, QStringList());
    QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
    QCOMPARE(bus.ask("begin"), QStringLiteral("granted"));
    QCOMPARE(bus.ask("spin"), QStringLiteral("spun"));
    QCOMPARE(schedulingOf(bus.clientThread()), Normal);
    QCOMPARE(bus.ask("end"), QStringLiteral("ended"));
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (const QString reason = whyNotHere(); !reason.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(reason));
        return SkippedStatus;
    }
    TestRtkit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rtkit.moc"
