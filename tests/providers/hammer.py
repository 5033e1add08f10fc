"""Runs pieces of work over and over on threads of their own for a while,
for tests that use one layer from several threads (in a child
interpreter); a wrong answer is collected, not raised."""
import threading
import time


def hammer(seconds, *works):
    """Runs each work in a loop on a thread of its own for seconds; returns
    the reprs of the exceptions they raised (each ends its loop)."""
    end = time.monotonic() + seconds
    failures = []

    def loop(work):
        try:
            while time.monotonic() < end:
                work()
        except Exception as e:
            failures.append(repr(e))

    threads = [threading.Thread(target=loop, args=(work,)) for work in works]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return failures
