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

import fuse

fuse.fuse_python_api = (0, 2)

BAD_FROM = re.compile(r"eio-([0-9]+)-")


class FaultFs(fuse.Fuse):
    def __init__(self, source, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.source = source

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path):
        try:
            return os.lstat(self._real(path))
        except OSError as error:
            return -error.errno

    def readdir(self, path, offset):
        for name in [".", ".."] + os.listdir(self._real(path)):
            yield fuse.Direntry(name)

    def open(self, path, flags):
        if flags & os.O_ACCMODE != os.O_RDONLY:
            return -errno.EROFS
        if not os.path.exists(self._real(path)):
            return -errno.ENOENT
        if os.path.basename(path).startswith("eacces-"):
            return -errno.EACCES
        return 0

    def read(self, path, size, offset):
        bad = BAD_FROM.match(os.path.basename(path))
        if bad and offset + size > int(bad.group(1)):
            return -errno.EIO
        with open(self._real(path), "rb") as source:
            source.seek(offset)
            return source.read(size)


def main():
    source, mountpoint = sys.argv[1:3]
    server = FaultFs(os.path.abspath(source), usage="fault_fs.py SOURCE MOUNTPOINT",
                     dash_s_do="setsingle")
    # Foreground, one thread; nothing answered from the kernel's caches: every
    # size and read reaches the methods above, so a change to SOURCE shows at
    # once.
    server.parse([mountpoint, "-f", "-s", "-o",
                  "ro,direct_io,entry_timeout=0,attr_timeout=0,negative_timeout=0"], errex=1)
    server.main()


if __name__ == "__main__":
    main()
