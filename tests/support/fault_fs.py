#!/usr/bin/python3
"""A file system whose files fail as a test asks, for tests: the files of
SOURCE, read-only, mounted at MOUNTPOINT, each read and size taken from
SOURCE as it is at that moment (a file there that grows grows here too). A
file's name asks for its fault:

  eacces-NAME    opening it fails with EACCES, as for a file this user may
                 not read;
  eio-N-NAME     every read that reaches byte N or past it fails with EIO,
                 as on a disk with a bad spot there (N = 0: every read).

Runs in the foreground until unmounted (fusermount3 -u).

  fault_fs.py SOURCE MOUNTPOINT
"""
import errno
import os
import re
import sys

# Run from the source tree, which keeps no bytecode.
sys.dont_write_bytecode = True
from mirror_fs import MirrorFs, serve  # noqa: E402

BAD_FROM = re.compile(r"eio-([0-9]+)-")


class FaultFs(MirrorFs):
    def open(self, path, flags):
        if os.path.basename(path).startswith("eacces-") and os.path.exists(self._real(path)):
            return -errno.EACCES
        return super().open(path, flags)

    def read(self, path, size, offset):
        bad = BAD_FROM.match(os.path.basename(path))
        if bad and offset + size > int(bad.group(1)):
            return -errno.EIO
        return super().read(path, size, offset)


def main():
    source, mountpoint = sys.argv[1:3]
    serve(FaultFs(os.path.abspath(source), usage="fault_fs.py SOURCE MOUNTPOINT",
                  dash_s_do="setsingle"), mountpoint)


if __name__ == "__main__":
    main()
