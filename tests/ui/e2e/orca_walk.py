"""The keyboard path as a blind user walks it, with the Orca screen reader
itself listening: marrowick FILE under openbox, then the keys below, one step
at a time. For each step it prints the keys and what Orca said (the
SPEECH OUTPUT lines of its debug log) and showed on a braille display
(BRAILLE LINE). With --rooms N the list holds N lines and the step into the
list is timed; with --plain the program is bench/ui/plain_list, a stock Qt
list of N lines, started with N.

Not part of the test suite: Orca's timing on a loaded machine is not
reliable enough for pass/fail. Needs the Debian package orca.

Usage: orca_walk.py MARROWICK_BINARY WORK_DIR [--rooms N] [--plain] [--log FILE]"""

import argparse
import os
import re
import subprocess
import time

from xdesk import start_session_bus, start_x_server, stop, wait_for, write_block

parser = argparse.ArgumentParser()
parser.add_argument("binary")
parser.add_argument("work")
parser.add_argument("--rooms", type=int, default=4)
parser.add_argument("--log", help="keep Orca's whole debug log here")
parser.add_argument("--plain", action="store_true", help="the binary is plain_list")
options = parser.parse_args()

ROOMS = [(5, "Alpha"), (2, "Gamma"), (9, "Delta"), (1, "Beta")]

# (what the user does, xdotool arguments)
SMALL_WALK = [
    ("start: marrowick FILE", None),
    ("Tab into the edit box", ["key", "Tab"]),
    ("Tab into the list", ["key", "Tab"]),
    ("where am I (KP_Enter)", ["key", "KP_Enter"]),
    ("Down", ["key", "Down"]),
    ("Down", ["key", "Down"]),
    ("speak window title (Insert+KP_Enter)", ["keydown", "Insert", "key", "KP_Enter", "keyup", "Insert"]),
    ("Shift+F10: context menu", ["key", "shift+F10"]),
    ("Down in the menu", ["key", "Down"]),
    ("Escape", ["key", "Escape"]),
    ("Tab to the button", ["key", "Tab"]),
    ("Space: read again", ["key", "space"]),
    ("Shift+Tab into the list (nothing selected)", ["key", "shift+Tab"]),
    ("Shift+F10: context menu", ["key", "shift+F10"]),
    ("Down in the menu", ["key", "Down"]),
    ("Escape", ["key", "Escape"]),
    ("Shift+Tab into the edit box", ["key", "shift+Tab"]),
    ("type a missing name", ["type", "--delay", "20", "/missing"]),
    ("Tab, Tab to the button", ["key", "Tab", "Tab"]),
    ("Space: the error box", ["key", "space"]),
    ("Enter: close the box", ["key", "Return"]),
]

# Orca, with its debug log written a line at a time (it buffers the file, so
# a step's lines would show up in a later step).
LINE_BUFFERED_ORCA = """
import builtins, runpy, sys
plain_open = builtins.open
def line_open(file, mode="r", *args, **kwargs):
    if file == sys.argv[-1] and mode == "w":
        return plain_open(file, mode, 1)
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_open
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

BIG_WALK = [
    ("start: marrowick FILE", None),
    ("Shift+Tab into the list", ["key", "shift+Tab"]),
    ("Down", ["key", "Down"]),
    ("where am I (KP_Enter)", ["key", "KP_Enter"]),
]


def said_since(log, offset):
    with open(log, encoding="utf-8", errors="replace") as text:
        text.seek(offset)
        chunk = text.read()
        end = text.tell()
    lines = [found.group(1) for found in re.finditer(r" - ((?:SPEECH OUTPUT|BRAILLE LINE):.*)", chunk)]
    return lines, end


def quiet_for(log, offset, seconds, limit):
    """Waits until Orca's log has not grown for `seconds`, at most `limit`."""
    start = last_change = time.monotonic()
    size = os.path.getsize(log)
    while time.monotonic() - start < limit:
        time.sleep(0.1)
        now = os.path.getsize(log)
        if now != size:
            size, last_change = now, time.monotonic()
        elif time.monotonic() - last_change >= seconds:
            break
    return time.monotonic() - start


def first_speech_after(log, offset, limit):
    """Seconds until Orca speaks something after `offset`, or None."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        lines, _ = said_since(log, offset)
        if any(line.startswith("SPEECH") for line in lines):
            return time.monotonic() - start
        time.sleep(0.02)
    return None


def main():
    block = os.path.join(options.work, "rooms.srb")
    if options.rooms == len(ROOMS):
        write_block(block, ROOMS)
    else:
        write_block(block, [(n % 100, f"Hall {n % 997}") for n in range(1000)],
                    max(1, options.rooms // 1000))
    log = options.log or os.path.join(options.work, "orca.log")

    server, name = start_x_server()
    runtime = os.path.join(options.work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    home = os.path.join(options.work, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, DISPLAY=name, XDG_RUNTIME_DIR=runtime, HOME=home,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               GTK_A11Y="atspi", NO_AT_BRIDGE="0")
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    processes = []
    try:
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        open(log, "w").close()
        processes.append(subprocess.Popen(
            ["/usr/bin/python3", "-c", LINE_BUFFERED_ORCA, "--replace", "-u",
             os.path.join(home, "orca"), "--debug-file", log],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: "registering listener for: window:destroy" in open(log, errors="replace").read(), 30):
            raise SystemExit("Orca did not start")
        quiet_for(log, 0, 2, 20)
        offset = os.path.getsize(log)

        walk = SMALL_WALK if options.rooms == len(ROOMS) and not options.plain else BIG_WALK
        for step, (what, keys) in enumerate(walk):
            if keys is None:
                argument = str(options.rooms) if options.plain else block
                processes.append(subprocess.Popen([options.binary, argument], env=env,
                                                  cwd=options.work))
            else:
                subprocess.run(["xdotool", *keys], env=env, check=False)
            first = first_speech_after(log, offset, 120 if options.rooms > 100_000 else 30)
            # At start the window also reads FILE: wait for that to settle.
            quiet_for(log, offset, 3 if keys is None else 1.5, 600)
            lines, offset = said_since(log, offset)
            timing = f" (first speech after {first:.2f} s)" if first is not None else " (silent)"
            print(f"\n## {step + 1}. {what}{timing}")
            for line in lines:
                print("   " + line)
    finally:
        stop(processes, bus, server)


main()
