"""A close while a read hangs in the file system, under openbox: marrowick reads
a file from a FUSE file system (tests/support/slow_fs.py) whose server has
stopped answering (SIGSTOP: a mount whose server hangs, as an NFS or SMB
client waits for a host that is gone), and 2 s into the read the window is
closed, once through the window manager's close (what the close button does)
and once by Alt+F4. Each time the window must be gone within 1 s of the close
and the program must have ended within 2 s, with status 0: a close never
waits for the file system. A request the server has already taken is another
matter: the kernel lets no process go until it is answered, so the stall is
made before the server sees the read.
Exits 77 (skipped), saying why, where no FUSE file system can be mounted.

Usage: hung_close.py MARROWICK_BINARY WORK_DIR"""

import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from xdesk import (CAPTION, Checks, Desktop, start_manager, start_session, stop, wait_for,
                   write_block)

BINARY, WORK = sys.argv[1], sys.argv[2]
SLOW_FS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support",
                       "slow_fs.py")
STALL_S = 30
check = Checks("hung close")


def why_no_fuse():
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "no /dev/fuse to open"
    if subprocess.run(["/usr/bin/python3", "-c", "import fuse"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        return "no python3-fuse"
    if shutil.which("fusermount3") is None:
        return "no fusermount3 (Debian's fuse3)"
    return None


def main():
    why = why_no_fuse()
    if why:
        print(f"hung close: skipped: no FUSE file system can be mounted here: {why}")
        sys.exit(77)
    source, mount = os.path.join(WORK, "source"), os.path.join(WORK, "hung")
    os.makedirs(source)
    os.makedirs(mount)
    ways = {"the window manager's close": ["wmctrl", "-c", CAPTION],
            "Alt+F4": ["xdotool", "key", "alt+F4"]}
    for n in range(len(ways)):
        write_block(os.path.join(source, f"rooms{n}.srb"), [(12, "Hall"), (3, "Attic")])
    fs = subprocess.Popen(["/usr/bin/python3", SLOW_FS, source, mount, "0", "0"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(lambda: os.path.ismount(mount), 10):
        fs.kill()
        raise SystemExit("FAIL the slow file system did not mount")
    # Answered once, so that the mount is known good; from now on nothing.
    check(len(os.listdir(mount)) == len(ways), "the mount answers")
    os.kill(fs.pid, signal.SIGSTOP)
    # Woken, and unmounted, when the rows are done or after STALL_S.
    waker = threading.Timer(STALL_S, lambda: os.kill(fs.pid, signal.SIGCONT))
    waker.start()

    server, name, env, bus = start_session(WORK, "hung")
    processes = []
    try:
        desk = Desktop(name)
        start_manager(desk, ["openbox"], env, processes)
        for n, (way, command) in enumerate(ways.items()):
            # Named on the command line: read as soon as the window is active.
            program = subprocess.Popen([BINARY, os.path.join(mount, f"rooms{n}.srb")], cwd=WORK,
                                       env=env)
            processes.append(program)
            started = time.monotonic()
            window = wait_for(lambda: desk.named(CAPTION), 20)
            check(window is not None, f"{way}: the window opened")
            if window is None:
                continue
            wait_for(lambda: desk.active() == window.id, 5)
            time.sleep(max(0.0, started + 2 - time.monotonic()))
            check(program.poll() is None, f"{way}: the program is still reading 2 s into it")
            closed = time.monotonic()
            subprocess.run(command, env=env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            gone = wait_for(lambda: desk.named(CAPTION) is None, 5, 0.01)
            gone_s = time.monotonic() - closed
            try:
                status = program.wait(timeout=max(0.1, closed + 5 - time.monotonic()))
            except subprocess.TimeoutExpired:
                status = None
            ended_s = time.monotonic() - closed
            print(f"{way}: the window gone {gone_s:.3f} s after the close, the program ended "
                  f"after {ended_s:.3f} s with status {status}", flush=True)
            check(gone and gone_s < 1.0, f"{way}: the window is gone within 1 s of the close")
            check(status is not None and ended_s < 2.0,
                  f"{way}: the program ended within 2 s of the close")
            check(status == 0, f"{way}: its exit status is 0 ({status})")
            check(time.monotonic() - started < STALL_S,
                  f"{way}: all that while the read still waited on the file system")
    finally:
        stop(processes, bus, server)
        waker.cancel()
        os.kill(fs.pid, signal.SIGCONT)
        subprocess.run(["fusermount3", "-u", "-z", mount], check=False,
                       stderr=subprocess.DEVNULL)
        fs.kill()
        fs.wait()
    check.finish()


main()
