// Start-up: the time from starting zoblet-dio to its launcher mapped on the screen, against a
// minimal Qt 6 Widgets window built beside it (goal: at most 1.3 times), and against the same
// window holding a caption and a button with the style's Close icon, which shows what text and
// a standard icon cost any program. All run on a private Xvfb server started for the run, with
// the xcb platform as a desktop would have it; the benchmark sees the map on the server, so the
// whole start-up counts, the program's loading included. Runs of the three alternate, so that
// a busy machine slows them alike.
//
// A window mapped is not yet a window seen: until the program draws it, it shows what was
// behind it. The benchmark also takes the time until each window is first drawn: the server's
// root is black, and the centre of either window is drawn in another colour.
//
// Counters: launcher_ms and minimal_ms, the medians to the map, and launcher_vs_minimal, their
// ratio; launcher_drawn_ms, minimal_drawn_ms and drawn_vs_minimal, the same to the first
// drawing; with_text_ms, launcher_vs_with_text, with_text_drawn_ms and drawn_vs_with_text, the
// same for the window with text.

#include "perf/benchmarkrun.h"
#include "perf/privatexserver.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int Rounds = 15;
constexpr std::chrono::seconds MapTimeout(20);

// Watches the server's root window for top-level windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const std::string &display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }

    bool ready() const { return m_ready; }

    struct Mapped {
        xcb_window_t window;
        Clock::time_point time;
    };

    // The window titled `title` and the time it was mapped, or nothing after the timeout.
    std::optional<Mapped> waitForMap(const std::string &title)
    {
        const Clock::time_point deadline = Clock::now() + MapTimeout;
        while (Clock::now() < deadline) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                pollfd server{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                poll(&server, 1, 100);
                continue;
            }
            const Clock::time_point seen = Clock::now();
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            free(event);
            if (mapped && titleOf(window) == title)
                return Mapped{window, seen};
        }
        return std::nullopt;
    }

    // The time the centre of `window` first shows something other than black, or nothing
    // after the timeout.
    std::optional<Clock::time_point> waitForDrawn(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        const int16_t x = int16_t(geometry->width / 2);
        const int16_t y = int16_t(geometry->height / 2);
        free(geometry);
        const Clock::time_point deadline = Clock::now() + MapTimeout;
        while (Clock::now() < deadline) {
            if (isDrawnAt(window, x, y))
                return Clock::now();
            usleep(200);
        }
        return std::nullopt;
    }

private:
    bool isDrawnAt(xcb_window_t window, int16_t x, int16_t y)
    {
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
            nullptr);
        if (!image)
            return false;
        const uint8_t *pixel = xcb_get_image_data(image);
        const bool drawn = (pixel[0] | pixel[1] | pixel[2]) != 0;
        free(image);
        return drawn;
    }

    std::string titleOf(xcb_window_t window)
    {
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply)
            return {};
        const std::string title(static_cast<const char *>(xcb_get_property_value(reply)),
                                std::size_t(xcb_get_property_value_length(reply)));
        free(reply);
        return title;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    bool m_ready = false;
};

// The times from a program's start to its window mapped and to it drawn, in milliseconds.
struct Run {
    double mapped;
    double drawn;
};

struct Runs {
    std::vector<double> mapped;
    std::vector<double> drawn;

    void add(const Run &run)
    {
        mapped.push_back(run.mapped);
        drawn.push_back(run.drawn);
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void startup(benchmark::State &state)
{
    std::optional<PrivateXServer> server;
    std::optional<MapWatcher> watcher;
    for (int attempt = 0; attempt < 3 && !(watcher && watcher->ready()); ++attempt) {
        watcher.reset();
        server.emplace();
        if (!server->display().empty())
            watcher.emplace(server->display());
    }
    if (!watcher || !watcher->ready()) {
        state.SkipWithError("cannot start Xvfb");
        return;
    }
    const std::vector<std::string> environment = xcbEnvironmentFor(server->display());
    const auto timesToShow = [&](const std::vector<std::string> &program, const std::string &title) -> std::optional<Run> {
        const Clock::time_point start = Clock::now();
        const pid_t pid = spawn(program, environment);
        if (pid < 0)
            return std::nullopt;
        const std::optional<MapWatcher::Mapped> mapped = watcher->waitForMap(title);
        const std::optional<Clock::time_point> drawn
            = mapped ? watcher->waitForDrawn(mapped->window) : std::nullopt;
        stop(pid);
        if (!drawn)
            return std::nullopt;
        return Run{Milliseconds(mapped->time - start).count(), Milliseconds(*drawn - start).count()};
    };

    Runs launcher;
    Runs minimal;
    Runs withText;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            const std::optional<Run> program = timesToShow({ZOBLET_DIO}, "8255 and ZOBLET DIO");
            const std::optional<Run> reference = timesToShow({MINIMAL_WINDOW}, "minimal");
            const std::optional<Run> textReference = timesToShow({MINIMAL_WINDOW, "--with-text"}, "minimal with text");
            if (!program || !reference || !textReference) {
                state.SkipWithError("a window was not mapped and drawn in time");
                return;
            }
            launcher.add(*program);
            minimal.add(*reference);
            withText.add(*textReference);
        }
    }
    state.counters["launcher_ms"] = median(launcher.mapped);
    state.counters["minimal_ms"] = median(minimal.mapped);
    state.counters["launcher_vs_minimal"] = median(launcher.mapped) / median(minimal.mapped);
    state.counters["launcher_drawn_ms"] = median(launcher.drawn);
    state.counters["minimal_drawn_ms"] = median(minimal.drawn);
    state.counters["drawn_vs_minimal"] = median(launcher.drawn) / median(minimal.drawn);
    state.counters["with_text_ms"] = median(withText.mapped);
    state.counters["launcher_vs_with_text"] = median(launcher.mapped) / median(withText.mapped);
    state.counters["with_text_drawn_ms"] = median(withText.drawn);
    state.counters["drawn_vs_with_text"] = median(launcher.drawn) / median(withText.drawn);
}

} // namespace

BENCHMARK(startup)->Name("StartUp")->Iterations(1)->Unit(benchmark::kSecond);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}
