"""Entering a list of 10,000,000 lines with a screen reader listening: the
time from Shift+Tab to the event that tells the current line, and how long
the window takes to answer each question a screen reader asks on entering
(the line's name, role, state and place, the list's child count, name and
label), median of 30 each. Also the cost of a reader that walks the rows
(Orca 43 counts a list's items one by one): the time a row takes to answer,
and the window's memory after 100,000 rows were asked for.
Targets: the line told within 0.5 s; each answer within 2 ms (median);
memory growth after the walk under 16 MB.

Usage: screen_reader_bench.py MARROWICK MAKE_BLOCK [ROOMS]"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the shared module lives in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "ui", "e2e"))
from xdesk import start_session_bus, start_x_server  # noqa: E402

# The window runs in a scratch directory: paths relative to ours must not
# be read from there.
MARROWICK, MAKE_BLOCK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ROOMS = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000_000
EVENT_TARGET_S = 0.5
ANSWER_TARGET_MS = 2.0
WALKED = 100_000
WALK_MEMORY_TARGET_MB = 16
events = []


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    work = tempfile.mkdtemp()
    block = os.path.join(work, "rooms.srb")
    subprocess.run([MAKE_BLOCK, str(ROOMS), block], check=True)
    server, name = start_x_server()
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, DISPLAY=name, XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    os.environ.update(DISPLAY=name, DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
    import pyatspi  # binds to the session bus named above
    from gi.repository import GLib

    def record(event):
        events.append((time.monotonic(), event))

    def pump_until(found, seconds):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            hit = found()
            if hit:
                return hit
            time.sleep(0.002)
        return None

    pyatspi.Registry.registerEventListener(record, "object:state-changed:focused",
                                           "object:state-changed:showing")
    processes = [subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    failures = []
    try:
        time.sleep(1)
        processes.append(subprocess.Popen([MARROWICK, block], env=env, cwd=work))
        notice = f"{ROOMS} rooms listed."

        def read_done():
            return any(e.type.endswith("showing") and e.detail1 == 1 and e.source.name == notice
                       for _, e in events)

        if not pump_until(read_done, 300):
            raise SystemExit("the read was never announced")
        del events[:]
        sent = time.monotonic()
        subprocess.run(["xdotool", "key", "shift+Tab"], env=env, check=True)

        def line_told():
            for when, e in events:
                if e.detail1 == 1 and e.source.getRole() == pyatspi.ROLE_LIST_ITEM:
                    return when, e.source
            return None

        told = pump_until(line_told, 30)
        if told is None:
            raise SystemExit("entering the list told no line")
        seconds, line = told[0] - sent, told[1]
        print(f"Shift+Tab to the line told: {seconds:.3f} s (target {EVENT_TARGET_S} s): "
              f"{line.name!r}, {line.getIndexInParent() + 1} of {line.parent.childCount}")
        if seconds > EVENT_TARGET_S:
            failures.append("the line told")

        rooms = line.parent
        questions = {
            "line: name": lambda: line.name,
            "line: role": lambda: line.getRoleName(),
            "line: state": lambda: line.getState(),
            "line: index in parent": lambda: line.getIndexInParent(),
            "line: parent": lambda: line.parent,
            "list: child count": lambda: rooms.childCount,
            "list: name": lambda: rooms.name,
            "list: state": lambda: rooms.getState(),
            "list: labelled by": lambda: rooms.getRelationSet(),
            "list: a row, by number": lambda: rooms.getChildAtIndex(random.randrange(ROOMS)),
            "a row: role": lambda: rooms.getChildAtIndex(random.randrange(ROOMS)).getRoleName(),
        }
        for what, ask in questions.items():
            times = []
            for _ in range(30):
                start = time.perf_counter()
                ask()
                times.append((time.perf_counter() - start) * 1000)
            median = statistics.median(times)
            print(f"  {what:26} {median:6.3f} ms (max {max(times):.3f})")
            if median > ANSWER_TARGET_MS:
                failures.append(what)

        pid = processes[-1].pid
        before = rss_mb(pid)
        start = time.perf_counter()
        walked = min(WALKED, ROOMS)
        for index in range(walked):
            rooms.getChildAtIndex(index).getRoleName()
        per_row_ms = (time.perf_counter() - start) * 1000 / walked
        grown = rss_mb(pid) - before
        print(f"walking {walked} rows: {per_row_ms:.3f} ms a row (so {per_row_ms * ROOMS / 1000:.0f} s "
              f"for all {ROOMS}); memory grew {grown:.1f} MB (target < {WALK_MEMORY_TARGET_MB} MB)")
        if grown >= WALK_MEMORY_TARGET_MB:
            failures.append("memory after the walk")
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()
        os.kill(bus, 15)
        server.terminate()
        server.wait()
    print("all targets met" if not failures else "missed: " + ", ".join(failures))
    sys.exit(1 if failures else 0)


main()
