#!/usr/bin/env python3
"""On a Wayland-only session every window stays on the screen, the bench first.

Run by run-wayland-test inside a private D-Bus session. Starts weston with its headless
back-end (no X server: Wayland alone) and the program on it, opens each panel as a
screen-reader user would (tst_atspi's helpers), and after each reads where weston placed every
window from its scene graph (weston-debug): each must lie whole on the 1280 x 1024 output. Prints
the positions measured. Any check that cannot be made fails: nothing is skipped.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "atspi"))
import tst_atspi as atspi  # noqa: E402

OUTPUT = (1280, 1024)
# A loaded machine was seen to take more than tst_atspi's deadline to bring the program up.
STARTUP_DEADLINE_S = 90
SOCKET = "zoblet-dio-test"
# Panels that plug boards into the bench, the tallest last: picture, title, whether it asks first.
PANELS = [
    ("Stepper Motor Control Board", "Stepper Motor Control", False),
    ("LCD Display", "LCD Display", True),
    ("LCD Keyboard", "LCD Keyboard", True),
    ("16 Relay Output", "ZOBLET 16 RELAY OUTPUT", False),
]
WINDOW = re.compile(r"top-level window '([^']*)' of zoblet-dio.*?\n\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


def windows_placed(env):
    """Title -> (left, top, right, bottom) of each of the program's windows, as weston placed them."""
    graph = subprocess.run(["weston-debug", "scene-graph"], env=env, capture_output=True, text=True, timeout=10)
    return {m.group(1): tuple(int(m.group(i)) for i in range(2, 6)) for m in WINDOW.finditer(graph.stdout)}


def check_on_screen(env, after, titles):
    placed = atspi.wait_for("weston's places of " + ", ".join(titles),
                            lambda: (lambda p: p if all(t in p for t in titles) else None)(windows_placed(env)))
    for title, (left, top, right, bottom) in sorted(placed.items()):
        print("%-22s %-36s (%4d, %4d) -> (%4d, %4d)" % (after, title, left, top, right, bottom), flush=True)
        if left < 0 or top < 0 or right > OUTPUT[0] or bottom > OUTPUT[1]:
            atspi.fail("%s: %s runs off the screen" % (after, title))


def close(panel):
    atspi.wait_for("Close enabled", lambda: atspi.find(panel, "Close", atspi.pyatspi.ROLE_PUSH_BUTTON).getState()
                   .contains(atspi.pyatspi.STATE_ENABLED))
    atspi.press(panel, "Close")


def program_on_the_bus(desktop, process):
    """The program's accessible application, once it shows; a failure at once if it ended first."""
    end = time.monotonic() + STARTUP_DEADLINE_S
    while time.monotonic() < end:
        if process.poll() is not None:
            raise AssertionError("the program ended with status %d before it showed" % process.returncode)
        atspi.pump()
        try:
            app = next((a for a in atspi.children(desktop) if a and a.name == "zoblet-dio"), None)
        except Exception:  # an object that went away while it was read
            app = None
        if app:
            return app
        time.sleep(0.05)
    raise AssertionError("timed out waiting for the program on the accessibility bus")


def scenario(env, process):
    desktop = atspi.pyatspi.Registry.getDesktop(0)
    app = program_on_the_bus(desktop, process)
    launcher = atspi.window(app, "8255 and ZOBLET DIO")
    bench_title = "Bench: simulated 8255 card"
    check_on_screen(env, "at start", [launcher.name, bench_title])
    for picture, title, confirm in PANELS:
        panel = atspi.open_panel(app, launcher, picture, title, confirm)
        check_on_screen(env, picture, [launcher.name, bench_title, title])
        close(panel)


def main():
    program = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="zoblet-dio-wayland-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET)
    env.pop("DISPLAY", None)
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--width=%d" % OUTPUT[0],
                               "--height=%d" % OUTPUT[1], "--socket=" + SOCKET, "--debug", "--idle-time=0"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process = None
    try:
        atspi.wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, SOCKET)))
        process = subprocess.Popen([program, "--device", "sim"],
                                   env=dict(env, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        scenario(env, process)
    except AssertionError as error:
        atspi.fail(str(error))
    finally:
        for child in (process, weston):
            if child:
                child.terminate()
                child.wait(timeout=atspi.DEADLINE_S)
    if atspi.failures:
        print("%d failure(s)" % len(atspi.failures))
        return 1
    print("all windows on the screen")
    return 0


if __name__ == "__main__":
    sys.exit(main())
