"""What a screen reader is told as a blind user walks the window with the
keyboard, read from the AT-SPI events themselves: the window is a frame, the
edit box is told once with its whole text, entering the list tells the line
the user is on with its place, Shift+F10 opens the menu on its first choice,
and a read announces how many rooms the list holds. Run by run_e2e.sh inside
Xvfb with openbox and a D-Bus session.

Usage: screen_reader.py MARROWICK_BINARY WORK_DIR"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

BINARY, WORK = sys.argv[1], sys.argv[2]
ROOMS = [(12, "Hall"), (3, "Kitchen"), (7, "Attic")]
failures = []
events = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def write_block(path, rooms):
    data = bytearray(b"HEADER..")
    for number, name in rooms:
        encoded = [0xFF ^ c for c in name.encode("latin-1")]
        data += bytes([number] + encoded + [0xFF] * (9 - len(encoded)))
    data.append(0)
    with open(path, "wb") as out:
        out.write(data)


def record(event):
    """Each event as (type, role (a pyatspi.ROLE_ constant: role names differ
    between AT-SPI releases), name, detail1, index in parent, the
    parent's child count, enabled), read when it comes, as a screen reader
    does; a notification's name is its label's text, which it shows."""
    try:
        source = event.source
        name = source.name
        if source.getRole() == pyatspi.ROLE_NOTIFICATION and source.childCount == 1:
            name = source.getChildAtIndex(0).name
        events.append((event.type, source.getRole(), name, event.detail1,
                       source.getIndexInParent(), source.parent.childCount if source.parent else -1,
                       source.getState().contains(pyatspi.STATE_ENABLED)))
    except Exception as error:  # an object gone by the time it is read
        events.append((event.type, "gone", str(error), 0, -1, -1, False))


def pump(seconds):
    """Lets the events in for `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def settle(quiet=0.7, longest=8):
    """Lets the events in until none has come for `quiet` seconds."""
    deadline = time.monotonic() + longest
    seen, last = len(events), time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - last < quiet:
        pump(0.05)
        if len(events) != seen:
            seen, last = len(events), time.monotonic()


def key(*keys):
    del events[:]
    subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=False)
    settle()


def of_type(prefix):
    return [e for e in events if e[0].startswith(prefix)]


def focused():
    """The objects that gained the focus, in order."""
    return [e for e in events if e[0] == "object:state-changed:focused" and e[3] == 1]


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Marrowick":
            return app
    return None


rooms_path = os.path.join(WORK, "rooms.srb")
write_block(rooms_path, ROOMS)
pyatspi.Registry.registerEventListener(
    record, "focus:", "object:state-changed:focused", "object:state-changed:showing",
    "object:text-selection-changed")

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen([BINARY, rooms_path], cwd=WORK, env=env)
try:
    deadline = time.monotonic() + 20
    while application() is None and time.monotonic() < deadline:
        pump(0.1)
    app = application()
    if app is None:
        raise SystemExit("FAIL the application never came on the accessibility bus")
    settle(quiet=1.5, longest=15)
    # The read of FILE at start is announced.
    notices = [e[2] for e in of_type("object:state-changed:showing")
               if e[1] == pyatspi.ROLE_NOTIFICATION and e[3] == 1]
    check(notices == ["3 rooms listed."], f"the read at start announced: {notices}")
    frame = app.getChildAtIndex(0)
    check(frame.getRole() == pyatspi.ROLE_FRAME, f"the window is a {frame.getRoleName()}")

    # Button -> edit box: one focus, with the whole path selected, and no
    # selection told before it.
    key("Tab")
    path = pyatspi.findDescendant(frame, lambda x: x and x.getRole() == pyatspi.ROLE_TEXT)
    told = [e[0] for e in events if e[2] == "Path" and e[0] != "object:state-changed:focused"]
    check(told[:1] == ["focus:"] and told.count("focus:") == 1,
          f"the edit box is told once, its focus first: {told}")
    text = path.queryText()
    check(text.getNSelections() == 1 and text.getSelection(0) == (0, len(rooms_path))
          and text.getText(0, -1) == rooms_path, "the whole path is selected")
    run = text.getAttributeRun(len(rooms_path) - 1, False)
    check(tuple(run[1:]) == (0, len(rooms_path)), f"the path is one attribute run: {run}")

    # Edit box -> list: the line the user is on, with its place; the list
    # itself is never told after it.
    key("Tab")
    gained = [(e[1], e[2], e[4], e[5]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_LIST_ITEM, "Room 03: Kitchen", 0, 3)],
          f"entering the list tells its first line, 1 of 3: {gained}")
    rooms = pyatspi.findDescendant(frame, lambda x: x and x.getRole() == pyatspi.ROLE_LIST)
    labels = [r for r in rooms.getRelationSet()
              if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    check(len(labels) == 1 and labels[0].getTarget(0).name == "Rooms",
          "the list is labelled by its name, for braille")

    key("Down")
    gained = [(e[1], e[2], e[4]) for e in focused()]
    check(gained == [(pyatspi.ROLE_LIST_ITEM, "Room 07: Attic", 1)],
          f"Down tells line 2: {gained}")

    # Shift+F10: the menu opens on its first choice; Down reaches the other.
    key("shift+F10")
    gained = [(e[1], e[2]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_MENU_ITEM, "Copy")],
          f"Shift+F10 opens the menu on Copy: {gained}")
    key("Down")
    gained = [(e[1], e[2]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_MENU_ITEM, "Copy all lines")],
          f"then Copy all lines: {gained}")
    key("Escape")

    # List -> button, Space: the read is announced, the same lines again too.
    key("Tab")
    key("space")
    notices = [e[2] for e in of_type("object:state-changed:showing")
               if e[1] == pyatspi.ROLE_NOTIFICATION and e[3] == 1]
    check(notices == ["3 rooms listed."], f"reading again announces the lines: {notices}")

    # After a read nothing is selected: the menu opens on Copy all lines, and
    # Down reaches Copy, which can't be chosen, but is told.
    key("shift+Tab")
    key("shift+F10")
    gained = [(e[1], e[2]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_MENU_ITEM, "Copy all lines")],
          f"with nothing selected the menu opens on Copy all lines: {gained}")
    key("Down")
    gained = [(e[1], e[2], e[6]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_MENU_ITEM, "Copy", False)],
          f"Down tells the disabled Copy: {gained}")
    key("Escape")
    # The Menu key does what Shift+F10 does.
    key("Menu")
    gained = [(e[1], e[2]) for e in focused()]
    check(gained[-1:] == [(pyatspi.ROLE_MENU_ITEM, "Copy all lines")],
          f"the Menu key opens the menu on Copy all lines: {gained}")
    key("Escape")
finally:
    program.kill()
    program.wait()

print("screen reader: all checks passed" if not failures
      else f"screen reader: {len(failures)} check(s) failed")
sys.exit(1 if failures else 0)
