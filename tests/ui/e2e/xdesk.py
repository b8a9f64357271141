"""What the end-to-end tests share: an Xvfb server, a D-Bus session of its
own, and a view of the display through Xlib as a window manager or task bar
sees it."""

import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

CAPTION = "Tessaloam | rooms@example.org"


def wait_for(probe, seconds=10.0, step=0.05):
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # windows come and go under our feet
            value = None
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def start_x_server():
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-dpi", "96",
         "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    return server, ":" + number


class Desktop:
    """One X display with a window manager on it, seen through Xlib."""

    def __init__(self, name):
        self.name = name
        self.display = display.Display(name)
        self.root = self.display.screen().root
        # Qt answers a ping on the root window with StructureNotify in its mask.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)

    def atom(self, name):
        return self.display.intern_atom(name)

    def prop(self, window, name, kind=X.AnyPropertyType):
        reply = window.get_full_property(self.atom(name), kind)
        return reply.value if reply is not None else None

    def window(self, wid):
        return self.display.create_resource_object("window", wid)

    def clients(self):
        return [self.window(w) for w in self.prop(self.root, "_NET_CLIENT_LIST") or []]

    def named(self, title):
        for client in self.clients():
            name = self.prop(client, "_NET_WM_NAME") or self.prop(client, "WM_NAME")
            if name is not None and bytes(name).decode("utf-8", "replace") == title:
                return client
        return None

    def active(self):
        value = self.prop(self.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value else 0

    def states(self, window):
        return {self.display.get_atom_name(a) for a in self.prop(window, "_NET_WM_STATE") or []}

    def minimised(self, window):
        wm_state = self.prop(window, "WM_STATE")
        return bool(wm_state) and wm_state[0] == 3 or "_NET_WM_STATE_HIDDEN" in self.states(window)

    def client_corner(self, window):
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y

    def frame_corner(self, window):
        x, y = self.client_corner(window)
        extents = self.prop(window, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
        return x - extents[0], y - extents[2]

    def client_size(self, window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height


def xdotool(name, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=name), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wnck_skips_tasklist(name, wid):
    """What the task list of Xfce and MATE, built on libwnck, makes of it."""
    script = ("import gi\ngi.require_version('Wnck', '3.0')\nfrom gi.repository import Wnck\n"
              "screen = Wnck.Screen.get_default()\nscreen.force_update()\n"
              f"print([w.is_skip_tasklist() for w in screen.get_windows() if w.get_xid() == {wid}])")
    out = subprocess.run(["/usr/bin/python3", "-c", script], env=dict(os.environ, DISPLAY=name),
                         capture_output=True, text=True, timeout=30).stdout.strip()
    return out


def screenshot(name, path, width=700, height=500):
    """The top-left corner of the screen, as a PNG file."""
    script = ("import gi, sys\ngi.require_version('Gdk', '3.0')\nfrom gi.repository import Gdk\n"
              "root = Gdk.get_default_root_window()\n"
              "Gdk.pixbuf_get_from_window(root, 0, 0, int(sys.argv[2]), int(sys.argv[3]))"
              ".savev(sys.argv[1], 'png', [], [])")
    subprocess.run(["/usr/bin/python3", "-c", script, path, str(width), str(height)],
                   env=dict(os.environ, DISPLAY=name), check=False, timeout=30)


def start_session_bus(env):
    """A D-Bus session of the display's own: the services a manager starts
    through it (kwin's global shortcuts, xfwm4's settings) must see the display."""
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"], env=env, capture_output=True, text=True,
                         check=True).stdout.split()
    return out[0], int(out[1])


def start_session(work, tag):
    """An X server and a D-Bus session of its own for one driver: the server,
    its display name, the environment a program on it runs in (accessibility
    on, X rather than Wayland) and the bus's process id."""
    server, name = start_x_server()
    runtime = os.path.join(work, "runtime-" + tag)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=name, XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)
    env["DBUS_SESSION_BUS_ADDRESS"], bus = start_session_bus(env)
    return server, name, env, bus


def start_manager(desk, command, env, processes):
    """Starts a window manager, kept in `processes`, and waits until it has
    taken the display."""
    processes.append(subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
    if not wait_for(lambda: desk.prop(desk.root, "_NET_SUPPORTING_WM_CHECK"), 20):
        raise SystemExit(f"FAIL {command[0]} did not start")


def find_accessible(pyatspi, role, name):
    """marrowick's accessible object of this role and name, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Marrowick":
            return pyatspi.findDescendant(
                app, lambda n: n is not None and n.getRole() == role and n.name == name)
    return None


def ping(desk, window, token, seconds):
    """Sends the window manager's _NET_WM_PING to `window`; the seconds until
    the program answered, or None when it did not answer in time."""
    protocols, net_wm_ping = desk.atom("WM_PROTOCOLS"), desk.atom("_NET_WM_PING")
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [net_wm_ping, token, window.id, 0, 0]))
    sent = time.monotonic()
    window.send_event(message, event_mask=0)
    desk.display.flush()
    while time.monotonic() - sent < seconds:
        while desk.display.pending_events():
            reply = desk.display.next_event()
            if (reply.type == X.ClientMessage and reply.client_type == protocols
                    and reply.data[1][0] == net_wm_ping and reply.data[1][1] == token):
                return time.monotonic() - sent
        time.sleep(0.005)
    return None


def write_block(path, rooms, repeat=1):
    """A room-name block of `rooms` (number, name) pairs, written `repeat` times."""
    records = bytearray()
    for number, name in rooms:
        encoded = [0xFF ^ c for c in name.encode("latin-1")]
        records += bytes([number] + encoded + [0xFF] * (9 - len(encoded)))
    with open(path, "wb") as out:
        out.write(b"HEADER..")
        chunk = bytes(records) * max(1, (1 << 20) // len(records))
        per_chunk = len(chunk) // len(records)
        left = repeat
        while left > 0:
            take = min(left, per_chunk)
            out.write(chunk[: take * len(records)])
            left -= take
        out.write(b"\0")


class Checks:
    """Named checks: each prints ok or FAIL; finish() exits with the verdict."""

    def __init__(self, title):
        self.title, self.failures = title, []

    def __call__(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what, flush=True)
        if not condition:
            self.failures.append(what)

    def finish(self):
        print(f"{self.title}: all checks passed" if not self.failures
              else f"{self.title}: {len(self.failures)} check(s) failed")
        sys.exit(1 if self.failures else 0)


def stop(processes, bus, server=None):
    """Ends what a run started, the latest first; the X server by SIGTERM, so
    that it removes its socket and lock."""
    for process in reversed(processes):
        if process.poll() is None:
            process.kill()
            process.wait()
    os.kill(bus, 15)
    if server is not None:
        server.terminate()
        server.wait()
