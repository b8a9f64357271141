"""The keyboard path as a blind user walks it, with the Orca screen reader
itself listening: marrowick FILE under openbox, then the keys below, one step
at a time. For each step it prints the keys and what Orca said (the
SPEECH OUTPUT lines of its debug log) and showed on a braille display
(BRAILLE LINE), each with the seconds from the key to the line (Orca's own
stamp). With --rooms N the list holds N lines (BIG_WALK); with --plain the
program is bench/ui/plain_list, a stock Qt list of N lines, started with N.

orca_row.py, a suite row, checks what this prints. Needs the Debian packages
orca and speech-dispatcher; Orca 43 and 48 both run it.

Usage: orca_walk.py MARROWICK_BINARY WORK_DIR [--rooms N] [--plain] [--log FILE]"""

import argparse
import datetime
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
parser.add_argument("--wait", type=float, help="seconds to wait for the first speech of a step")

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
# a step's lines would show up in a later step). Orca looks for other Orcas
# of this user on the whole machine (pgrep -x orca), and ends them with
# --replace or else refuses to start: another run's Orca, or a user's own, is
# none of ours (ours has a display and a bus of its own), so it finds none.
HARNESSED_ORCA = """
import builtins, runpy, subprocess, sys
plain_open = builtins.open
def line_open(file, mode="r", *args, **kwargs):
    if file == sys.argv[-1] and mode == "w":
        return plain_open(file, mode, 1)
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_open
plain_popen = subprocess.Popen
def popen(command, *args, **kwargs):
    if isinstance(command, str) and command.startswith("pgrep ") and command.endswith(" orca"):
        command = "true"
    return plain_popen(command, *args, **kwargs)
subprocess.Popen = popen
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

# Entering the list waits for its line to be spoken (Orca 43 counts the items
# first, silent meanwhile), not for the key's echo.
BIG_WALK = [
    ("start: marrowick FILE", None),
    ("Shift+Tab into the list", ["key", "shift+Tab"], r"SPEECH OUTPUT: +'Room \d+: "),
    ("Down", ["key", "Down"]),
    ("where am I (KP_Enter)", ["key", "KP_Enter"]),
]


def clock():
    """Seconds since midnight, as Orca stamps its log lines."""
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


def said_since(log, offset):
    """What Orca said and showed after `offset` of its log, as (seconds since
    midnight, line) pairs, each line without the voice Orca names after it;
    and the log's end."""
    with open(log, encoding="utf-8", errors="replace") as text:
        text.seek(offset)
        chunk = text.read()
        end = text.tell()
    lines = []
    for found in re.finditer(r"^(\d+):(\d+):(\d+\.\d+) - ((?:SPEECH OUTPUT|BRAILLE LINE): +'.*)$",
                             chunk, re.MULTILINE):
        hours, minutes, seconds = found.group(1, 2, 3)
        lines.append((int(hours) * 3600 + int(minutes) * 60 + float(seconds),
                      re.sub(r"\s*(\{.*\}|ACSS.*)$", "", found.group(4))))
    return lines, end


def quiet_for(log, offset, seconds, limit):
    """Waits until Orca has neither spoken nor shown anything for `seconds`,
    at most `limit`. Its log as a whole is no measure: Orca 48 writes to it
    every 2 s while nothing happens."""
    start = last_change = time.monotonic()
    count = len(said_since(log, offset)[0])
    while time.monotonic() - start < limit:
        time.sleep(0.1)
        now = len(said_since(log, offset)[0])
        if now != count:
            count, last_change = now, time.monotonic()
        elif time.monotonic() - last_change >= seconds:
            break
    return time.monotonic() - start


def wait_for_speech(log, offset, limit, pattern="SPEECH"):
    """Waits at most `limit` seconds for Orca to say or show a line matching
    `pattern` after `offset`."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if any(re.match(pattern, line) for _, line in said_since(log, offset)[0]):
            return
        time.sleep(0.02)


def orca_version():
    """Orca's major version, or None where there is no Orca. Orca 43 prints
    "43.1", Orca 48 "Orca version 48.1, AT-SPI2 version: 2.56.2"."""
    try:
        out = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                             timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    found = re.search(r"(\d+)\.\d+", out)
    return int(found.group(1)) if found else None


# Speech Dispatcher 0.12 with no sound card can stop answering, and Orca then
# waits on it. ALSA's null device takes the sound and drops it, so a machine
# with speakers stays quiet too.
SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "null"
LogLevel 3
"""


def block_for(work, rooms):
    block = os.path.join(work, "rooms.srb")
    if rooms == len(ROOMS):
        write_block(block, ROOMS)
    else:
        write_block(block, [(n % 100, f"Hall {n % 997}") for n in range(1000)],
                    max(1, rooms // 1000))
    return block


def walk(binary, work, rooms=len(ROOMS), plain=False, log=None, wait=30, report=print):
    """Runs Orca over the walk; returns the steps as (what, [(seconds from the
    key, SPEECH OUTPUT or BRAILLE LINE line)]), and hands each to `report` as
    it ends."""
    binary = os.path.abspath(binary)
    block = block_for(work, rooms)
    log = log or os.path.join(work, "orca.log")

    server, name = start_x_server()
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    home = os.path.join(work, "home")
    speechd = os.path.join(home, ".config", "speech-dispatcher")
    os.makedirs(speechd, exist_ok=True)
    with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
        conf.write(SPEECHD_CONF)
    env = dict(os.environ, DISPLAY=name, XDG_RUNTIME_DIR=runtime, HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               GTK_A11Y="atspi", NO_AT_BRIDGE="0")
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    processes = []
    steps = []
    try:
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        open(log, "w").close()
        processes.append(subprocess.Popen(
            ["/usr/bin/python3", "-c", HARNESSED_ORCA, "-u",
             os.path.join(home, "orca"), "--debug-file", log],
            env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "orca.stderr"), "w")))
        if not wait_for(lambda: "registering listener for: window:destroy"
                        in open(log, errors="replace").read(), 30):
            with open(os.path.join(work, "orca.stderr"), errors="replace") as stderr:
                raise SystemExit("Orca did not start:\n" + stderr.read()[-3000:])
        quiet_for(log, 0, 2, 20)
        offset = os.path.getsize(log)

        steps_to_walk = SMALL_WALK if rooms == len(ROOMS) and not plain else BIG_WALK
        for what, keys, *until in steps_to_walk:
            if keys is None and not plain:
                # A long read at start: the keys wait for its announcement.
                until = [r"SPEECH OUTPUT: +'\d+ rooms listed"]
            sent = clock()
            if keys is None:
                argument = str(rooms) if plain else block
                processes.append(subprocess.Popen(
                    [binary, argument], env=env, cwd=work,
                    stderr=open(os.path.join(work, "marrowick.log"), "w")))
            else:
                subprocess.run(["xdotool", *keys], env=env, check=False)
            wait_for_speech(log, offset, wait, *until)
            # At start the window also reads FILE: wait for that to settle.
            quiet_for(log, offset, 3 if keys is None else 1.5, 600)
            lines, offset = said_since(log, offset)
            # Orca's stamps are the time of day: modulo a day, past midnight too.
            steps.append((what, [((when - sent) % 86400, line) for when, line in lines]))
            report(steps[-1])
    finally:
        stop(processes, bus, server)
        # Orca started the speech server; it outlives its clients for a while.
        try:
            with open(os.path.join(runtime, "speech-dispatcher", "pid",
                                   "speech-dispatcher.pid")) as pid:
                os.kill(int(pid.read().split()[0]), 15)
        except (OSError, ValueError, IndexError):
            pass
    return steps


def print_step(step):
    what, lines = step
    print(f"\n## {len(printed) + 1}. {what}" + ("" if lines else " (silent)"), flush=True)
    printed.append(step)
    for when, line in lines:
        print(f"   {when:6.2f} s  {line}", flush=True)


printed = []

if __name__ == "__main__":
    options = parser.parse_args()
    print(f"Orca {orca_version()}", flush=True)
    walk(options.binary, options.work, options.rooms, options.plain, options.log,
         options.wait or (30 if options.rooms <= 1000 else 180), print_step)
