"""Start-up: the time from starting marrowick to its window painted (mapped,
and its button's caption drawn), against a bare Qt window of the same size
(painted: its background drawn), each on a fresh Xvfb with no window manager,
median of 15 starts each, interleaved. With an earlier marrowick binary
beside it, that one is timed too. Targets: at most 1.40 times the bare window
(1.15 to 1.37 when this was written, on a shared 2-core machine), and at most
1.05 times the earlier binary.

Usage: startup_bench.py MARROWICK BARE_WINDOW [EARLIER_MARROWICK]"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "ui", "e2e"))
from xdesk import CAPTION, start_x_server  # noqa: E402
from Xlib import X, display  # noqa: E402

MARROWICK, BARE = sys.argv[1], sys.argv[2]
EARLIER = sys.argv[3] if len(sys.argv) > 3 else None
STARTS = 15
TARGET = 1.40
EARLIER_TARGET = 1.05


def named(disp, title):
    for child in disp.screen().root.query_tree().children:
        name = child.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode("utf-8", "replace")
        if name == title:
            return child
    return None


# Where marrowick's button is; the bare window is only background there.
BUTTON = (200, 264, 105, 21)


def painted(window, caption_drawn):
    """Whether the window's pixels where the button goes show it drawn: not
    black (the server's own background), and, where a caption is drawn, in
    two colours at least."""
    if window.get_geometry().width < 300:
        return False
    image = window.get_image(*BUTTON, X.ZPixmap, 0xFFFFFFFF)
    pixels = {image.data[i:i + 3] for i in range(0, len(image.data), 4)}
    return b"\0\0\0" not in pixels and (len(pixels) > 1 or not caption_drawn)


def time_start(program, title, caption_drawn):
    server, name = start_x_server()
    try:
        disp = display.Display(name)
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        start = time.monotonic()
        process = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
        took = None
        while time.monotonic() - start < 20:
            try:
                window = named(disp, title)
                if window is not None and window.get_attributes().map_state == X.IsViewable \
                        and painted(window, caption_drawn):
                    took = time.monotonic() - start
                    break
            except Exception:  # the window comes and goes under our feet
                pass
            time.sleep(0.002)
        process.kill()
        process.wait()
        return took
    finally:
        server.kill()
        server.wait()


def median_starts(programs):
    """Each (program, title, caption drawn) started in turn, STARTS times:
    the medians, so that the machine's mood weighs on all alike."""
    times = {program: [] for program, _, _ in programs}
    for _ in range(STARTS):
        for program, title, caption_drawn in programs:
            took = time_start(program, title, caption_drawn)
            if took is None:
                sys.exit(f"{program}: the window was not painted")
            times[program].append(took)
    return {program: statistics.median(took) for program, took in times.items()}


programs = [(MARROWICK, CAPTION, True), (BARE, "bare window", False)]
if EARLIER:
    programs.append((EARLIER, CAPTION, True))
medians = median_starts(programs)
ratio = medians[MARROWICK] / medians[BARE]
print(f"marrowick painted      {medians[MARROWICK] * 1000:7.1f} ms  (median of {STARTS})")
print(f"bare Qt window painted {medians[BARE] * 1000:7.1f} ms")
print(f"ratio                  {ratio:7.3f}  (target <= {TARGET:.2f})")
passed = ratio <= TARGET
if EARLIER:
    earlier = medians[MARROWICK] / medians[EARLIER]
    print(f"earlier marrowick      {medians[EARLIER] * 1000:7.1f} ms")
    print(f"ratio to the earlier   {earlier:7.3f}  (target <= {EARLIER_TARGET:.2f})")
    passed = passed and earlier <= EARLIER_TARGET
sys.exit(0 if passed else 1)
