#!/usr/bin/python3
"""A file system slow to answer, for tests: the files of SOURCE, read-only,
mounted at MOUNTPOINT. The first look at a name waits LOOKUP seconds, and the
first read of a file READ seconds: a share whose host has gone quiet, or a
disk that hangs. Runs in the foreground until unmounted (fusermount3 -u).

  slow_fs.py SOURCE MOUNTPOINT LOOKUP READ
"""
import errno
import os
import stat
import sys
import time

import fuse

fuse.fuse_python_api = (0, 2)


class SlowFs(fuse.Fuse):
    def __init__(self, source, lookup, read, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.source = source
        self.lookup = lookup
        self.read_wait = read
        self.looked_up = set()
        self.read_from = set()

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path):
        if path != "/" and path not in self.looked_up:
            self.looked_up.add(path)
            time.sleep(self.lookup)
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
        return 0

    def read(self, path, size, offset):
        if path not in self.read_from:
            self.read_from.add(path)
            time.sleep(self.read_wait)
        with open(self._real(path), "rb") as source:
            source.seek(offset)
            return source.read(size)


def main():
    source, mountpoint, lookup, read = sys.argv[1:5]
    server = SlowFs(os.path.abspath(source), float(lookup), float(read),
                    usage="slow_fs.py SOURCE MOUNTPOINT LOOKUP READ", dash_s_do="setsingle")
    # Foreground, one thread; nothing answered from the kernel's caches:
    # every lookup and read reaches the methods above.
    server.parse([mountpoint, "-f", "-s", "-o",
                  "ro,direct_io,entry_timeout=0,attr_timeout=0,negative_timeout=0"], errex=1)
    server.main()


if __name__ == "__main__":
    main()
