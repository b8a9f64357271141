"""Orca itself over the keyboard path (orca_walk.py), as a suite row: what it
says and shows at 4 rooms, step by step, and that entering a list of 100,000
lines speaks the line within a second of the key. Orca before 48 counts a
list's items one by one before it speaks (a minute at 100,000 lines), so the
row is skipped there, as it is where there is no Orca: exit status 77, with
the reason.

Usage: orca_row.py MARROWICK_BINARY WORK_DIR"""

import os
import re
import shutil
import sys

import orca_walk
from xdesk import Checks

BINARY, WORK = sys.argv[1], sys.argv[2]
SKIP = 77
BIG = 100_000
CAPTION = "Tessaloam | rooms@example.org"


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def spoken(step):
    """The step's speech, each utterance without its quotes and final full stop."""
    return [re.sub(r"^SPEECH OUTPUT: +'(.*)'$", r"\1", line).rstrip(".")
            for _, line in step[1] if line.startswith("SPEECH")]


def shown(step):
    return [re.sub(r"^BRAILLE LINE: +'(.*)'$", r"\1", line)
            for _, line in step[1] if line.startswith("BRAILLE")]


def said(step):
    """The step's speech as one sentence, as a listener hears it."""
    return " ".join(spoken(step))


def small_walk(check):
    work = os.path.join(WORK, "small")
    os.makedirs(work)
    print(f"# {len(orca_walk.ROOMS)} rooms", flush=True)
    steps = orca_walk.walk(BINARY, work, report=orca_walk.print_step)
    block = os.path.join(work, "rooms.srb")
    check(len(steps) == len(orca_walk.SMALL_WALK), f"every step walked ({len(steps)})")

    def step(number):
        return steps[number - 1] if number <= len(steps) else ("not walked", [])

    button = re.compile(r"Read room names (push )?button")
    start = step(1)
    check(f"{CAPTION} frame" in spoken(start), f"the window is told as a frame: {spoken(start)}")
    check(any(button.fullmatch(s) for s in spoken(start)), "the button has the focus at start")
    check(spoken(start).count("4 rooms listed") == 1, "the read of FILE is announced once")

    path = spoken(step(2))
    check("Path text" in path and [s for s in path if block in s] == [f"{block} selected"],
          f"Tab into the edit box: \"Path text\", the whole path selected, once: {path}")

    entered = said(step(3))
    check(re.search(r"\bRooms\.? List with 4 items\.? Room 01: Beta\b", entered) is not None,
          f"entering the list tells its name, its count and the line: {entered!r}")
    check(any(line.endswith("Room 01: Beta") or "Room 01: Beta list item" in line
              for line in shown(step(3))), f"braille shows the line: {shown(step(3))}")
    where = said(step(4))
    check("Room 01: Beta" in where and "1 of 4" in where, f"where am I: {where!r}")
    check(spoken(step(5))[-1:] == ["Room 02: Gamma"] and spoken(step(6))[-1:] == ["Room 05: Alpha"],
          f"Down goes to the line after the one heard: {spoken(step(5))}, {spoken(step(6))}")
    check(CAPTION in spoken(step(7)), f"speak window title: {spoken(step(7))}")

    check("Copy" in spoken(step(8)) and "Copy all lines" not in spoken(step(8)),
          f"Shift+F10 opens the menu on Copy: {spoken(step(8))}")
    check(spoken(step(9)) == ["Copy all lines"], f"then Copy all lines: {spoken(step(9))}")
    check("Room 05: Alpha" in spoken(step(10)), f"Escape: back on the line: {spoken(step(10))}")
    check(any(button.fullmatch(s) for s in spoken(step(11))), "Tab to the button")
    check("4 rooms listed" in spoken(step(12)), f"reading again is announced: {spoken(step(12))}")
    again = said(step(13))
    check(re.search(r"\bRooms\.? List with 4 items\.? Room 01: Beta\b", again) is not None,
          f"with nothing selected, entering the list tells the first line: {again!r}")
    check("Copy all lines" in spoken(step(14)) and "Copy" not in spoken(step(14)),
          f"with nothing selected the menu opens on Copy all lines: {spoken(step(14))}")
    check("Copy grayed" in spoken(step(15)), f"Down tells Copy as unavailable: {spoken(step(15))}")
    box = said(step(20))
    check("alert Marrowick" in box and "Cannot open file /missing" in box,
          f"a failed read is the error box, read as an alert: {box!r}")
    check(any(button.fullmatch(s) for s in spoken(step(21))),
          f"OK: the focus back on the button: {spoken(step(21))}")


def big_walk(check):
    work = os.path.join(WORK, "big")
    os.makedirs(work)
    print(f"\n# {BIG} rooms", flush=True)
    orca_walk.printed.clear()
    steps = orca_walk.walk(BINARY, work, rooms=BIG, report=orca_walk.print_step)
    entering = steps[1] if len(steps) > 1 else ("not walked", [])
    told = [when for when, line in entering[1]
            if line.startswith("SPEECH") and "Room 00: Hall 0" in line]
    check(re.search(rf"\bRooms\.? List with {BIG} items", said(entering)) is not None,
          f"entering {BIG} lines tells the count: {said(entering)!r}")
    check(bool(told) and told[0] <= 1.0,
          f"entering {BIG} lines speaks the line within 1 s of the key: "
          f"{f'{told[0]:.2f} s' if told else 'never'}")


def main():
    version = orca_walk.orca_version()
    if version is None:
        skip("no Orca here (the Debian package orca)")
    if version < 48:
        skip(f"Orca {version}: before 48 Orca counts a list's items one by one before it speaks")
    if shutil.which("speech-dispatcher") is None:
        skip("no speech server for Orca (the Debian package speech-dispatcher)")
    print(f"Orca {version}", flush=True)
    check = Checks("orca")
    small_walk(check)
    big_walk(check)
    check.finish()


main()
