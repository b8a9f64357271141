#!/usr/bin/python3
"""A file system slow to answer, for tests: the files of SOURCE, read-only,
mounted at MOUNTPOINT. The first look at a name waits LOOKUP seconds, and the
first read of a file READ seconds: a share whose host has gone quiet, or a
disk that hangs. Runs in the foreground until unmounted (fusermount3 -u).

  slow_fs.py SOURCE MOUNTPOINT LOOKUP READ
"""
import os
import sys
import time

# Run from the source tree, which keeps no bytecode.
sys.dont_write_bytecode = True
from mirror_fs import MirrorFs, serve  # noqa: E402


class SlowFs(MirrorFs):
    def __init__(self, source, lookup, read, *args, **kwargs):
        super().__init__(source, *args, **kwargs)
        self.lookup = lookup
        self.read_wait = read
        self.looked_up = set()
        self.read_from = set()

    def getattr(self, path):
        if path != "/" and path not in self.looked_up:
            self.looked_up.add(path)
            time.sleep(self.lookup)
        return super().getattr(path)

    def read(self, path, size, offset):
        if path not in self.read_from:
            self.read_from.add(path)
            time.sleep(self.read_wait)
        return super().read(path, size, offset)


def main():
    source, mountpoint, lookup, read = sys.argv[1:5]
    serve(SlowFs(os.path.abspath(source), float(lookup), float(read),
                 usage="slow_fs.py SOURCE MOUNTPOINT LOOKUP READ", dash_s_do="setsingle"),
          mountpoint)


if __name__ == "__main__":
    main()
