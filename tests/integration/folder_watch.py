"""Waits for a file to show in a folder through Linux inotify. The waiting
thread sleeps in poll() on the notification descriptor, so a wait of seconds
costs no processor time beside a parallel test run, and it wakes within
microseconds of the file's creation: a test can act while a writer is still
inside its write. Wine keeps a Windows program's folders as ordinary Linux
folders inside the prefix, so this sees the program's files too.

    with FolderWatch(folder) as watch:
        name = watch.wait_for(lambda name: name.endswith(".tmp"), timeout=10)
"""
import ctypes
import ctypes.util
import os
import select
import struct
import time
from pathlib import Path

IN_MOVED_TO = 0x00000080
IN_CREATE = 0x00000100
IN_Q_OVERFLOW = 0x00004000
IN_NONBLOCK = os.O_NONBLOCK
IN_CLOEXEC = os.O_CLOEXEC
# struct inotify_event: wd, mask, cookie, len, then len bytes of the
# NUL-padded name.
EVENT_HEAD = struct.Struct("iIII")
READ_SIZE = 64 * 1024

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_libc.inotify_init1.argtypes = [ctypes.c_int]
_libc.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]


def _raise_errno(what):
    number = ctypes.get_errno()
    raise OSError(number, f"{what}: {os.strerror(number)}")


class FolderWatch:
    """A watch on one folder (not its sub-folders) for names created in it or
    moved into it. Callable from one thread at a time; close it (or use it as a
    context manager) to give back the descriptor."""

    def __init__(self, folder):
        self.folder = Path(folder)
        fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if fd < 0:
            _raise_errno("inotify_init1")
        self._fd = fd
        if _libc.inotify_add_watch(fd, os.fsencode(self.folder), IN_CREATE | IN_MOVED_TO) < 0:
            os.close(fd)
            _raise_errno(f"inotify_add_watch on {self.folder}")
        self._poll = select.poll()
        self._poll.register(fd, select.POLLIN)

    def close(self):
        if self._fd >= 0:
            os.close(self._fd)
            self._fd = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_for(self, wanted, timeout):
        """The first name for which wanted(name) is true, among those in the
        folder now or created or moved into it within timeout seconds; None
        when none came. The folder is listed once, after the watch was armed,
        so a file that showed before is found and one that shows after is told."""
        found = self._first_listed(wanted)
        deadline = time.monotonic() + timeout
        while found is None:
            left = deadline - time.monotonic()
            if left <= 0 or not self._poll.poll(left * 1000):
                return None
            found = self._first_told(wanted)
        return found

    def _first_listed(self, wanted):
        return next((name for name in sorted(os.listdir(self.folder)) if wanted(name)), None)

    def _first_told(self, wanted):
        try:
            data = os.read(self._fd, READ_SIZE)
        except BlockingIOError:
            return None
        offset = 0
        while offset < len(data):
            _, mask, _, length = EVENT_HEAD.unpack_from(data, offset)
            offset += EVENT_HEAD.size
            name = os.fsdecode(data[offset:offset + length].rstrip(b"\0"))
            offset += length
            if mask & IN_Q_OVERFLOW:
                # The kernel dropped events: only a new listing can say what came.
                listed = self._first_listed(wanted)
                if listed is not None:
                    return listed
            elif wanted(name):
                return name
        return None
