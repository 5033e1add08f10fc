"""Every thread the libraries start for a caller works as the caller's:
it enters the hand-over of the caller's per-thread state (time budget,
read failures, interrupts, the map server's request) before it works. The
places that start threads are found in the sources; one that works for no
caller says so in the comment above it."""
import os
import re

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# A thread made from a function, a pool given one, a vector of threads grown by one.
STARTS = re.compile(r"std::thread\s*\(|\bstart\(\s*\[|QtConcurrent::run|std::async\s*\(|emplace_back\(\s*\[")


def thread_starts():
    for folder in ("core", "server"):
        for root, _, names in os.walk(os.path.join(REPO, folder)):
            for name in names:
                if not name.endswith(".cpp"):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                for i, line in enumerate(lines):
                    if STARTS.search(line.split("//")[0]):
                        yield os.path.relpath(path, REPO), i, lines


def test_threads_started_for_a_caller_take_its_state():
    starts = list(thread_starts())
    # The render jobs, the prefetch reader and the hillshade rows at least.
    assert len(starts) >= 5, starts
    missing = []
    for path, i, lines in starts:
        above = " ".join(lines[max(0, i - 3):i])
        body = " ".join(lines[i:i + 4])
        if "works for no caller" not in above and "OrvWorkHandOver::Scope" not in body:
            missing.append("%s:%d" % (path, i + 1))
    assert not missing, "threads started without the caller's hand-over: %s" % missing
