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


def render_sequential(ms):
    """Our sequential render job's image of the map settings ms (no errors allowed)."""
    from orvo._core import OrvMapRendererSequentialJob
    job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors(), [e.message for e in job.errors()]
    return job.renderedImage()


def mapnik_render(m):
    """Mapnik's image of the map m, at the map's size."""
    import mapnik
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image


def interleaved_ratio(ours, peer, pairs=5):
    """Runs ours and peer in turns (the first of each pair alternating), pairs
    times; returns (median of ours/peer per pair, lowest, highest, the times of
    ours, the times of peer). Each function may do untimed preparation
    before it returns the timed part as a callable."""
    import statistics
    ratios, ours_times, peer_times = [], [], []
    for i in range(pairs):
        times = {}
        for name, fn in ((("ours", ours), ("peer", peer)) if i % 2 == 0 else (("peer", peer), ("ours", ours))):
            work = fn()
            start = time.perf_counter()
            work()
            times[name] = time.perf_counter() - start
        ours_times.append(times["ours"])
        peer_times.append(times["peer"])
        ratios.append(times["ours"] / times["peer"])
    return statistics.median(ratios), min(ratios), max(ratios), ours_times, peer_times
