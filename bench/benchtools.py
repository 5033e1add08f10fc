"""Timing shared by the benchmarks."""
import time


def best_of(fn, runs=3):
    """Runs fn a few times; returns (best time in seconds, last result). The
    best run is the one least disturbed by other work on the machine."""
    best = None
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result
