"""Copy all lines of a long list under openbox: while marrowick writes the text
of twenty million lines and another program takes it from the clipboard, it
must keep answering the window manager's _NET_WM_PING (GNOME offers to
force-quit a window that misses it for 5 s) at the busy cadence, and the
clipboard must then hold every line in the list's order, each ended by a
newline.

Usage: long_copy.py MARROWICK_BINARY WORK_DIR [--rooms N]"""

import hashlib
import os
import subprocess
import sys
import time

from Xlib import X

from xdesk import (CAPTION, Checks, Desktop, find_accessible, ping, start_manager, start_session,
                   stop, wait_for, write_block, xdotool)

BINARY, WORK = sys.argv[1], sys.argv[2]
ROOMS = int(sys.argv[sys.argv.index("--rooms") + 1]) if "--rooms" in sys.argv else 20_000_000
# A thousand rooms repeated: the list's order is then easy to know here.
DISTINCT = [(n % 256, f"Hall {n % 97}") for n in range(1000)]
CADENCE_S = 0.3
check = Checks("long copy")


def expected_digest():
    """The list's order: case-insensitive, ties by bytes, equal lines in the
    order they came, so each distinct line's copies stand together."""
    repeat = ROOMS // len(DISTINCT)
    lines = sorted({f"Room {n:02d}: {name}" for n, name in DISTINCT}, key=lambda l: (l.lower(), l))
    count = {}
    for n, name in DISTINCT:
        line = f"Room {n:02d}: {name}"
        count[line] = count.get(line, 0) + repeat
    digest, size = hashlib.sha256(), 0
    for line in lines:
        chunk = ((line + "\n") * count[line]).encode("ascii")
        digest.update(chunk)
        size += len(chunk)
    return digest.hexdigest(), size


def rss_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        pass
    return 0


def main():
    if ROOMS % len(DISTINCT):
        raise SystemExit(f"--rooms must be a multiple of {len(DISTINCT)}")
    block = os.path.join(WORK, "long.srb")
    write_block(block, DISTINCT, ROOMS // len(DISTINCT))

    server, name, env, bus = start_session(WORK, "copy")
    os.environ.update(DISPLAY=name, DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
    import pyatspi  # binds to the session bus named above

    processes = []
    copied = os.path.join(WORK, "copied.txt")
    try:
        desk = Desktop(name)
        start_manager(desk, ["openbox"], env, processes)
        program = subprocess.Popen([BINARY, block], cwd=WORK, env=env)
        processes.append(program)
        window = wait_for(lambda: desk.named(CAPTION), 20)

        rooms = wait_for(lambda: find_accessible(pyatspi, pyatspi.ROLE_LIST, "Rooms"), 20)
        check(wait_for(lambda: rooms.childCount == ROOMS, 240, 0.2),
              f"the list holds every room ({rooms.childCount})")
        after_read = rss_mb(program.pid)
        wait_for(lambda: desk.active() == window.id, 5)
        # To the list, a line selected, its menu from the keyboard on "Copy",
        # then "Copy all lines".
        rooms.queryComponent().grabFocus()
        wait_for(lambda: rooms.getState().contains(pyatspi.STATE_FOCUSED), 5)
        xdotool(name, "key", "Down")
        time.sleep(0.3)
        xdotool(name, "key", "shift+F10")
        time.sleep(0.5)
        clipboard = desk.atom("CLIPBOARD")
        xdotool(name, "key", "Down", "Return")
        started = time.monotonic()
        answers, peak, token, reader, taking = [], after_read, 1, None, 0
        while time.monotonic() - started < 240:
            answers.append(ping(desk, window, token, 5.0))
            token += 1
            peak = max(peak, rss_mb(program.pid))
            if reader is None:
                if desk.display.get_selection_owner(clipboard) != X.NONE:
                    copy_took = time.monotonic() - started
                    copy_peak = peak
                    with open(copied, "wb") as out:
                        reader = subprocess.Popen(
                            ["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                            env=env, stdout=out)
                    processes.append(reader)
            elif reader.poll() is not None:
                break
            time.sleep(0.1)
        took = time.monotonic() - started
        answered = [a for a in answers if a is not None]
        print(f"copy of {ROOMS} lines: {len(answers)} pings over {took:.1f} s, slowest answer "
              f"{max(answered, default=0):.3f} s", flush=True)
        check(reader is not None, "the clipboard got an owner")
        if reader is None:
            return
        print(f"text written and handed over after {copy_took:.2f} s; resident memory "
              f"{after_read} MB after the read, at most {copy_peak} MB while copying, "
              f"{peak} MB while another program took the text", flush=True)
        check(reader.returncode == 0, f"xclip took the text (status {reader.returncode})")
        check(len(answers) >= 3, "pings were sent during the copy")
        check(all(a is not None and a < 1.0 for a in answers),
              f"every ping answered within a second: {[a and round(a, 3) for a in answers]}")
        # The events go through every 50 ms while busy: a copy written in one
        # go leaves a ping waiting for the whole text, which on a fast machine
        # can still be under a second.
        check(all(a is not None and a < CADENCE_S for a in answers),
              f"every ping answered within {CADENCE_S} s, at the busy cadence")
        digest, size = expected_digest()
        got = hashlib.sha256()
        with open(copied, "rb") as text:
            for chunk in iter(lambda: text.read(1 << 24), b""):
                got.update(chunk)
        check(os.path.getsize(copied) == size and got.hexdigest() == digest,
              f"the clipboard holds every line in the list's order ({os.path.getsize(copied)} "
              f"bytes, {size} expected)")
    finally:
        stop(processes, bus, server)
        os.remove(block)
        if os.path.exists(copied):
            os.remove(copied)
    check.finish()


main()
