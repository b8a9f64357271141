"""Drives marrowick through AT-SPI: path in, button pressed, list lines read,
error box read and dismissed; then checks the hints its window gives the
window manager. Run by run_e2e.sh inside Xvfb with openbox and a D-Bus session."""

import os
import re
import signal
import subprocess
import sys
import time

import pyatspi

BINARY, WORK = sys.argv[1], sys.argv[2]
CAPTION = "Tessaloam | rooms@example.org"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(find, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes under our feet while it builds
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"FAIL timed out waiting for {what}")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Marrowick":
            return app
    return None


def descendant(root, role, name=None):
    """The first node below `root` of `role` (a pyatspi.ROLE_ constant: role
    names differ between AT-SPI releases, "push button" became "button")."""
    return pyatspi.findDescendant(
        root, lambda node: node is not None and node.getRole() == role
        and (name is None or node.name == name))


def error_box(app):
    return descendant(app, pyatspi.ROLE_ALERT) or descendant(app, pyatspi.ROLE_DIALOG)


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click"):
            action.doAction(index)
            return
    action.doAction(0)


def list_lines(rooms):
    return [rooms.getChildAtIndex(i).name for i in range(rooms.childCount)]


def write_block(path, rooms):
    data = bytearray(b"HEADER..")
    for number, name in rooms:
        data.append(number)
        encoded = [0xFF ^ c for c in name.encode("latin-1")]
        data += bytes(encoded + [0xFF] * (9 - len(encoded)))
    data.append(0)
    with open(path, "wb") as out:
        out.write(data)


def xprop(window, *names):
    return subprocess.run(["xprop", "-id", window, *names], capture_output=True, text=True).stdout


rooms_path = os.path.join(WORK, "rooms.srb")
write_block(rooms_path, [(12, "Hall"), (3, "Kitchen"), (7, "Attic")])

env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen([BINARY], cwd=WORK, env=env)
try:
    app = wait_for(application, "the application on the accessibility bus")
    # The window is a frame named by its caption.
    wait_for(lambda: app.childCount and app.getChildAtIndex(0).name == CAPTION, "the window's caption")

    path = wait_for(lambda: descendant(app, pyatspi.ROLE_TEXT, "Path"), "the path edit box")
    check(path.queryText().getText(0, -1) == "C:\\DORV.srb", "initial path read from the edit box")
    button = wait_for(lambda: descendant(app, pyatspi.ROLE_PUSH_BUTTON, "Read room names"),
                      "the button")
    rooms = wait_for(lambda: descendant(app, pyatspi.ROLE_LIST, "Rooms"), "the room list")
    check(rooms.childCount == 0, "the list starts empty")

    path.queryEditableText().setTextContents(rooms_path)
    press(button)
    lines = wait_for(lambda: list_lines(rooms) if rooms.childCount == 3 else None, "three lines")
    check(lines == ["Room 03: Kitchen", "Room 07: Attic", "Room 12: Hall"], f"list lines {lines}")

    missing = os.path.join(WORK, "missing.srb")
    path.queryEditableText().setTextContents(missing)
    press(button)
    alert = wait_for(lambda: error_box(app), "the error box")
    check(alert.name == "Marrowick", f"error box caption {alert.name!r}")
    label = wait_for(
        lambda: descendant(alert, pyatspi.ROLE_LABEL, f"Cannot open file {missing}."),
        "the error text")
    check(label is not None, "error text read from the box")
    press(wait_for(lambda: descendant(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"), "the OK button"))
    wait_for(lambda: error_box(app) is None or None, "the box to close")
    check(list_lines(rooms) == lines, "a failed read keeps the list")
    # The window carries on with the focus where it was: on the button.
    focused = wait_for(lambda: button.getState().contains(pyatspi.STATE_FOCUSED) or None,
                       "the focus back on the button", seconds=5)
    check(focused is True, "focus back on the button after the box")

    # What the window asks of the window manager.
    info = subprocess.run(["xwininfo", "-name", CAPTION], capture_output=True, text=True).stdout
    window = re.search(r"Window id: (0x[0-9a-f]+)", info).group(1)
    props = xprop(window)
    check('WM_CLASS(STRING) = "marrowick", "Marrowick"' in props, "WM_CLASS names the application")
    check('WM_ICON_NAME(STRING) = "Marrowick"' in props
          and '_NET_WM_ICON_NAME(UTF8_STRING) = "Marrowick"' in props,
          "both icon names are the application title")
    check("_NET_WM_WINDOW_TYPE_NORMAL" in props and "WM_TRANSIENT_FOR" not in props,
          "an ordinary top-level window")
    check("program specified minimum size: 305 by 289" in props
          and "program specified maximum size: 305 by 289" in props, "fixed client size 305x289")
    check("_NET_WM_ICON(CARDINAL)" in props, "window icon set")
    # Motif hints: move, minimise and close as functions; border, title and
    # menu as decorations, so no minimise, maximise or resize handles.
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)", props)
    check(motif is not None and [int(v, 0) for v in motif.group(1).split(",")[:3]]
          == [0x3, 0x2c, 0x1a], f"motif hints {motif and motif.group(1)}")
    client = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    width = int(re.search(r"Width: (\d+)", client).group(1))
    height = int(re.search(r"Height: (\d+)", client).group(1))
    check((width, height) == (305, 289), f"client area {width}x{height}")
    # The frame's corner: the client's, less the frame the window manager drew.
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", client).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", client).group(1))
    extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)",
                        xprop(window, "_NET_FRAME_EXTENTS"))
    left, top = (int(extents.group(1)), int(extents.group(3))) if extents else (0, 0)
    corner = (x - left, y - top)
    check(corner == (194, 118), f"frame top-left at {corner}")

    # Closing the window ends the program.
    subprocess.run(["wmctrl", "-c", CAPTION], check=False)
    try:
        code = program.wait(timeout=10)
        check(code == 0, f"closing the window ends the program (status {code})")
    except subprocess.TimeoutExpired:
        check(False, "closing the window ends the program")
finally:
    if program.poll() is None:
        program.kill()
        program.wait()

# marrowick FILE: the window opens on the file and lists its rooms at once.
program = subprocess.Popen([BINARY, rooms_path], cwd=WORK, env=env)
try:
    app = wait_for(application, "the application started with a file")
    rooms = wait_for(lambda: descendant(app, pyatspi.ROLE_LIST, "Rooms"), "the room list")
    lines = wait_for(lambda: list_lines(rooms) if rooms.childCount == 3 else None,
                     "three lines read from the file argument")
    check(lines == ["Room 03: Kitchen", "Room 07: Attic", "Room 12: Hall"],
          f"marrowick FILE lists {lines}")
    path = wait_for(lambda: descendant(app, pyatspi.ROLE_TEXT, "Path"), "the path edit box")
    check(path.queryText().getText(0, -1) == rooms_path, "the path box holds FILE")
finally:
    program.kill()
    program.wait()

# With no window manager (a bare X server, a kiosk) nothing activates the
# window: FILE is read once it shows, and a missing one gets its box.
manager = int(os.environ["E2E_WM_PID"])
os.kill(manager, signal.SIGTERM)


def manager_gone():
    try:
        os.kill(manager, 0)
    except ProcessLookupError:
        return True
    return None


wait_for(manager_gone, "the window manager to end")
time.sleep(0.5)
for argument, wanted in ((rooms_path, "lines"), (os.path.join(WORK, "gone.srb"), "box")):
    program = subprocess.Popen([BINARY, argument], cwd=WORK, env=env)
    try:
        app = wait_for(application, "the application started with no window manager")
        if wanted == "lines":
            rooms = wait_for(lambda: descendant(app, pyatspi.ROLE_LIST, "Rooms"), "the room list")
            lines = wait_for(lambda: list_lines(rooms) if rooms.childCount == 3 else None,
                             "three lines read with no window manager", seconds=10)
            check(lines == ["Room 03: Kitchen", "Room 07: Attic", "Room 12: Hall"],
                  f"marrowick FILE with no window manager lists {lines}")
        else:
            alert = wait_for(lambda: error_box(app),
                             "the error box with no window manager", seconds=10)
            label = wait_for(
                lambda: descendant(alert, pyatspi.ROLE_LABEL, f"Cannot open file {argument}."),
                "the error text with no window manager")
            check(label is not None, "marrowick MISSING with no window manager shows the box")
    finally:
        program.kill()
        program.wait()

print("e2e: all checks passed" if not failures else f"e2e: {len(failures)} check(s) failed")
sys.exit(1 if failures else 0)
