"""What the workers of one gunicorn arbiter tell each other of their state,
so that a worker told to stop on a reload keeps taking connections until
the workers started after it are serving.

The roll is a table in memory shared by every process forked from the
arbiter once it exists: the arbiter makes it when it constructs its first
worker (a worker is constructed in the arbiter, then forked), and each
worker is entered there by its age (gunicorn's count of the workers it has
started, which only grows). An entry is written by the arbiter when the
worker is constructed, then only by the worker itself; any worker reads
every entry. Nothing in it needs a lock: each field is a single aligned
8-byte word, and a reader takes an entry only when its age reads the same
before and after its other fields.
"""
import ctypes
import mmap
import os

# The states of a worker, in the order it goes through them.
STARTED = 1    # constructed by the arbiter; its process may not run yet
BOOTING = 2    # its process runs (its pid is known) and prepares
SERVING = 3    # taking connections
RETIRING = 4   # told to stop while serving: still taking connections
STOPPED = 5    # told to stop, taking connections no more (or never)

# Entries, by age modulo their number: an entry is taken over by the worker
# started that many workers later.
ENTRIES = 1024
_FIELDS = 3  # age, pid, state


class WorkerRoll:

    def __init__(self):
        self._memory = mmap.mmap(-1, ENTRIES * _FIELDS * 8, mmap.MAP_SHARED)
        self._words = (ctypes.c_int64 * (ENTRIES * _FIELDS)).from_buffer(self._memory)

    def enter(self, age):
        """Enters a worker just constructed (in the arbiter)."""
        base = (age % ENTRIES) * _FIELDS
        # Its age last: a reader takes the entry once the age is the worker's.
        self._words[base + 2] = STARTED
        self._words[base + 1] = 0
        self._words[base] = age

    def set(self, age, state, pid=None):
        """The worker of age (the caller) is now in state; pid, when given,
        is its process."""
        base = (age % ENTRIES) * _FIELDS
        if self._words[base] != age:
            # Taken over: the worker is older than any other reads.
            return
        if pid is not None:
            self._words[base + 1] = pid
        self._words[base + 2] = state

    def booting_after(self, age):
        """Whether a worker started after the one of age is still on its way
        to serving: constructed, or its process alive and preparing."""
        words = self._words
        for base in range(0, ENTRIES * _FIELDS, _FIELDS):
            entry_age = words[base]
            if entry_age <= age:
                continue
            pid, state = words[base + 1], words[base + 2]
            if words[base] != entry_age:
                # Being taken over by a newer worker: that one is starting.
                return True
            if state == STARTED or (state == BOOTING and (pid <= 0 or _running(pid))):
                return True
        return False


def _running(pid):
    """Whether process pid is there (a worker that died before it could say
    so is not waited for)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


_roll = None


def roll():
    """The roll of this process's arbiter (made in the arbiter, by its first
    worker's construction; inherited by every worker forked after it)."""
    global _roll
    if _roll is None:
        _roll = WorkerRoll()
    return _roll
