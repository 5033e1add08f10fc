"""Cost of a trivial wrapped call: OrvPoint.x() against PyQt5's QPointF.x().
Prints the times and the ratio (ours / PyQt5; below 1 is faster).

    PYTHONPATH=build/python /usr/bin/python3 bench/types/bench_point_call.py [calls]
"""
import sys
import timeit

from PyQt5.QtCore import QPointF

from orvo._core import OrvPoint


def best(stmt, number, repeat=7):
    return min(timeit.repeat(stmt, number=number, repeat=repeat)) / number


def main():
    number = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
    p = OrvPoint(1.5, 2.5)
    q = QPointF(1.5, 2.5)
    ours = best(p.x, number)
    peer = best(q.x, number)
    empty = best(lambda: None, number)
    print(f"OrvPoint.x()  {ours * 1e9:7.1f} ns/call")
    print(f"QPointF.x()   {peer * 1e9:7.1f} ns/call")
    print(f"(empty Python call {empty * 1e9:.1f} ns)")
    print(f"ratio ours/PyQt5: {ours / peer:.3f}")


if __name__ == "__main__":
    main()
