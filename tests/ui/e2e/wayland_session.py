"""marrowick in a headless GNOME Wayland session (mutter --wayland, which
starts XWayland): with no platform chosen it must come up on the X display,
at its stored place, listed by the task bar, and print no platform warning;
a platform the user chose must still win.

Usage: wayland_session.py MARROWICK_BINARY WORK_DIR"""

import glob
import os
import re
import subprocess
import sys
import time

from xdesk import CAPTION, Checks, Desktop, start_session_bus, stop, wait_for

BINARY, WORK = sys.argv[1], sys.argv[2]
check = Checks("wayland")


def main():
    runtime = os.path.join(WORK, "runtime-wayland")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="wayland")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
        env.pop(name, None)
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    log = os.path.join(WORK, "mutter.log")
    compositor = subprocess.Popen(
        ["mutter", "--wayland", "--headless", "--virtual-monitor", "1280x1024", "--sm-disable",
         "--wayland-display", "marrowick-e2e"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(log, "w"))
    processes = [compositor]
    try:
        # XWayland comes up with the compositor, which says on which display.
        def announced():
            with open(log, errors="replace") as text:
                found = re.search(r"Using public X11 display (:\d+)", text.read())
            return found and found.group(1)
        name = wait_for(announced, 30)
        auth = wait_for(lambda: glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*")), 30)
        if not name or not auth:
            raise SystemExit("FAIL mutter --wayland started no XWayland; see mutter.log")
        cookie = max(auth, key=os.path.getmtime)  # this session's, not a stale one
        env.update(WAYLAND_DISPLAY="marrowick-e2e", XAUTHORITY=cookie, DISPLAY=name)
        os.environ["XAUTHORITY"] = cookie
        desk = wait_for(lambda: Desktop(name), 10)
        if desk is None:
            raise SystemExit(f"FAIL no connection to XWayland on {name}")
        wait_for(lambda: desk.prop(desk.root, "_NET_SUPPORTING_WM_CHECK"), 20)

        program = subprocess.Popen([BINARY], cwd=WORK, env=env, stderr=subprocess.PIPE)
        processes.append(program)
        window = wait_for(lambda: desk.named(CAPTION), 20)
        check(window is not None, "the window comes up on the X display")
        if window is not None:
            time.sleep(0.5)
            corner = desk.frame_corner(window)
            check(corner == (194, 118), f"frame top-left at {corner}")
            states = desk.states(window)
            check("_NET_WM_STATE_SKIP_TASKBAR" not in states, f"listed by the task bar {states}")
        program.terminate()
        program.wait(timeout=10)
        stderr = program.stderr.read().decode(errors="replace")
        check(stderr.strip() == "", f"nothing on stderr: {stderr!r}")

        # The user's own choice wins: a native Wayland window, none on X.
        chosen = subprocess.Popen([BINARY], cwd=WORK, env=dict(env, QT_QPA_PLATFORM="wayland"),
                                  stderr=subprocess.DEVNULL)
        processes.append(chosen)
        time.sleep(3)
        check(chosen.poll() is None and desk.named(CAPTION) is None,
              "QT_QPA_PLATFORM=wayland runs natively, not on X")
    finally:
        stop(processes, bus)
    check.finish()


main()
