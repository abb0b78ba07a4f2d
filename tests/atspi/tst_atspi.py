#!/usr/bin/env python3
"""The program as a screen reader finds it, through AT-SPI (pyatspi), on the simulated card.

Run by run-atspi-test inside a private D-Bus session on an X server of its own. Opens every
panel as a screen-reader user would (the launcher's pictures' press actions, the confirmations'
Yes), and checks in each window that every interactive object has a name, distinct from its
siblings; that a lamp's state follows an input switched on the bench and is announced; that
the bench's line monitor names a line's new level and announces it; that the stepper's status
toggle follows the motor and the bench's readings of the motor are read; that the bench's LCD reads out the
characters the LCD panel's self-test wrote and announces them; that a key pressed and latched through the
bench's actions reaches the keypad panel's display, read back as text; that the Lines window's lamps
answer their toggle action as Space does, and that its refusal of an input is announced. Prints the named and
total objects per window. Any check that cannot be made fails: nothing is skipped.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE_S = 20
INTERACTIVE_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
}

failures = []
announced = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, probe):
    """The first true result of probe() within the deadline; a failure naming `what` if none."""
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        pump()
        try:
            result = probe()
        except Exception:  # an object that went away while it was read
            result = None
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(node, name, role=None):
    for child in descendants(node):
        if child.name == name and (role is None or child.getRole() == role):
            return child
    return None


def window(app, title):
    return wait_for("window " + title,
                    lambda: next((w for w in children(app) if w.name == title
                                  and w.getState().contains(pyatspi.STATE_SHOWING)), None))


def is_interactive(node):
    return node.getRole() in INTERACTIVE_ROLES or node.getState().contains(pyatspi.STATE_FOCUSABLE)


def check_names(win):
    """Every interactive object named, apart from its interactive siblings; named/total."""
    named = total = 0
    stack = [(win, win.name)]
    while stack:
        node, path = stack.pop()
        seen = set()
        for child in children(node):
            total += 1
            named += bool(child.name.strip())
            where = path + " > " + (child.name or child.getRoleName())
            if is_interactive(child):
                if not child.name.strip():
                    fail(where + ": an interactive object without a name")
                elif child.name in seen:
                    fail(where + ": the same name as a sibling")
                seen.add(child.name)
            stack.append((child, where))
    print("%-40s named %3d of %3d" % (win.name, named, total), flush=True)


def do(node, action):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        raise AssertionError("%s has no action %s, only %s" % (node.name, action, names))
    actions.doAction(names.index(action))


def press(win, name):
    do(wait_for(name + " in " + win.name, lambda: find(win, name, pyatspi.ROLE_PUSH_BUTTON)), "Press")


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def open_panel(app, launcher, picture, title, confirm=False):
    do(find(launcher, picture, pyatspi.ROLE_PUSH_BUTTON), "Press")
    if confirm:
        press(window(app, "Confirm"), "Yes")
    return window(app, title)


def bench_board(bench, connector_index, part):
    """The part of that name on the board of the connector, CN1 first."""
    boards = [n for n in descendants(bench) if find(n, part) is not None and n.getRole() == pyatspi.ROLE_PANEL
              and any(c.name == part for c in children(n))]
    return [c for c in children(boards[connector_index]) if c.name == part][0]


def choose_connector(panel, text):
    connector = next(n for n in descendants(panel) if n.getRole() == pyatspi.ROLE_COMBO_BOX)
    entry = next(n for n in descendants(connector) if n.getRole() == pyatspi.ROLE_TEXT)
    entry.queryEditableText().setTextContents(text)


def on_event(event):
    announced.append((event.type, event.source.name, event.detail1))


def scenario(app):
    launcher = window(app, "8255 and ZOBLET DIO")
    bench = wait_for("the bench", lambda: next((w for w in children(app) if w.name != launcher.name
                                                 and w.getState().contains(pyatspi.STATE_SHOWING)), None))
    check_names(launcher)
    check_names(bench)

    # A relay switched on the panel: the bench's line monitor tells the line's new level, by name.
    panel = open_panel(app, launcher, "16 Relay Output", "ZOBLET 16 RELAY OUTPUT")
    check_names(panel)
    check_names(bench)
    choose_connector(panel, "Port A")
    press(panel, "INITIALIZE...")
    do(wait_for("Relay 3", lambda: find(panel, "Relay 3, CN1 PA2", pyatspi.ROLE_CHECK_BOX)), "Toggle")
    wait_for("CN1 PA2 high on the bench", lambda: find(bench, "CN1 PA2: output, high", pyatspi.ROLE_LABEL))
    wait_for("the line's change announced",
             lambda: any(kind == "object:property-change:accessible-name" and name == "CN1 PA2: output, high"
                         for kind, name, _ in announced))
    press(panel, "Close")

    panel = open_panel(app, launcher, "8 Relay Output / 8 Photo Isolator", "8 Output Relay / 8 Photo Isolator")
    check_names(panel)
    press(panel, "Close")

    panel = open_panel(app, launcher, "8 Photo Isolator / 8 Output SSR", "8 Photo Input / 8 SSR Output Board")
    check_names(panel)
    press(panel, "Close")

    # A lamp follows an input switched on the bench, and its change is announced.
    panel = open_panel(app, launcher, "16 Photo Input", "16 Photo Isolator")
    check_names(panel)
    choose_connector(panel, "Port A")
    press(panel, "Initialize...")
    lamp = wait_for("lamp Input 5", lambda: find(panel, "Input 5, CN1 PA4"))
    if checked(lamp):
        fail("Input 5, CN1 PA4 lit before its input is switched on")
    do(bench_board(bench, 0, "Input 5"), "Toggle")
    wait_for("Input 5, CN1 PA4 lit", lambda: checked(lamp))
    wait_for("the lamp's change announced",
             lambda: ("object:state-changed:checked", "Input 5, CN1 PA4", 1) in announced)
    do(bench_board(bench, 0, "Input 5"), "Toggle")
    wait_for("Input 5, CN1 PA4 dark again", lambda: not checked(lamp))
    press(panel, "Close")

    # The status toggle follows the motor, and the bench's readings are read.
    panel = open_panel(app, launcher, "Stepper Motor Control Board", "Stepper Motor Control")
    check_names(panel)
    check_names(bench)
    status = find(panel, "Motor running")
    steps = wait_for("the bench's step count", lambda: find(bench, "Steps", pyatspi.ROLE_LABEL))
    press(panel, "ON")
    wait_for("Motor running checked", lambda: checked(status))
    press(panel, "OFF")
    wait_for("Motor running unchecked", lambda: not checked(status))
    # Uninitialized, the panel's writes fail: the motor stands where it was.
    if not text_of(steps).startswith("0  (0 forwards, 0 back)"):
        fail("the bench's step count reads " + text_of(steps))
    if text_of(find(bench, "Rotor", pyatspi.ROLE_LABEL)) != "0 degrees":
        fail("the rotor's angle is not read in degrees")
    press(panel, "Close")

    # A key pressed through the bench's actions reaches the keypad panel's display.
    panel = open_panel(app, launcher, "LCD Keyboard", "LCD Keyboard", confirm=True)
    check_names(panel)
    check_names(bench)
    display = find(panel, "Keys pressed")
    press(panel, "Initialize...")
    key = bench_board(bench, 0, "5")
    do(key, "Press")
    wait_for("5 on the keypad's display", lambda: text_of(display).startswith("5"))
    # The key stays down for a while; a refresh while it is down would see it again.
    wait_for("the key 5 let go", lambda: not key.getState().contains(pyatspi.STATE_PRESSED))
    press(panel, "Refresh Screen")
    wait_for("an empty display", lambda: text_of(display) == "")
    do(bench_board(bench, 0, "SHIFT"), "Toggle")
    do(bench_board(bench, 0, "F1, shifted MENU"), "Press")
    wait_for("MENU on the keypad's display", lambda: "MENU" in text_of(display))
    do(bench_board(bench, 0, "SHIFT"), "Toggle")
    press(panel, "Close")

    # The Lines window over what the keypad panel left: CN1's port A an input, CN2 all outputs. A
    # lamp's toggle action does what Space does: an output's line goes high; an input's is refused,
    # the lamp stays unchecked, and the refusal is announced.
    press(bench, "Lines\u2026")
    lines = window(app, "Lines: simulated card")
    check_names(lines)
    lamp = wait_for("CN1 PA0's lamp", lambda: find(lines, "CN1 PA0 level: low", pyatspi.ROLE_CHECK_BOX))
    do(lamp, "Toggle")
    refusal = "CN1 PA0 is an input: what is plugged in drives it. Set CN1.PA to out to drive it."
    wait_for("the refusal announced", lambda: ("object:state-changed:showing", refusal, 1) in announced)
    if checked(lamp):
        fail("CN1 PA0, an input, checked by its toggle action")
    do(find(lines, "CN2 PC0 level: low", pyatspi.ROLE_CHECK_BOX), "Toggle")
    wait_for("CN2 PC0 high in the window",
             lambda: checked(find(lines, "CN2 PC0 level: high", pyatspi.ROLE_CHECK_BOX)))
    wait_for("CN2 PC0 high on the bench", lambda: find(bench, "CN2 PC0: output, high", pyatspi.ROLE_LABEL))
    press(lines, "Close")

    # The LCD's text box, read back after Refresh.
    panel = open_panel(app, launcher, "LCD Display", "LCD Display", confirm=True)
    check_names(panel)
    check_names(bench)
    manual = find(panel, "Text for the LCD")
    manual.queryEditableText().insertText(0, "HELLO", 5)
    wait_for("the typed text read back", lambda: text_of(manual) == "HELLO")
    press(panel, "Refresh")
    wait_for("the text box emptied to a blank", lambda: text_of(manual) == " ")
    # The self-test's characters, read from the bench's LCD.
    line = find(bench, "Line 1", pyatspi.ROLE_LABEL)
    press(panel, "Initialize...")
    if text_of(line).strip():
        fail("Line 1 not blank after Initialize: " + text_of(line))
    press(panel, "AutoTest")
    wait_for("characters read from the bench's LCD", lambda: text_of(line).strip())
    wait_for("the LCD's new text announced",
             lambda: ("object:text-changed:insert", "Line 1") in [(k, n) for k, n, _ in announced])
    press(panel, "Stop Autotest")
    wait_for("Close enabled again", lambda: find(panel, "Close", pyatspi.ROLE_PUSH_BUTTON).getState().contains(
        pyatspi.STATE_ENABLED))
    press(panel, "Close")


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([program, "--device", "sim"], env=env)
    try:
        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:checked",
                                               "object:state-changed:showing",
                                               "object:property-change:accessible-name",
                                               "object:text-changed:insert")
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("the program on the accessibility bus",
                       lambda: next((a for a in children(desktop) if a and a.name == "zoblet-dio"), None))
        scenario(app)
    except AssertionError as error:
        fail(str(error))
    finally:
        process.terminate()
        process.wait(timeout=DEADLINE_S)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
