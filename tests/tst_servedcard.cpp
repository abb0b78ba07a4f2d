// The served simulated card: each Card call of a client reaches the card as the same call made
// directly, traced under the client's name; the locks between clients and the windows; a client
// that sends what is malformed, reads no answers, ends holding a lock or belongs to another user;
// the server gone under its clients; and the address it is served at.

#include "cards/safecard.h"
#include "cards/served/address.h"
#include "cards/served/cardserver.h"
#include "cards/served/protocol.h"
#include "cards/served/servedcard.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"
#include "cards/tracedcard.h"
#include "tests/support/childprocess.h"
#include "tests/support/memorytrace.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using dio::served::Answer;
using dio::served::CardServer;
using dio::served::Frame;
using dio::served::FrameSize;
using dio::served::Operation;
using dio::served::Request;
using dio::served::ServedCard;

namespace {

// A wait that only ends this soon when something went wrong: a fault fails the test rather
// than holding it until its timeout.
constexpr int PatienceMs = 20000;

const QString ProcessName = QStringLiteral("tst_servedcard");

QString clientName(qint64 pid, const QString &name = ProcessName)
{
    return QStringLiteral("client:%1:%2").arg(pid).arg(name);
}

// The simulated card with a loopback cable, served as the program serves it: through a SafeCard
// and a trace, on a thread of its own that runs the server's loop. Whatever else the test asks
// of the server runs on that thread too, so that the server stays single-threaded.
class ServedSimCard {
public:
    explicit ServedSimCard(const std::string &path)
    {
        dio::sim::plugLoopbackCable(sim);
        std::string why;
        auto address = dio::served::claimAddress(path, why);
        if (!address)
            qFatal("cannot claim %s: %s", path.c_str(), why.c_str());
        m_server = std::make_unique<CardServer>(safe, &trace.trace(), std::move(*address),
                                                [this](const std::string &line) { m_said << QString::fromStdString(line); });
        m_thread = std::thread([this] { loop(); });
    }
    ~ServedSimCard() { stop(); }

    // Runs `task` on the server's thread and waits for it.
    void onServer(const std::function<void()> &task)
    {
        std::packaged_task<void()> queued(task);
        std::future<void> done = queued.get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(queued));
        }
        const std::uint64_t one = 1;
        if (::write(m_wake, &one, sizeof one) != sizeof one)
            qFatal("cannot wake the server's thread");
        done.get();
    }

    CardServer &server() { return *m_server; }
    QStringList said()
    {
        QStringList lines;
        onServer([&] { lines = m_said; });
        return lines;
    }
    QStringList calls()
    {
        QStringList lines;
        onServer([&] { lines = trace.calls(); });
        return lines;
    }
    void clearCalls()
    {
        onServer([&] { trace.clear(); });
    }
    int clientCount()
    {
        int count = 0;
        onServer([&] { count = m_server->clientCount(); });
        return count;
    }
    // Ends the server's loop and the server: its clients are closed.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        onServer([this] { m_stopping = true; });
        m_thread.join();
        m_server.reset();
        ::close(m_wake);
    }

    dio::sim::SimCard sim;
    dio::SafeCard safe{sim};
    MemoryTrace trace;

private:
    void loop()
    {
        pollfd waiting[2] = {{m_server->fd(), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_stopping) {
            ::poll(waiting, 2, -1);
            if (waiting[0].revents & POLLIN)
                m_server->serveReady();
            if (waiting[1].revents & POLLIN)
                runTasks();
        }
    }
    void runTasks()
    {
        std::uint64_t count = 0;
        if (::read(m_wake, &count, sizeof count) < 0)
            return;
        const std::lock_guard lock(m_mutex);
        for (; !m_tasks.empty(); m_tasks.pop_front())
            m_tasks.front()();
    }

    std::unique_ptr<CardServer> m_server;
    QStringList m_said;
    int m_wake = ::eventfd(0, EFD_CLOEXEC);
    std::mutex m_mutex;
    std::deque<std::packaged_task<void()>> m_tasks;
    bool m_stopping = false; // only the server's thread touches it
    std::thread m_thread;
};

// A client that writes frames as they are given, well-formed or not.
class RawClient {
public:
    explicit RawClient(const std::string &path)
    {
        sockaddr_un address{};
        dio::served::unixAddress(path, address);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            qFatal("cannot connect to %s", path.c_str());
    }
    ~RawClient() { ::close(m_socket); }

    int socket() const { return m_socket; }
    bool send(const QByteArray &bytes) const
    {
        return ::send(m_socket, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    bool send(const Request &request) const { return send(frameBytes(dio::served::encode(request))); }
    // The next answer; none when the server has closed the connection (or said nothing in
    // PatienceMs, which fails the test).
    std::optional<Answer> receive() const
    {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, PatienceMs) != 1) {
            qWarning("the server said nothing");
            return std::nullopt;
        }
        Frame frame{};
        const ssize_t received = ::recv(m_socket, frame.data(), frame.size(), MSG_DONTWAIT);
        if (received <= 0)
            return std::nullopt;
        return dio::served::decodeAnswer(frame.data(), std::size_t(received));
    }
    bool greet() const
    {
        if (!send(Request{Operation::Hello, dio::served::ProtocolVersion}))
            return false;
        const std::optional<Answer> answer = receive();
        return answer && answer->error == 0;
    }

    static QByteArray frameBytes(const Frame &frame)
    {
        return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    }

private:
    int m_socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
};

// A listening socket that answers one client's first frame with `answer` (nothing when empty)
// and closes: a server other than this program's, or one that misbehaves.
class FakeServer {
public:
    FakeServer(const std::string &path, QByteArray answer)
    {
        sockaddr_un address{};
        dio::served::unixAddress(path, address);
        if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_socket, 1) != 0)
            qFatal("cannot listen at %s", path.c_str());
        m_thread = std::thread([this, answer] {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            Frame hello{};
            if (::recv(client, hello.data(), hello.size(), 0) > 0 && !answer.isEmpty())
                ::send(client, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    ~FakeServer()
    {
        m_thread.join();
        ::close(m_socket);
    }

private:
    int m_socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    std::thread m_thread;
};

std::unique_ptr<ServedCard> connectTo(const std::string &path)
{
    std::string why;
    auto card = ServedCard::connect(path, why);
    if (!card)
        qWarning("cannot connect: %s", why.c_str());
    return card;
}

// One Card call by name, for the table of calls: its result and what it delivered.
struct CallResult {
    bool ok = false;
    int value = 0;
};

CallResult callCard(dio::Card &card, const QString &call, int a, int b)
{
    CallResult result;
    if (call == QLatin1String("open")) {
        result.ok = card.open();
    } else if (call == QLatin1String("openAsIs")) {
        result.ok = card.openAsIs();
    } else if (call == QLatin1String("configure")) {
        result.ok = card.configure(a, b);
    } else if (call == QLatin1String("writePort")) {
        result.ok = card.writePort(a, b);
    } else if (call == QLatin1String("readPort")) {
        result.ok = card.readPort(a, result.value);
    } else if (call == QLatin1String("writeChannel")) {
        result.ok = card.writeChannel(a, b != 0);
    } else if (call == QLatin1String("readChannel")) {
        bool on = true;
        result.ok = card.readChannel(a, on);
        result.value = on;
    } else if (call == QLatin1String("readDirections")) {
        result.ok = card.readDirections(a, result.value);
    } else if (call == QLatin1String("readLines")) {
        std::uint32_t levels = 0xFFFFFFFF;
        result.ok = card.readLines(a, levels);
        result.value = int(levels);
    } else {
        qFatal("no call %s", qPrintable(call));
    }
    return result;
}

// What both cards of the table start from: CN1 all outputs with a pattern on its lines, CN2 all
// inputs reading it back through the cable.
void setUpLines(dio::Card &card)
{
    card.open();
    card.configure(1, dio::AllInputsWord);
    card.writePort(0, 0xA5);
    card.writePort(2, 0x3C);
}

std::uint64_t bothConnectors(const dio::sim::SimCard &card)
{
    return std::uint64_t(card.lineLevels(0)) | std::uint64_t(card.lineLevels(1)) << 32;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

class TestServedCard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyCallActsAsOnTheCardItself_data();
    void everyCallActsAsOnTheCardItself();
    void bitsWriteTheMaskedLinesAndReadTheChip_data();
    void bitsWriteTheMaskedLinesAndReadTheChip();
    void clientsAreNamedSafelyForTheTrace();
    void aLockKeepsOtherClientsFromDrivingItsDevice();
    void aClientThatEndsHoldingALockLetsItGo();
    void theWindowsAndTheClientsLockEachOtherOut();
    void aMalformedFrameCutsItsClientOff_data();
    void aMalformedFrameCutsItsClientOff();
    void aClientThatReadsNoAnswersIsCutOff();
    void aBusyClientLeavesTheOthersTheirTurn();
    void clientsOfAServerThatEndedFailAtOnce();
    void aPeerOfAnotherUserIsRefusedFromItsCredentials();
    void aRefusalIsToldInAPlainLine_data();
    void aRefusalIsToldInAPlainLine();

    void theSocketPathFollowsTheEnvironment_data();
    void theSocketPathFollowsTheEnvironment();
    void anUnsafeAddressIsRefused_data();
    void anUnsafeAddressIsRefused();
    void oneProgramServesAtATime();
    void aSocketLeftBehindIsReplaced();

private:
    std::string socketPath() const { return m_dir->filePath(QStringLiteral("served/card")).toStdString(); }
    void serve() { m_served = std::make_unique<ServedSimCard>(socketPath()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServedSimCard> m_served;
};

void TestServedCard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestServedCard::cleanup()
{
    m_served.reset();
    m_dir.reset();
}

void TestServedCard::everyCallActsAsOnTheCardItself_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");

    QTest::newRow("open") << "open" << 0 << 0;
    QTest::newRow("open as is") << "openAsIs" << 0 << 0;
    QTest::newRow("configure CN1 as inputs") << "configure" << 0 << int(dio::AllInputsWord);
    QTest::newRow("configure CN2 as outputs") << "configure" << 1 << int(dio::AllOutputsWord);
    QTest::newRow("configure a third chip") << "configure" << 2 << int(dio::AllOutputsWord);
    QTest::newRow("configure mode 1") << "configure" << 0 << 0x84;
    QTest::newRow("configure a word past a byte") << "configure" << 0 << 0x180;
    QTest::newRow("write a port past a byte") << "writePort" << 1 << 318;
    QTest::newRow("write an input port") << "writePort" << 3 << 0xFF;
    QTest::newRow("write port 6") << "writePort" << 6 << 1;
    QTest::newRow("write port -1") << "writePort" << -1 << 1;
    QTest::newRow("read an input port") << "readPort" << 3 << 0;
    QTest::newRow("read an output port") << "readPort" << 2 << 0;
    QTest::newRow("read port 6") << "readPort" << 6 << 0;
    QTest::newRow("set a channel") << "writeChannel" << 9 << 1;
    QTest::newRow("clear a channel") << "writeChannel" << 0 << 0;
    QTest::newRow("write channel 48") << "writeChannel" << 48 << 1;
    QTest::newRow("read a high input channel") << "readChannel" << 24 << 0;
    QTest::newRow("read a low input channel") << "readChannel" << 25 << 0;
    QTest::newRow("read channel 48") << "readChannel" << 48 << 0;
    QTest::newRow("read CN2's directions") << "readDirections" << 1 << 0;
    QTest::newRow("read a third chip's directions") << "readDirections" << 2 << 0;
    QTest::newRow("read CN2's lines") << "readLines" << 1 << 0;
    QTest::newRow("read lines of chip -1") << "readLines" << -1 << 0;
}

// The same call on a card of its own, traced under the name the server gives the client:
// the result, the value delivered, the lines after and the trace's line all match.
void TestServedCard::everyCallActsAsOnTheCardItself()
{
    QFETCH(QString, call);
    QFETCH(int, a);
    QFETCH(int, b);

    serve();
    const auto client = connectTo(socketPath());
    QVERIFY(client);
    setUpLines(*client);

    dio::sim::SimCard direct;
    dio::sim::plugLoopbackCable(direct);
    dio::SafeCard safeDirect(direct);
    setUpLines(safeDirect);
    MemoryTrace directTrace;
    dio::TracedCard tracedDirect(safeDirect, directTrace.trace(), clientName(::getpid()).toStdString());

    m_served->clearCalls();
    const CallResult served = callCard(*client, call, a, b);
    const CallResult expected = callCard(tracedDirect, call, a, b);

    QCOMPARE(served.ok, expected.ok);
    QCOMPARE(served.value, expected.value);
    QCOMPARE(client->lastError(), expected.ok ? 0 : EINVAL);
    std::uint64_t servedLines = 0;
    m_served->onServer([&] { servedLines = bothConnectors(m_served->sim); });
    QCOMPARE(servedLines, bothConnectors(direct));
    QCOMPARE(m_served->calls(), directTrace.calls());
    QCOMPARE(m_served->calls().size(), 1);
}

void TestServedCard::bitsWriteTheMaskedLinesAndReadTheChip_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("levels"); // the device's lines answered
    QTest::addColumn<uint>("cn1");    // CN1's lines after

    // Before each: CN1 drives 0x3C0FF0 (ports 0xF0, 0x0F, 0x3C); CN2 reads it through the cable.
    QTest::newRow("one line") << 0 << 0x000001u << 0x000001u << true << 0x3C0FF1u << 0x3C0FF1u;
    QTest::newRow("lines of all three ports") << 0 << 0x810F01u << 0xFF00FFu << true << 0xBD00F1u << 0xBD00F1u;
    QTest::newRow("no line: only read") << 0 << 0u << 0xFFFFFFu << true << 0x3C0FF0u << 0x3C0FF0u;
    QTest::newRow("input lines stay as driven") << 1 << 0xFFFFFFu << 0u << true << 0x3C0FF0u << 0x3C0FF0u;
    QTest::newRow("a line past the chip's") << 0 << 0x1000001u << 0x1000001u << false << 0u << 0x3C0FF0u;
    QTest::newRow("a third chip") << 2 << 0x000001u << 0x000001u << false << 0u << 0x3C0FF0u;
}

void TestServedCard::bitsWriteTheMaskedLinesAndReadTheChip()
{
    QFETCH(int, device);
    QFETCH(uint, mask);
    QFETCH(uint, values);
    QFETCH(bool, ok);
    QFETCH(uint, levels);
    QFETCH(uint, cn1);

    serve();
    const auto client = connectTo(socketPath());
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->configure(1, dio::AllInputsWord));
    QVERIFY(client->writePort(0, 0xF0));
    QVERIFY(client->writePort(1, 0x0F));
    QVERIFY(client->writePort(2, 0x3C));

    std::uint32_t answered = 0xDEAD;
    QCOMPARE(client->bits(device, mask, values, answered), ok);
    QCOMPARE(answered, levels);
    QCOMPARE(client->lastError(), ok ? 0 : EINVAL);
    std::uint32_t lines = 0;
    QVERIFY(client->readLines(0, lines));
    QCOMPARE(lines, cn1);
}

// A name from /proc that would break a CSV field or a terminal's line is traced with those
// characters replaced.
void TestServedCard::clientsAreNamedSafelyForTheTrace()
{
    serve();
    const std::string path = socketPath();
    ChildProcess child;
    QVERIFY(child.run([path] {
        ::prctl(PR_SET_NAME, "a,b;c\x1b[7m\xc3\xa9");
        std::string why;
        const auto card = ServedCard::connect(path, why);
        std::uint32_t levels = 0;
        if (!card || !card->readLines(0, levels))
            return 1;
        std::printf("%d\n", int(::getpid()));
        std::fflush(stdout);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    const qint64 pid = child.standardOutput().trimmed().toLongLong();

    QCOMPARE(m_served->calls(), QStringList{clientName(pid, QStringLiteral("a_b_c__7m__")) + ",ReadDigitalLines,0,,1,0"});
}

void TestServedCard::aLockKeepsOtherClientsFromDrivingItsDevice()
{
    serve();
    const auto holder = connectTo(socketPath());
    const auto other = connectTo(socketPath());
    QVERIFY(holder && other);
    QVERIFY(holder->open());
    QVERIFY(holder->lock(0));
    QVERIFY(holder->lock(0)); // its own lock, taken again

    QVERIFY(!other->lock(0));
    QCOMPARE(other->lastError(), EBUSY);
    QVERIFY(!other->unlock(0));
    QCOMPARE(other->lastError(), EACCES);
    std::uint32_t levels = 0;
    const auto drivesDevice0 = std::vector<std::pair<const char *, std::function<bool()>>>{
        {"open", [&] { return other->open(); }},
        {"configure", [&] { return other->configure(0, dio::AllOutputsWord); }},
        {"write port", [&] { return other->writePort(2, 1); }},
        {"write channel", [&] { return other->writeChannel(0, true); }},
        {"bits", [&] { return other->bits(0, 1, 1, levels); }},
    };
    m_served->clearCalls();
    for (const auto &[what, call] : drivesDevice0) {
        QVERIFY2(!call(), what);
        QCOMPARE(other->lastError(), EACCES);
    }
    QCOMPARE(m_served->calls(), QStringList()); // none reached the card

    // Reads go on, and the device that is not locked takes writes.
    QVERIFY(holder->writePort(0, 0x5A));
    int value = 0;
    QVERIFY(other->readPort(0, value));
    QCOMPARE(value, 0x5A);
    QVERIFY(other->bits(0, 0, 0, levels));
    QCOMPARE(levels, 0x5Au);
    QVERIFY(other->writePort(3, 0x81));

    QVERIFY(holder->unlock(0));
    QVERIFY(other->writePort(0, 0));
    QVERIFY(other->lock(0));
    QVERIFY(!holder->writePort(0, 1));
    QCOMPARE(holder->lastError(), EACCES);
}

void TestServedCard::aClientThatEndsHoldingALockLetsItGo()
{
    serve();
    const std::string path = socketPath();
    ChildProcess child;
    QVERIFY(child.run([path] {
        std::string why;
        const auto card = ServedCard::connect(path, why);
        if (!card || !card->lock(1))
            return 1;
        std::puts("locked");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }));
    QVERIFY(child.waitForStandardOutput("locked"));
    const auto other = connectTo(socketPath());
    QVERIFY(other);
    QVERIFY(!other->lock(1));
    QCOMPARE(other->lastError(), EBUSY);

    child.kill();
    m_served->onServer([&] { m_served->server().serveReady(); }); // takes the child's end
    QCOMPARE(m_served->clientCount(), 1);
    QVERIFY(other->lock(1));
    QCOMPARE(m_served->said(), QStringList()); // an end is no fault
}

void TestServedCard::theWindowsAndTheClientsLockEachOtherOut()
{
    serve();
    const auto client = connectTo(socketPath());
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->lock(1));

    bool locked = true;
    std::string who;
    m_served->onServer([&] {
        locked = m_served->server().lockForWindows();
        who = m_served->server().whoPrevents();
    });
    QVERIFY(!locked);
    QCOMPARE(QString::fromStdString(who), clientName(::getpid()));
    QVERIFY(client->writePort(0, 1)); // the windows' refusal took no lock

    QVERIFY(client->unlock(1));
    m_served->onServer([&] {
        locked = m_served->server().lockForWindows();
        who = m_served->server().whoPrevents();
    });
    QVERIFY(locked);
    QCOMPARE(who, std::string());
    QVERIFY(!client->open());
    QCOMPARE(client->lastError(), EACCES);
    QVERIFY(!client->writePort(3, 1));
    QCOMPARE(client->lastError(), EACCES);
    QVERIFY(!client->lock(0));
    QCOMPARE(client->lastError(), EBUSY);
    QVERIFY(!client->unlock(0));
    QCOMPARE(client->lastError(), EACCES);
    std::uint32_t levels = 0;
    QVERIFY(client->readLines(0, levels));
    QCOMPARE(levels, 1u);
    QVERIFY(client->openAsIs());

    m_served->onServer([&] { m_served->server().unlockForWindows(); });
    QVERIFY(client->writePort(0, 0));
    QVERIFY(client->lock(0));
}

void TestServedCard::aMalformedFrameCutsItsClientOff_data()
{
    QTest::addColumn<bool>("greetFirst");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("answered"); // the error of an answer before the end; 0 for none

    const QByteArray readLines = RawClient::frameBytes(dio::served::encode(Request{Operation::ReadLines, 0}));
    const auto changed = [&](int at, char byte) {
        QByteArray frame = readLines;
        frame[at] = byte;
        return frame;
    };
    QByteArray helloOfVersion2 = RawClient::frameBytes(dio::served::encode(Request{Operation::Hello, 2}));
    helloOfVersion2[0] = 2;

    QTest::newRow("short") << true << readLines.left(8) << "it sent a frame of 8 bytes, not 16" << 0;
    QTest::newRow("empty") << true << QByteArray() << "it sent a frame of 0 bytes, not 16" << 0;
    QTest::newRow("long") << true << readLines + '\0' << "it sent a frame of 17 bytes, not 16" << 0;
    QTest::newRow("far longer") << true << QByteArray(4096, '\1') << "it sent a frame of 4096 bytes, not 16" << 0;
    QTest::newRow("another version") << true << changed(0, 2) << "it sent a frame of protocol version 2, not 1" << 0;
    QTest::newRow("operation 0") << true << changed(1, 0) << "it sent a frame of an unknown operation, 0" << 0;
    QTest::newRow("operation past the last")
        << true << changed(1, char(dio::served::LastOperation + 1)) << "it sent a frame of an unknown operation, 14" << 0;
    QTest::newRow("reserved bits set") << true << changed(3, char(0x80)) << "it sent a frame with reserved bits set" << 0;
    QTest::newRow("no Hello first") << false << readLines << "its first request was not Hello" << 0;
    QTest::newRow("Hello of another version")
        << false << helloOfVersion2 << "it sent a frame of protocol version 2, not 1" << EPROTO;
}

// The client is told nothing more and closed, with one line; a client beside it goes on.
void TestServedCard::aMalformedFrameCutsItsClientOff()
{
    QFETCH(bool, greetFirst);
    QFETCH(QByteArray, frame);
    QFETCH(QString, why);
    QFETCH(int, answered);

    serve();
    const auto other = connectTo(socketPath());
    QVERIFY(other);
    RawClient client(socketPath());
    if (greetFirst)
        QVERIFY(client.greet());

    QVERIFY(client.send(frame));
    if (answered != 0) {
        const std::optional<Answer> answer = client.receive();
        QVERIFY(answer);
        QCOMPARE(int(answer->error), answered);
        QCOMPARE(answer->value, int(dio::served::ProtocolVersion));
    }
    QVERIFY(!client.receive()); // the end
    QCOMPARE(m_served->said(), QStringList{"cut off " + clientName(::getpid()) + ": " + why});

    QCOMPARE(m_served->clientCount(), 1);
    std::uint32_t levels = 0;
    QVERIFY(other->open());
    QVERIFY(other->readLines(0, levels));
}

// It sends without pause, and its answers pile up unread: the server cuts it off rather than
// keeping them without bound or waiting for it.
void TestServedCard::aClientThatReadsNoAnswersIsCutOff()
{
    serve();
    const auto other = connectTo(socketPath());
    QVERIFY(other);
    RawClient client(socketPath());
    QVERIFY(client.greet());

    const QByteArray readLines = RawClient::frameBytes(dio::served::encode(Request{Operation::ReadLines, 0}));
    int sent = 0;
    for (; client.send(readLines); ++sent) {
        QVERIFY2(sent < 100000, "the client is never cut off");
    }
    QVERIFY2(errno == EPIPE || errno == ECONNRESET, std::strerror(errno));
    const QStringList said = m_served->said();
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].startsWith("cut off " + clientName(::getpid()) + ": it left "), qPrintable(said[0]));
    QVERIFY2(said[0].endsWith(" answers unread"), qPrintable(said[0]));

    std::uint32_t levels = 0;
    QVERIFY(other->readLines(0, levels));
    QCOMPARE(m_served->clientCount(), 1);
}

// The server driven from this thread, one turn at a time: a client with a hundred requests
// waiting gets some of them served in a turn, and the client beside it its one. Once all is
// served the server's descriptor is quiet, so that its owner's loop sleeps.
void TestServedCard::aBusyClientLeavesTheOthersTheirTurn()
{
    constexpr int Requests = 100;
    dio::sim::SimCard card;
    std::string why;
    auto address = dio::served::claimAddress(socketPath(), why);
    QVERIFY2(address, why.c_str());
    CardServer server(card, nullptr, std::move(*address), [](const std::string &line) { qWarning("%s", line.c_str()); });
    const auto quiet = [&] {
        pollfd waiting{server.fd(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 0;
    };
    RawClient busy(socketPath());
    RawClient other(socketPath());
    server.serveReady();
    QCOMPARE(server.clientCount(), 2);
    QVERIFY(quiet());

    QVERIFY(busy.send(Request{Operation::Hello, dio::served::ProtocolVersion}));
    for (int sent = 0; sent < Requests; ++sent)
        QVERIFY(busy.send(Request{Operation::ReadLines, 0}));
    QVERIFY(other.send(Request{Operation::Hello, dio::served::ProtocolVersion}));
    const auto answersWaiting = [](const RawClient &client) {
        int count = 0;
        for (Frame frame{}; ::recv(client.socket(), frame.data(), frame.size(), MSG_DONTWAIT) == FrameSize;)
            ++count;
        return count;
    };
    server.serveReady();
    QCOMPARE(answersWaiting(other), 1);
    int answered = answersWaiting(busy);
    QVERIFY(answered > 0);
    QVERIFY2(answered < Requests, "one turn served every request of one client");

    for (int turn = 0; turn < Requests && !quiet(); ++turn) {
        server.serveReady();
        answered += answersWaiting(busy);
    }
    QCOMPARE(answered, 1 + Requests);
    QVERIFY(quiet());
    QCOMPARE(server.clientCount(), 2);
}

void TestServedCard::clientsOfAServerThatEndedFailAtOnce()
{
    serve();
    const auto client = connectTo(socketPath());
    QVERIFY(client);
    QVERIFY(client->open());
    m_served->stop();

    std::uint32_t levels = 0xFF;
    QVERIFY(!client->readLines(0, levels));
    QCOMPARE(levels, 0u);
    QVERIFY2(client->lastError() == ECONNRESET || client->lastError() == EPIPE, std::strerror(client->lastError()));
    QVERIFY(!client->writePort(0, 1));
    QCOMPARE(client->lastError(), EPIPE);

    std::string why;
    QVERIFY(!ServedCard::connect(socketPath(), why));
    QCOMPARE(QString::fromStdString(why),
             QString::fromStdString("no zoblet-dio serves the simulated card at " + socketPath()));
}

// The socket is where any user may reach it, so that only the check of the peer's credentials
// keeps out a program of another user.
void TestServedCard::aPeerOfAnotherUserIsRefusedFromItsCredentials()
{
    if (!isRoot())
        QSKIP("only root can start a program of another user to knock");
    constexpr uid_t Nobody = 65534;
    serve();
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("served"))).constData(), 0755), 0);
    QCOMPARE(::chmod(socketPath().c_str(), 0777), 0);

    const std::string path = socketPath();
    ChildProcess child;
    QVERIFY(child.run([path] {
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            return 2;
        std::printf("%d\n", int(::getpid()));
        std::fflush(stdout);
        std::string why;
        if (ServedCard::connect(path, why))
            return 1;
        std::puts(why.c_str());
        std::fflush(stdout);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> output = child.standardOutput().split('\n');
    QCOMPARE(output.value(1), "the simulated card at " + QByteArray(path.c_str()) + " refused this program: it serves another user");
    QCOMPARE(m_served->said(), QStringList{QStringLiteral("refused a program of another user: uid 65534, process %1 (%2)")
                                               .arg(QString::fromLatin1(output.value(0)), ProcessName)});
    QCOMPARE(m_served->clientCount(), 0);
}

void TestServedCard::aRefusalIsToldInAPlainLine_data()
{
    QTest::addColumn<QByteArray>("answer"); // what the server at the socket answers Hello; none: it closes
    QTest::addColumn<QString>("why");       // after "the simulated card at PATH "

    QByteArray otherVersion = RawClient::frameBytes(dio::served::encode(Answer{Operation::Hello, 0, 2}));
    otherVersion[0] = 2;
    QTest::newRow("another version") << otherVersion << "speaks protocol version 2, this program version 1";
    QTest::newRow("another user's")
        << RawClient::frameBytes(dio::served::encode(Answer{Operation::Hello, EPERM, 0}))
        << "refused this program: it serves another user";
    QTest::newRow("closed at once") << QByteArray() << "closed the connection before it answered";
    QTest::newRow("an answer to another request")
        << RawClient::frameBytes(dio::served::encode(Answer{Operation::ReadPort, 0, 0}))
        << "answered what this program cannot read";
}

void TestServedCard::aRefusalIsToldInAPlainLine()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, why);

    std::string said;
    {
        const FakeServer server(m_dir->filePath(QStringLiteral("card")).toStdString(), answer);
        QVERIFY(!ServedCard::connect(m_dir->filePath(QStringLiteral("card")).toStdString(), said));
    }
    QCOMPARE(QString::fromStdString(said), "the simulated card at " + m_dir->filePath(QStringLiteral("card")) + ' ' + why);
}

void TestServedCard::theSocketPathFollowsTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("chosen");  // ZOBLET_DIO_SOCKET; null: unset
    QTest::addColumn<QByteArray>("runtime"); // XDG_RUNTIME_DIR; null: unset
    QTest::addColumn<QString>("path");

    const QString ofTheUser = QStringLiteral("/tmp/zoblet-dio-%1/card").arg(::geteuid());
    QTest::newRow("chosen") << QByteArray("/x/y/card") << QByteArray("/run/user/7") << "/x/y/card";
    QTest::newRow("runtime folder") << QByteArray() << QByteArray("/run/user/7") << "/run/user/7/zoblet-dio/card";
    QTest::newRow("empty ones pass") << QByteArray("") << QByteArray("") << ofTheUser;
    QTest::newRow("neither") << QByteArray() << QByteArray() << ofTheUser;
}

void TestServedCard::theSocketPathFollowsTheEnvironment()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, runtime);
    QFETCH(QString, path);

    const auto saved = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    };
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    const QByteArray savedChosen = saved("ZOBLET_DIO_SOCKET");
    const QByteArray savedRuntime = saved("XDG_RUNTIME_DIR");
    set("ZOBLET_DIO_SOCKET", chosen);
    set("XDG_RUNTIME_DIR", runtime);
    const std::string found = dio::served::socketPath();
    set("ZOBLET_DIO_SOCKET", savedChosen);
    set("XDG_RUNTIME_DIR", savedRuntime);
    QCOMPARE(QString::fromStdString(found), path);
}

void TestServedCard::anUnsafeAddressIsRefused_data()
{
    QTest::addColumn<QString>("unsafe");
    QTest::addColumn<QString>("why"); // "%1": the socket's folder, "%2": its path

    QTest::newRow("others may enter") << "mode 0750"
                                      << "others may enter the folder %1 (mode 0750); the card is served only in a folder of mode 0700";
    QTest::newRow("a link to a folder")
        << "link" << "the folder %1 is a symbolic link; the card is served only in a folder of the user's own";
    QTest::newRow("another user's")
        << "owner" << "the folder %1 belongs to another user (uid 65534); the card is served only in a folder of the user's own";
    QTest::newRow("a file in the socket's place") << "file" << "%2 is there already and is not a socket";
    QTest::newRow("a path too long for an address")
        << "long" << "the socket's path %2 does not fit a Unix socket's address (107 bytes at most)";
}

void TestServedCard::anUnsafeAddressIsRefused()
{
    QFETCH(QString, unsafe);
    QFETCH(QString, why);

    const QString folder = m_dir->filePath(QStringLiteral("served"));
    QString path = folder + QStringLiteral("/card");
    const QByteArray folderName = QFile::encodeName(folder);
    if (unsafe == QLatin1String("link")) {
        QCOMPARE(::mkdir(QFile::encodeName(m_dir->filePath(QStringLiteral("private"))).constData(), 0700), 0);
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("private")), folder));
    } else {
        QCOMPARE(::mkdir(folderName.constData(), 0700), 0);
    }
    if (unsafe == QLatin1String("mode 0750"))
        QCOMPARE(::chmod(folderName.constData(), 0750), 0);
    if (unsafe == QLatin1String("owner")) {
        if (!isRoot())
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::chown(folderName.constData(), 65534, 65534), 0);
    }
    if (unsafe == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (unsafe == QLatin1String("long"))
        path = folder + '/' + QString(120, QLatin1Char('c'));

    std::string said;
    QVERIFY(!dio::served::claimAddress(path.toStdString(), said));
    QCOMPARE(QString::fromStdString(said), why.replace(QLatin1String("%1"), folder).replace(QLatin1String("%2"), path));
    QVERIFY(!dio::served::servingProcess(path.toStdString()));
}

void TestServedCard::oneProgramServesAtATime()
{
    const std::string path = socketPath();
    std::string why;
    auto first = dio::served::claimAddress(path, why);
    QVERIFY2(first, why.c_str());
    struct stat folder {};
    QCOMPARE(::stat(m_dir->filePath(QStringLiteral("served")).toLocal8Bit().constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 07777, 0700u);
    QCOMPARE(dio::served::servingProcess(path).value_or(0), ::getpid());

    QVERIFY(!dio::served::claimAddress(path, why));
    QCOMPARE(QString::fromStdString(why),
             QStringLiteral("zoblet-dio (process %1) serves the simulated card at %2").arg(::getpid()).arg(path.c_str()));
    QVERIFY(QFileInfo::exists(QString::fromStdString(path))); // the refused claim left the socket alone

    first.reset();
    QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
    QVERIFY(!dio::served::servingProcess(path));
    QVERIFY2(dio::served::claimAddress(path, why), why.c_str());
}

// A socket that a program which died left behind, with nobody holding the lock.
void TestServedCard::aSocketLeftBehindIsReplaced()
{
    const std::string path = socketPath();
    QCOMPARE(::mkdir(m_dir->filePath(QStringLiteral("served")).toLocal8Bit().constData(), 0700), 0);
    {
        const int left = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        QVERIFY(dio::served::unixAddress(path, address));
        QCOMPARE(::bind(left, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(left);
    }
    std::string why;
    QVERIFY(!ServedCard::connect(path, why));

    serve();
    const auto client = connectTo(path);
    QVERIFY(client);
    QVERIFY(client->open());
}

QTEST_GUILESS_MAIN(TestServedCard)
#include "tst_servedcard.moc"
