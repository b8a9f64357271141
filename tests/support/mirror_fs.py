"""What the tests' FUSE file systems share: the files of a source folder,
read-only, each look and read taken from the source as it is at that moment,
nothing answered from the kernel's caches. A file system of its own overrides
a method or two to stall or fail."""
import errno
import os

import fuse

fuse.fuse_python_api = (0, 2)


class MirrorFs(fuse.Fuse):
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
        return 0

    def read(self, path, size, offset):
        with open(self._real(path), "rb") as source:
            source.seek(offset)
            return source.read(size)


def serve(server, mountpoint):
    """Runs `server` at `mountpoint` in the foreground, on one thread, until
    it is unmounted (fusermount3 -u)."""
    server.parse([mountpoint, "-f", "-s", "-o",
                  "ro,direct_io,entry_timeout=0,attr_timeout=0,negative_timeout=0"], errex=1)
    server.main()
