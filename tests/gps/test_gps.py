"""GPS connections read NMEA from a pseudo-terminal (the serial side of a
receiver) and from gpsd; the values are checked against hand computation."""
import os
import time

import pytest
from PyQt5.QtCore import QCoreApplication, QEventLoop, Qt
from PyQt5.QtWidgets import QApplication

from orvo._core import (OrvGPSConnection, OrvGPSConnectionRegistry, OrvGPSDetector, OrvGPSInformation,
                        OrvGpsdConnection, OrvNMEAConnection, OrvSatelliteInfo)


def nmea(body):
    """A sentence with its checksum."""
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


SENTENCES = [
    "GPRMC,123519.50,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
    "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
    "GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45",
    "GPGSV,2,2,08,04,09,123,30,05,66,046,42,09,12,300,20,24,80,010,50",
    "GPGGA,123520,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,",
    "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K",
    "GPGST,123520,0.006,0.023,0.020,273.6,3.0,4.0,5.0",
]


@pytest.fixture(scope="module")
def qapp():
    return QApplication.instance() or QApplication([])


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view[:1 << 16]):]


def wait_for(predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        QCoreApplication.processEvents(QEventLoop.AllEvents, 50)
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


@pytest.fixture
def pty_pair():
    master, slave = os.openpty()
    name = os.ttyname(slave)
    yield master, name
    for fd in (master, slave):
        try:
            os.close(fd)
        except OSError:
            pass


def detect(port, feed):
    """Runs a detector on port while feed() writes; the connection or None."""
    found, failed = [], []
    detector = OrvGPSDetector(port)
    detector.detected[OrvGPSConnection].connect(found.append)
    detector.detectionFailed.connect(lambda: failed.append(True))
    detector.advance()

    def step():
        feed()
        return found or failed

    wait_for(step, 15)
    return found[0] if found else None


def test_serial_receiver_through_a_pty_gives_hand_computed_values(qapp, pty_pair):
    master, name = pty_pair
    conn = detect(name, lambda: os.write(master, nmea(SENTENCES[0]).encode()))
    assert isinstance(conn, OrvNMEAConnection) and conn.status() == OrvGPSConnection.GPSDataReceived
    received = []
    conn.nmeaSentenceReceived.connect(received.append)
    # junk, a bad checksum, binary noise and a sentence cut in two writes
    os.write(master, b"\x00\xff garbage\r\n" + nmea(SENTENCES[4]).replace("*", "0*").encode())
    text = "".join(nmea(s) for s in SENTENCES)
    write_all(master, text[:100].encode())
    write_all(master, text[100:].encode())
    assert wait_for(lambda: len(received) >= len(SENTENCES))
    info = conn.currentGPSInformation()
    # GGA came after RMC: 48 deg 07.038 min S, 11 deg 31.000 min W
    assert info.latitude == pytest.approx(-(48 + 7.038 / 60))
    assert info.longitude == pytest.approx(-(11 + 31.0 / 60))
    assert info.elevation == pytest.approx(545.4) and info.quality == 1 and info.satellitesUsed == 8
    # GGA came after GSA: its hdop is the latest
    assert info.hdop == pytest.approx(0.9) and info.pdop == pytest.approx(2.5) and info.vdop == pytest.approx(2.1)
    # VTG last: 10.2 km/h at 54.7 degrees
    assert info.speed == pytest.approx(10.2) and info.direction == pytest.approx(54.7)
    assert info.status == "A" and info.fixMode == "A" and info.fixType == 3
    assert info.satPrn == [4, 5, 9, 12, 24]
    sats = {s.id: (s.elevation, s.azimuth, s.signal, s.inUse) for s in info.satellitesInView}
    assert len(sats) == 8 and info.satInfoComplete
    assert sats[12] == (7, 344, 39, True) and sats[1] == (40, 83, 46, False) and sats[24] == (80, 10, 50, True)
    assert info.hacc == pytest.approx(5.0) and info.vacc == pytest.approx(5.0)
    assert info.utcDateTime.toString(Qt.ISODate) == "1994-03-23T12:35:20Z"
    assert received[0].startswith("$GPRMC")
    # a copy: changing it leaves the connection's record alone
    info.latitude = 1.0
    assert conn.currentGPSInformation().latitude != 1.0
    conn.close()


def test_vanishing_device_and_ten_megabyte_lines(qapp, pty_pair):
    master, name = pty_pair
    conn = detect(name, lambda: os.write(master, nmea(SENTENCES[0]).encode()))
    assert conn is not None
    states = []
    conn.stateChanged.connect(states.append)
    import threading
    # the pty's buffer is small: a writer of its own, while the loop reads
    noise = b"$" + b"7" * (10 << 20) + b"\r\n" + os.urandom(1 << 16).replace(b"\n", b"") + b"\r\n"
    writer = threading.Thread(target=write_all, args=(master, noise + nmea(SENTENCES[4]).encode()))
    writer.start()
    assert wait_for(lambda: states and states[-1].latitude < 0, 30)
    writer.join()
    os.close(master)          # the receiver is unplugged
    wait_for(lambda: False, 0.5)
    assert conn.currentGPSInformation().latitude < 0
    conn.close()


def test_detection_fails_for_a_port_that_is_not_there(qapp):
    failed = []
    detector = OrvGPSDetector("/dev/does-not-exist-orvo")
    detector.detectionFailed.connect(lambda: failed.append(True))
    detector.advance()
    assert wait_for(lambda: failed, 5)
    assert OrvGPSDetector.availablePorts()[0][0] == "localhost:2947:"


def test_registry_keeps_python_connections_alive(qapp):
    registry = OrvGPSConnectionRegistry()
    assert registry.connectionList() == []
    conn = OrvNMEAConnection(None)
    ident = id(conn)
    registry.registerConnection(conn)
    del conn
    listed = registry.connectionList()
    assert len(listed) == 1 and id(listed[0]) == ident and isinstance(listed[0], OrvNMEAConnection)
    assert OrvGPSConnectionRegistry.instance() is OrvGPSConnectionRegistry.instance()
    assert listed[0] not in OrvGPSConnectionRegistry.instance().connectionList()
    registry.unregisterConnection(listed[0])
    assert registry.connectionList() == []


def test_information_records(qapp):
    info = OrvGPSInformation()
    assert [info.latitude, info.hdop, info.hacc, info.fixType, info.satellitesInView, info.satPrn,
            info.satInfoComplete] == [0.0, 0.0, 0.0, 0, [], [], False]
    assert not info.utcDateTime.isValid()
    info.fixType = 2 ** 32 + 5
    info.satInfoComplete = 2
    assert info.fixType == 5 and info.satInfoComplete is True
    old = info.satPrn
    info.satPrn = [3, 7, 19]
    assert info.satPrn == [3, 7, 19] and old == []
    with pytest.raises(TypeError):
        info.latitude = "north"
    with pytest.raises(TypeError):
        info.quality = "1"
    sats = info.satellitesInView
    sats.append(OrvSatelliteInfo())
    assert info.satellitesInView == []
    sat = OrvSatelliteInfo()
    assert (sat.id, sat.inUse, sat.elevation, sat.azimuth, sat.signal) == (0, False, 0, 0, 0)
    info.satellitesInView = [sat]
    copy = OrvGPSInformation(info)
    assert copy.fixType == 5 and len(copy.satellitesInView) == 1


class Counting(OrvNMEAConnection):
    calls = 0

    def parseData(self):
        Counting.calls += 1
        OrvNMEAConnection.parseData(self)


def test_subclass_override_runs_nmea_parsing_once(qapp):
    import socket
    from PyQt5.QtNetwork import QLocalSocket
    ours, theirs = socket.socketpair()
    device = QLocalSocket()
    assert device.setSocketDescriptor(theirs.detach())
    conn = Counting(device)
    states = []
    conn.stateChanged.connect(states.append)
    assert conn.connect()
    ours.sendall("".join(nmea(s) for s in SENTENCES).encode())
    assert wait_for(lambda: states and states[-1].satInfoComplete)
    assert 1 <= Counting.calls <= len(SENTENCES)
    assert conn.currentGPSInformation().latitude == pytest.approx(-(48 + 7.038 / 60))
    ours.close()
    with pytest.raises(TypeError):
        OrvGPSConnection(None)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def gpsfake(tmp_path):
    """gpsd fed by gpsfake with a recorded log of 40 fixes; the latitudes of the log."""
    import subprocess
    lines, lats = [], []
    for i in range(40):
        raw = 4807.038 + i * 0.5
        lats.append(48 + (raw - 4800) / 60)
        t = "12%02d%02d" % (35 + i // 60, i % 60)
        lines.append(nmea("GPRMC,%s,A,%.3f,N,01131.000,E,022.4,084.4,230394,003.1,W" % (t, raw)))
        lines.append(nmea("GPGGA,%s,%.3f,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," % (t, raw)))
    log = tmp_path / "track.nmea"
    log.write_text("".join(lines))
    port = free_port()
    proc = subprocess.Popen(["gpsfake", "-P", str(port), "-q", "-1", "-c", "0.1", str(log)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=str(tmp_path))
    yield port, lats, proc
    if proc.poll() is None:
        proc.terminate()
        proc.wait(10)


def test_gpsd_positions_match_the_gpsd_client(qapp, gpsfake):
    import threading
    import gps
    port, lats, proc = gpsfake
    theirs = []

    def client():
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                session = gps.gps(host="127.0.0.1", port=port, mode=gps.WATCH_ENABLE | gps.WATCH_JSON)
                break
            except OSError:
                time.sleep(0.1)
        else:
            return
        for report in session:
            if report["class"] == "TPV" and hasattr(report, "lat"):
                theirs.append(round(report.lat, 6))
            if len(theirs) >= 15 or time.monotonic() > deadline:
                break

    thread = threading.Thread(target=client, daemon=True)
    thread.start()
    ours = []
    conn = None
    deadline = time.monotonic() + 20
    while conn is None or conn.status() == OrvGPSConnection.NotConnected and time.monotonic() < deadline:
        if conn is None or conn.status() == OrvGPSConnection.NotConnected:
            conn = OrvGpsdConnection("127.0.0.1", port, "")
            conn.stateChanged.connect(lambda info: ours.append(round(info.latitude, 6)))
        wait_for(lambda: conn.status() != OrvGPSConnection.NotConnected, 1)
    assert wait_for(lambda: len(set(ours)) >= 10, 20)
    thread.join(20)
    expected = {round(v, 6) for v in lats}
    assert set(ours) <= expected and set(theirs) <= expected
    assert len(set(ours) & set(theirs)) >= 3
    # gpsd goes away mid-stream: the connection says so and keeps its last fix
    proc.terminate()
    proc.wait(10)
    assert wait_for(lambda: conn.status() == OrvGPSConnection.NotConnected, 10)
    assert round(conn.currentGPSInformation().latitude, 6) in expected
