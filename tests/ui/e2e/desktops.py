"""The real marrowick window under the window managers of the desktops people
use, each in its own Xvfb server: what the manager does with the window and
what its task bar, Alt+Tab and minimise make of it. Prints a table of
managers x checks and exits non-zero when any check fails.

Usage: desktops.py MARROWICK_BINARY WORK_DIR [--shots DIR] [MANAGER...]"""

import glob
import os
import subprocess
import sys
import time

from xdesk import (CAPTION, Desktop, screenshot, start_session_bus, start_x_server, stop, wait_for,
                   wnck_skips_tasklist, xdotool)

BINARY, WORK = sys.argv[1], sys.argv[2]

MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin": ["kwin_x11", "--replace"],
}
# kwin 6 has its global shortcuts (Alt+Tab among them) served by a daemon of
# their own, which must own its bus name before kwin starts; kwin 5 has them
# built in, and there is no such daemon.
KGLOBALACCELD = sorted(glob.glob("/usr/lib/*/libexec/kglobalacceld") +
                       glob.glob("/usr/libexec/kglobalacceld"))
HELPERS = {"kwin": KGLOBALACCELD[:1]}
CHECKS = ["place", "size", "resize refused", "task bar", "wnck task list", "focused at start",
          "active after OK x6", "box at start x6", "Alt+Tab", "minimise", "restore", "close"]


def bus_has(name, env):
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        env=env, capture_output=True, text=True).stdout
    return "boolean true" in reply


def run_manager(manager, shots):
    results = {}
    server, name = start_x_server()
    runtime = os.path.join(WORK, "runtime-" + manager)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=name, XDG_RUNTIME_DIR=runtime)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
    processes = []
    try:
        desk = Desktop(name)
        for helper in HELPERS.get(manager, []):
            processes.append(subprocess.Popen([helper], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
            if not wait_for(lambda: bus_has("org.kde.kglobalaccel", env), 20):
                raise RuntimeError(f"{helper} did not start")
        wm = subprocess.Popen(MANAGERS[manager], env=env, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(WORK, manager + ".log"), "w"))
        processes.append(wm)
        if not wait_for(lambda: desk.prop(desk.root, "_NET_SUPPORTING_WM_CHECK"), 20):
            raise RuntimeError(f"{manager} did not start")
        time.sleep(1.0)  # the manager settles its own windows first

        # Another program, already focused, whose window covers the stored place.
        other = subprocess.Popen(["xmessage", "-geometry", "400x300+150+100", "another program"],
                                 env=env, stderr=subprocess.DEVNULL)
        processes.append(other)
        other_window = wait_for(lambda: desk.named("xmessage"))
        xdotool(name, "windowactivate", "--sync", str(other_window.id))
        wait_for(lambda: desk.active() == other_window.id, 5)

        program = subprocess.Popen([BINARY], cwd=WORK, env=env, stderr=subprocess.PIPE)
        processes.append(program)
        window = wait_for(lambda: desk.named(CAPTION), 20)
        if window is None:
            raise RuntimeError("the window did not appear")
        main = window.id
        results["focused at start"] = bool(wait_for(lambda: desk.active() == main, 5))
        time.sleep(0.5)

        results["place"] = desk.frame_corner(window) == (194, 118) or desk.frame_corner(window)
        results["size"] = desk.client_size(window) == (305, 289) or desk.client_size(window)
        if shots:
            screenshot(name, os.path.join(shots, f"window-{manager}.png"))

        xdotool(name, "windowsize", str(main), "500", "400")
        time.sleep(0.7)
        results["resize refused"] = desk.client_size(window) == (305, 289) or desk.client_size(window)

        results["task bar"] = ("_NET_WM_STATE_SKIP_TASKBAR" not in desk.states(window)
                               or sorted(desk.states(window)))
        results["wnck task list"] = wnck_skips_tasklist(name, main) == "[False]" or \
            wnck_skips_tasklist(name, main)

        # Space on the button at once: the default path can't be opened, so
        # the error box comes up; OK closes it and the main window is active
        # again, with the focus still on the button.
        box_title = "Marrowick"
        rounds = []
        box_place = None
        for _ in range(6):
            xdotool(name, "key", "space")
            box = wait_for(lambda: desk.named(box_title), 5)
            if box is None:
                rounds.append("no box")
                break
            if box_place is None:
                time.sleep(0.5)  # placed by the manager by now
                box_place = desk.client_corner(box)
            wait_for(lambda: desk.active() == box.id, 3)
            xdotool(name, "key", "Return")
            closed = wait_for(lambda: desk.named(box_title) is None, 5)
            back = wait_for(lambda: desk.active() == main, 3)
            rounds.append(bool(closed and back))
            time.sleep(0.3)
        results["focused at start"] = results["focused at start"] and rounds[:1] == [True]
        results["active after OK x6"] = rounds == [True] * 6 or rounds

        # Started with a FILE that isn't there (the default path, so that
        # the box says the same): the box comes up at once, and goes where
        # the one raised by Space went, over the new main window (at the
        # same place) and clear of its title bar, every time.
        places = []
        for _ in range(6):
            second = subprocess.Popen([BINARY, "C:\\DORV.srb"], cwd=WORK, env=env,
                                      stderr=subprocess.DEVNULL)
            start_box = wait_for(lambda: desk.named(box_title), 10)
            if start_box is None:
                places.append("no box")
                second.kill()
                break
            time.sleep(0.5)
            places.append(desk.client_corner(start_box))
            xdotool(name, "key", "Return")
            wait_for(lambda: desk.named(box_title) is None, 5)
            for client in desk.clients():
                if client.id != main and bytes(desk.prop(client, "_NET_WM_NAME") or b"") == \
                        CAPTION.encode():
                    subprocess.run(["wmctrl", "-i", "-c", hex(client.id)], env=env, check=False)
            try:
                second.wait(timeout=10)
            except subprocess.TimeoutExpired:
                second.kill()
                places.append("did not close")
                break
        results["box at start x6"] = places == [box_place] * 6 or f"{places} (Space: {box_place})"

        xdotool(name, "windowactivate", "--sync", str(other_window.id))
        wait_for(lambda: desk.active() == other_window.id, 5)
        xdotool(name, "key", "alt+Tab")
        results["Alt+Tab"] = bool(wait_for(lambda: desk.active() == main, 5)) or hex(desk.active())

        xdotool(name, "windowminimize", str(main))
        results["minimise"] = bool(wait_for(lambda: desk.minimised(window), 5))
        xdotool(name, "windowactivate", str(main))
        results["restore"] = bool(wait_for(lambda: not desk.minimised(window) and
                                           desk.active() == main, 5))

        subprocess.run(["wmctrl", "-i", "-c", hex(main)], env=env, check=False)
        try:
            status = program.wait(timeout=10)
            results["close"] = status == 0 or f"status {status}"
        except subprocess.TimeoutExpired:
            results["close"] = "still running"
        stderr = program.stderr.read().decode(errors="replace") if program.poll() is not None else ""
        if stderr.strip():
            print(f"{manager}: marrowick wrote to stderr:\n{stderr}", flush=True)
    except Exception as error:  # a manager that can't be driven fails its row
        results.setdefault("error", str(error))
    finally:
        stop(processes, bus, server)
    return results


def main():
    args = sys.argv[3:]
    shots = None
    if args[:1] == ["--shots"]:
        shots, args = args[1], args[2:]
    managers = args or list(MANAGERS)
    failed = False
    width = max(len(c) for c in CHECKS)
    rows = {}
    for manager in managers:
        rows[manager] = run_manager(manager, shots)
    print("check".ljust(width), *[m.ljust(9) for m in managers])
    for check in CHECKS + ["error"]:
        cells = []
        for manager in managers:
            value = rows[manager].get(check, "not run" if check != "error" else None)
            value = value.decode() if isinstance(value, bytes) else value
            if check == "error" and value is None:
                cells.append("")
                continue
            cells.append("yes" if value is True else f"NO ({value})")
            failed |= value is not True
        if check != "error" or any(cells):
            print(check.ljust(width), *[c.ljust(9) for c in cells])
    sys.exit(1 if failed else 0)


main()
