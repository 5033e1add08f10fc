"""NMEA parsing: an OrvNMEAConnection reading sentences from a pseudo-terminal
(the serial side of a receiver) into its information record, against pynmea2
parsing the same sentences, already in memory, in one Python loop. Prints
the ratio (ours / pynmea2; below 1 is faster): median of interleaved pairs
with its range.

    PYTHONPATH=build/python /usr/bin/python3 bench/gps/bench_nmea.py [sentences]
"""
import os
import sys
import threading
import time

import pynmea2
from PyQt5.QtCore import QCoreApplication, QEventLoop
from PyQt5.QtWidgets import QApplication

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402

from orvo._core import OrvGPSConnection, OrvGPSDetector  # noqa: E402


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


def sentences(count):
    """A mix of GGA, RMC, GSA, GSV and VTG; the last is a GGA at latitude 89."""
    kinds = [
        lambda i: "GPGGA,1235%02d,%09.4f,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," % (i % 60, 4800 + (i % 5000) / 100),
        lambda i: "GPRMC,1235%02d,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W" % (i % 60),
        lambda i: "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
        lambda i: "GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
        lambda i: "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K",
    ]
    out = [nmea(kinds[i % 5](i)) for i in range(count - 1)]
    out.append(nmea("GPGGA,123559,8900.0000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"))
    return out


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    app = QApplication.instance() or QApplication([])
    lines = sentences(count)
    data = "".join(lines).encode()
    master, slave = os.openpty()
    found = []
    detector = OrvGPSDetector(os.ttyname(slave))
    detector.detected[OrvGPSConnection].connect(found.append)
    detector.advance()
    while not found:
        os.write(master, lines[0].encode())
        QCoreApplication.processEvents(QEventLoop.AllEvents, 50)
        time.sleep(0.01)
    conn = found[0]

    def ours():
        done = threading.Event()

        def writer():
            view = memoryview(data)
            for i in range(0, len(view), 1 << 16):
                os.write(master, view[i:i + (1 << 16)])
            done.set()

        thread = threading.Thread(target=writer)
        thread.start()
        while not (done.is_set() and conn.currentGPSInformation().latitude == 89.0):
            QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        thread.join()
        # the next run must see the marker arrive again
        os.write(master, lines[0].encode())
        while conn.currentGPSInformation().latitude == 89.0:
            QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        return count

    def peer():
        n = 0
        for line in lines:
            pynmea2.parse(line)
            n += 1
        return n

    print("NMEA, %d sentences through a pty: %s" % (count, compare(ours, peer, pairs=3)))
    conn.close()


if __name__ == "__main__":
    main()
