"""A long read under mutter: while marrowick reads a block of 30,000,000 rooms
it must keep answering the window manager's _NET_WM_PING (GNOME offers to
force-quit a window that misses it for 5 s), take no keys, and have every
line in its list afterwards.

Usage: long_read.py MARROWICK_BINARY WORK_DIR"""

import os
import subprocess
import sys
import time

from xdesk import (CAPTION, Checks, Desktop, find_accessible, ping, start_manager, start_session,
                   stop, wait_for, write_block, xdotool)

BINARY, WORK = sys.argv[1], sys.argv[2]
ROOMS = 30_000_000
check = Checks("long read")


def main():
    block = os.path.join(WORK, "long.srb")
    write_block(block, [(n % 256, f"Hall {n % 97}") for n in range(1000)], ROOMS // 1000)

    server, name, env, bus = start_session(WORK, "long")
    os.environ.update(DISPLAY=name, DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
    import pyatspi  # binds to the session bus named above

    processes = []
    try:
        desk = Desktop(name)
        start_manager(desk, ["mutter", "--x11", "--replace", "--sm-disable"], env, processes)
        program = subprocess.Popen([BINARY], cwd=WORK, env=env)
        processes.append(program)
        window = wait_for(lambda: desk.named(CAPTION), 20)
        wait_for(lambda: desk.active() == window.id, 5)

        def find(role, name):
            return find_accessible(pyatspi, role, name)

        path = wait_for(lambda: find(pyatspi.ROLE_TEXT, "Path"), 20)
        rooms = wait_for(lambda: find(pyatspi.ROLE_LIST, "Rooms"), 20)
        button = wait_for(lambda: find(pyatspi.ROLE_PUSH_BUTTON, "Read room names"), 20)
        path.queryEditableText().setTextContents(block)
        wait_for(lambda: button.getState().contains(pyatspi.STATE_FOCUSED), 5)

        xdotool(name, "key", "space")
        started = time.monotonic()
        time.sleep(0.3)
        # Keys during the read: had they been taken, Tab would have moved the
        # focus to the path and "x" replaced it.
        xdotool(name, "key", "Tab", "x")
        answers = []
        token = 1
        while time.monotonic() - started < 240:
            answers.append(ping(desk, window, token, 5.0))
            token += 1
            if rooms.childCount == ROOMS:
                break
            # Often: on many cores the read and its sort take under a second.
            time.sleep(0.05)
        took = time.monotonic() - started
        print(f"read of {ROOMS} rooms: {took:.1f} s, {len(answers)} pings, slowest answer "
              f"{max((a for a in answers if a is not None), default=0):.3f} s", flush=True)
        check(rooms.childCount == ROOMS, f"the list holds every room ({rooms.childCount})")
        check(len(answers) >= 3, "pings were sent during the read")
        check(all(a is not None and a < 1.0 for a in answers),
              f"every ping answered within a second: {[a and round(a, 3) for a in answers]}")
        check(path.queryText().getText(0, -1) == block, "keys pressed during the read ran nothing")
        check(button.getState().contains(pyatspi.STATE_FOCUSED), "the focus stayed on the button")
    finally:
        stop(processes, bus, server)
        os.remove(block)
    check.finish()


main()
