// The served simulated card's costs, each against its reference measured in the same run.
//
//  - ServedCard/bits_round_trip: a client's bits() (what comedi_dio_bitfield2 costs a program),
//    writing CN1.PA, the card served on a thread of its own with its own poll loop, against a bare round trip of
//    the same 16-byte frame on a SOCK_SEQPACKET socket pair, echoed by a thread that does nothing
//    else. Rounds of the two alternate, so that a busy machine slows them alike. Counters:
//    ns_per_call and bare_ns_per_call, the medians of the rounds; vs_bare, their ratio (goal:
//    at most 2); calls_per_s, one client's calls a second (goal: at least 20 000).
//  - ServedCard/bench_with_fast_client/PLATFORM: the bench shown with the 16-relay board on CN1,
//    the card served from the user-interface thread as the windows serve it, and a client
//    writing CN1.PA with bits() as fast as it can. Counters: refreshes_per_s, the bench's
//    repaint passes (goal: at most 60); paints_per_s, the paint events that reach the bench's
//    widgets; view_paints_per_s, those that reach the relay board's view; calls_per_s, the
//    client's calls meanwhile.
//  - ServedCard/idle/PLATFORM/without_server and /served_to_a_silent_client: the bench shown,
//    alone and served from the event loop with one client connected that says nothing.
//    Counters: wakeups_per_s, the voluntary context switches of the process (goal: no more when
//    served); timer_events_per_s, the timer events that Qt delivered.
//
// The rows that show windows run offscreen; with --xcb they run, alone, on a private Xvfb
// server with the xcb platform, as a desktop has them.

#include "perf/benchmarkrun.h"
#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "cards/safecard.h"
#include "cards/served/cardserver.h"
#include "cards/served/protocol.h"
#include "cards/served/servedcard.h"
#include "cards/sim/simcard.h"
#include "perf/privatexserver.h"
#include "perf/wakeups.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using dio::served::CardServer;
using dio::served::ServedCard;

constexpr int Rounds = 11;
constexpr int CallsPerRound = 10000;
constexpr std::chrono::milliseconds Settle(500);
constexpr std::chrono::milliseconds Measured(2000);
constexpr std::chrono::milliseconds Idle(3000);
constexpr std::uint32_t PortA = 0xFF; // CN1.PA among the lines of CN1

double seconds(Clock::duration time)
{
    return std::chrono::duration<double>(time).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Serving { No, Yes };

// The card stack that the windows serve, a SafeCard over the simulated card, and its server at an
// address in a folder of its own, so that a zoblet-dio serving meanwhile is left alone.
struct ServedSimCard {
    explicit ServedSimCard(Serving serving = Serving::Yes)
    {
        if (serving == Serving::No)
            return;
        std::string why;
        std::optional<dio::served::ClaimedAddress> address = dio::served::claimAddress(path, why);
        if (!address) {
            failure = why;
            return;
        }
        server = std::make_unique<CardServer>(safe, nullptr, std::move(*address), [](const std::string &line) {
            std::fprintf(stderr, "served_card: %s\n", line.c_str());
        });
    }

    QTemporaryDir folder;
    std::string path = folder.filePath(QStringLiteral("card")).toStdString();
    dio::sim::SimCard sim;
    dio::SafeCard safe{sim};
    std::unique_ptr<CardServer> server; // none when not served, or when the address could not be claimed
    std::string failure; // why the address could not be claimed
};

// Serves on a thread of its own that does nothing but wait for the server's descriptor and
// serve what is ready, until destroyed.
class ServerThread {
public:
    explicit ServerThread(CardServer &server) : m_thread([this, &server] { serve(server); }) {}
    ~ServerThread()
    {
        const std::uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_stop);
    }
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

private:
    void serve(CardServer &server)
    {
        pollfd waiting[] = {{server.fd(), POLLIN, 0}, {m_stop, POLLIN, 0}};
        while (::poll(waiting, 2, -1) >= 0 && !waiting[1].revents) {
            if (waiting[0].revents)
                server.serveReady();
        }
    }

    int m_stop = ::eventfd(0, EFD_CLOEXEC);
    std::thread m_thread;
};

// A bare round trip of a frame's size: a SOCK_SEQPACKET socket pair whose far end a thread of
// its own echoes, doing nothing but receive and send back.
class EchoPeer {
public:
    EchoPeer()
    {
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_sockets) == 0)
            m_thread = std::thread([this] { echo(); });
    }
    ~EchoPeer()
    {
        ::close(m_sockets[0]); // the echo receives 0 and ends
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_sockets[1]);
    }
    EchoPeer(const EchoPeer &) = delete;
    EchoPeer &operator=(const EchoPeer &) = delete;

    bool roundTrip(dio::served::Frame &frame)
    {
        return ::send(m_sockets[0], frame.data(), frame.size(), 0) == ssize_t(frame.size())
               && ::recv(m_sockets[0], frame.data(), frame.size(), 0) == ssize_t(frame.size());
    }

private:
    void echo()
    {
        dio::served::Frame frame{};
        ssize_t received;
        while ((received = ::recv(m_sockets[1], frame.data(), frame.size(), 0)) > 0)
            ::send(m_sockets[1], frame.data(), std::size_t(received), 0);
    }

    int m_sockets[2] = {-1, -1};
    std::thread m_thread;
};

// The nanoseconds per call of CallsPerRound calls; none when one failed.
template <typename Call>
std::optional<double> nanosecondsPerCall(Call call)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < CallsPerRound; ++i) {
        if (!call(i))
            return std::nullopt;
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / CallsPerRound;
}

void bitsRoundTrip(benchmark::State &state)
{
    ServedSimCard card;
    if (!card.server) {
        state.SkipWithError(("cannot serve the card: " + card.failure).c_str());
        return;
    }
    const ServerThread serving(*card.server);
    std::string why;
    const std::unique_ptr<ServedCard> client = ServedCard::connect(card.path, why);
    if (!client) {
        state.SkipWithError(("the client cannot connect: " + why).c_str());
        return;
    }
    if (!client->open()) {
        state.SkipWithError("the client cannot open the card");
        return;
    }
    EchoPeer echo;
    const auto writePortA = [&client](int call) {
        std::uint32_t levels = 0;
        return client->bits(0, PortA, std::uint32_t(call) & PortA, levels);
    };
    dio::served::Frame frame = dio::served::encode(dio::served::Request{dio::served::Operation::Bits, 0, int(PortA), 0});
    const auto bare = [&echo, &frame](int) { return echo.roundTrip(frame); };

    std::vector<double> served;
    std::vector<double> bareTrips;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const std::optional<double> servedRound = nanosecondsPerCall(writePortA);
            const std::optional<double> bareRound = nanosecondsPerCall(bare);
            if (!servedRound || !bareRound) {
                state.SkipWithError(servedRound ? "the bare round trip failed" : "a call of the client failed");
                return;
            }
            served.push_back(*servedRound);
            bareTrips.push_back(*bareRound);
        }
        state.SetIterationTime(seconds(Clock::now() - start));
    }
    state.counters["ns_per_call"] = median(served);
    state.counters["bare_ns_per_call"] = median(bareTrips);
    state.counters["vs_bare"] = median(served) / median(bareTrips);
    state.counters["calls_per_s"] = 1e9 / median(served);
}

// Runs the event loop until `done` is set by another thread, which then posts an event to wake it.
void runEventLoopUntil(const std::atomic<bool> &done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void wakeEventLoop()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

int relayBoardKind()
{
    const std::vector<BoardKind> &kinds = boardKinds();
    return int(std::find_if(kinds.begin(), kinds.end(),
                            [](const BoardKind &kind) { return kind.panel == QLatin1String("frm16Relay"); })
               - kinds.begin());
}

// The bench shown with the 16-relay board on CN1 and, when served, the card served from the
// user-interface thread's event loop, as the windows serve it.
struct BenchScene {
    explicit BenchScene(Serving serving) : card(serving)
    {
        bench.plug(0, relayBoardKind());
        bench.show();
        if (card.server) {
            ready = std::make_unique<QSocketNotifier>(card.server->fd(), QSocketNotifier::Read);
            QObject::connect(ready.get(), &QSocketNotifier::activated, [this] { card.server->serveReady(); });
        }
    }

    ServedSimCard card;
    BenchWindow bench{card.sim};
    std::unique_ptr<QSocketNotifier> ready;
};

// Counts the paint events that reach a window or a widget in it, those that reach one widget of
// it, and the window's repaint passes (each an UpdateRequest, in which every widget that asked
// for an update paints).
class PaintCounter final : public QObject {
public:
    PaintCounter(QWidget &window, QWidget &view) : m_window(window), m_view(view)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched == &m_window)
            ++refreshes;
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget &widget = static_cast<const QWidget &>(*watched);
            paints += isWithin(widget, m_window);
            viewPaints += isWithin(widget, m_view);
        }
        return false;
    }

    long refreshes = 0;
    long paints = 0;
    long viewPaints = 0;

private:
    static bool isWithin(const QWidget &widget, const QWidget &outer)
    {
        return &widget == &outer || outer.isAncestorOf(&widget);
    }

    QWidget &m_window;
    QWidget &m_view;
};

// A client on a thread of its own that opens the card and writes CN1.PA with bits() as fast as
// the server answers, until told to stop; it wakes the event loop when it ends. PA counts up,
// so that the relays show another state at nearly every refresh of the bench, whenever it
// comes.
class TogglingClient {
public:
    explicit TogglingClient(const std::string &path) : m_thread([this, path] { run(path); }) {}
    ~TogglingClient() { m_thread.join(); }
    TogglingClient(const TogglingClient &) = delete;
    TogglingClient &operator=(const TogglingClient &) = delete;

    // Tells it to stop, and serves it while its last call ends.
    void stop()
    {
        m_stop = true;
        runEventLoopUntil(m_ended);
    }

    long calls() const { return m_calls; }
    // Why it could not go on; empty while all goes well.
    const std::string &failure() const { return m_failure; } // read once it has ended

private:
    void run(const std::string &path)
    {
        const std::unique_ptr<ServedCard> card = ServedCard::connect(path, m_failure);
        if (card && !card->open())
            m_failure = "the client cannot open the card";
        for (std::uint32_t count = 0; card && m_failure.empty() && !m_stop; ++count) {
            std::uint32_t levels = 0;
            if (!card->bits(0, PortA, count & PortA, levels))
                m_failure = "a call of the client failed";
            ++m_calls;
        }
        m_ended = true;
        wakeEventLoop();
    }

    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ended = false;
    std::atomic<long> m_calls = 0;
    std::string m_failure;
    std::thread m_thread;
};

void benchWithFastClient(benchmark::State &state)
{
    for (auto _ : state) {
        BenchScene scene(Serving::Yes);
        if (!scene.card.server) {
            state.SkipWithError(("cannot serve the card: " + scene.card.failure).c_str());
            return;
        }
        TogglingClient client(scene.card.path);
        runEventLoopFor(Settle); // the bench shown, the client connected and calling
        const PaintCounter paints(scene.bench, *scene.bench.view(0));
        const long callsBefore = client.calls();
        const Clock::time_point start = Clock::now();
        runEventLoopFor(Measured);
        const double measured = seconds(Clock::now() - start);
        const long calls = client.calls() - callsBefore;
        state.counters["refreshes_per_s"] = double(paints.refreshes) / measured;
        state.counters["paints_per_s"] = double(paints.paints) / measured;
        state.counters["view_paints_per_s"] = double(paints.viewPaints) / measured;
        state.counters["calls_per_s"] = double(calls) / measured;
        state.SetIterationTime(measured);
        client.stop();
        if (!client.failure().empty()) {
            state.SkipWithError(client.failure().c_str());
            return;
        }
    }
}

// A client connected from another thread, since the server answers its greeting from this
// thread's event loop; none, with the reason in `why`, when it cannot connect.
std::unique_ptr<ServedCard> connectWhileServing(const std::string &path, std::string &why)
{
    std::unique_ptr<ServedCard> card;
    std::atomic<bool> connected = false;
    std::thread connecting([&] {
        card = ServedCard::connect(path, why);
        connected = true;
        wakeEventLoop();
    });
    runEventLoopUntil(connected);
    connecting.join();
    return card;
}

void idleWakeUps(benchmark::State &state, Serving serving)
{
    for (auto _ : state) {
        BenchScene scene(serving);
        if (!scene.card.failure.empty()) {
            state.SkipWithError(("cannot serve the card: " + scene.card.failure).c_str());
            return;
        }
        std::string why;
        const std::unique_ptr<ServedCard> silentClient
            = serving == Serving::Yes ? connectWhileServing(scene.card.path, why) : nullptr;
        if (serving == Serving::Yes && !silentClient) {
            state.SkipWithError(("the client cannot connect: " + why).c_str());
            return;
        }
        runEventLoopFor(Settle);
        const WakeupCount count;
        runEventLoopFor(Idle);
        const double idle = seconds(Idle);
        count.report(state, idle);
        state.SetIterationTime(idle);
    }
}

// Removes `option` from the arguments; whether it was there.
bool takeOption(int &argc, char **argv, const char *option)
{
    char **end = std::remove_if(argv + 1, argv + argc, [option](const char *argument) {
        return std::strcmp(argument, option) == 0;
    });
    const bool found = end != argv + argc;
    argc = int(end - argv);
    argv[argc] = nullptr;
    return found;
}

// A private Xvfb server, and this program's display set to it with the xcb platform; false
// when it would not start.
bool useXcbOnPrivateServer(std::optional<PrivateXServer> &server)
{
    for (int attempt = 0; attempt < 3 && !(server && !server->display().empty()); ++attempt)
        server.emplace();
    if (server->display().empty())
        return false;
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

void registerWindowRows()
{
    const std::string platform = QGuiApplication::platformName().toStdString();
    benchmark::RegisterBenchmark(("ServedCard/bench_with_fast_client/" + platform).c_str(), benchWithFastClient)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    for (const auto &[name, serving] : {std::pair{"without_server", Serving::No},
                                        std::pair{"served_to_a_silent_client", Serving::Yes}})
        benchmark::RegisterBenchmark(("ServedCard/idle/" + platform + "/" + name).c_str(), idleWakeUps, serving)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

} // namespace

int main(int argc, char **argv)
{
    const bool onXcb = takeOption(argc, argv, "--xcb");
    std::optional<PrivateXServer> xServer;
    if (onXcb && !useXcbOnPrivateServer(xServer)) {
        std::fprintf(stderr, "served_card: cannot start Xvfb\n");
        return 1;
    }
    TimerCounter app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (!onXcb)
        benchmark::RegisterBenchmark("ServedCard/bits_round_trip", bitsRoundTrip)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    registerWindowRows();
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}
