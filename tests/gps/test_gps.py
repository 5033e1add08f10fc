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


def socket_device():
    """A socket pair: our end, and the other as a Qt device for a connection."""
    import socket
    from PyQt5.QtNetwork import QLocalSocket
    ours, theirs = socket.socketpair()
    device = QLocalSocket()
    assert device.setSocketDescriptor(theirs.detach())
    return ours, device


def test_subclass_override_runs_nmea_parsing_once(qapp):
    ours, device = socket_device()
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


def start_gpsfake(tmp_path, sentences, cycle, once=True):
    """gpsd fed by gpsfake with a log of the sentences; (port, process)."""
    import subprocess
    log = tmp_path / "track.nmea"
    log.write_text("".join(nmea(s) for s in sentences))
    port = free_port()
    proc = subprocess.Popen(["gpsfake", "-P", str(port), "-q", "-c", str(cycle)] + (["-1"] if once else []) + [str(log)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=str(tmp_path),
                            start_new_session=True)
    return port, proc


def stop(proc):
    """Stops gpsfake and the gpsd it started (its process group)."""
    import signal
    import subprocess
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(5)
    except ProcessLookupError:
        pass


@pytest.fixture
def gpsfake(tmp_path):
    """gpsd fed by gpsfake with a recorded log of 40 fixes; the latitudes of the log."""
    lines, lats = [], []
    for i in range(40):
        raw = 4807.038 + i * 0.5
        lats.append(48 + (raw - 4800) / 60)
        t = "12%02d%02d" % (35 + i // 60, i % 60)
        lines.append("GPRMC,%s,A,%.3f,N,01131.000,E,022.4,084.4,230394,003.1,W" % (t, raw))
        lines.append("GPGGA,%s,%.3f,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," % (t, raw))
    port, proc = start_gpsfake(tmp_path, lines, 0.1)
    yield port, lats, proc
    stop(proc)


def gpsd_reports(port, wanted, deadline, enough):
    """The reports of gpsd's own client, read on a thread until enough(reports):
    (thread, list)."""
    import threading
    import gps
    reports = []

    def client():
        while time.monotonic() < deadline:
            try:
                session = gps.gps(host="127.0.0.1", port=port, mode=gps.WATCH_ENABLE | gps.WATCH_JSON)
                break
            except OSError:
                time.sleep(0.1)
        else:
            return
        for report in session:
            if report["class"] in wanted:
                reports.append(report)
            if enough(reports) or time.monotonic() > deadline:
                break
        session.close()

    thread = threading.Thread(target=client, daemon=True)
    thread.start()
    return thread, reports


def gpsd_connection(port, deadline):
    """Our connection to gpsd, made again until gpsd takes it."""
    conn = None
    while conn is None or conn.status() == OrvGPSConnection.NotConnected and time.monotonic() < deadline:
        conn = OrvGpsdConnection("127.0.0.1", port, "")
        wait_for(lambda: conn.status() != OrvGPSConnection.NotConnected, 1)
    return conn


def test_gpsd_positions_match_the_gpsd_client(qapp, gpsfake):
    port, lats, proc = gpsfake
    deadline = time.monotonic() + 20
    thread, reports = gpsd_reports(port, {"TPV"}, deadline, lambda r: sum(hasattr(x, "lat") for x in r) >= 15)
    ours = []
    conn = gpsd_connection(port, deadline)
    conn.stateChanged.connect(lambda info: ours.append(round(info.latitude, 6)))
    assert wait_for(lambda: len(set(ours)) >= 10, 20)
    thread.join(20)
    theirs = [round(r.lat, 6) for r in reports if hasattr(r, "lat")]
    expected = {round(v, 6) for v in lats}
    assert set(ours) <= expected and set(theirs) <= expected
    assert len(set(ours) & set(theirs)) >= 3
    # gpsd goes away mid-stream: the connection says so and keeps its last fix
    stop(proc)
    assert wait_for(lambda: conn.status() == OrvGPSConnection.NotConnected, 10)
    assert round(conn.currentGPSInformation().latitude, 6) in expected


# One epoch of a multi-constellation receiver (NMEA 4.10: GSA with system
# ids, GSV with signal ids): GPS, GLONASS, Galileo and BeiDou.
MULTI_GNSS = [
    "GNGSA,A,3,05,12,24,,,,,,,,,,1.5,0.8,1.2,1",
    "GNGSA,A,3,70,71,,,,,,,,,,,1.5,0.8,1.2,2",
    "GNGSA,A,3,03,11,,,,,,,,,,,1.5,0.8,1.2,3",
    "GNGSA,A,3,19,,,,,,,,,,,,1.5,0.8,1.2,4",
    "GPGSV,2,1,05,05,40,083,46,12,17,308,41,24,07,344,39,29,22,228,,1",
    "GPGSV,2,2,05,31,10,010,20,1",
    "GLGSV,1,1,03,70,30,100,40,71,20,200,35,80,10,300,,1",
    "GAGSV,1,1,02,03,50,150,44,11,60,250,42,7",
    "GBGSV,1,1,02,19,70,050,45,20,15,120,30,1",
]
# The same sky from a receiver of NMEA 4.0: one GNGSA per system without
# system ids (GPS first, then GLONASS) and no signal ids.
MULTI_GNSS_40 = [
    "GNGSA,A,3,05,12,24,,,,,,,,,,1.5,0.8,1.2",
    "GNGSA,A,3,70,71,,,,,,,,,,,1.5,0.8,1.2",
    "GPGSV,2,1,05,05,40,083,46,12,17,308,41,24,07,344,39,29,22,228,",
    "GPGSV,2,2,05,31,10,010,20",
    "GLGSV,1,1,03,70,30,100,40,71,20,200,35,80,10,300,",
]


@pytest.fixture
def feed(qapp):
    """An NMEA connection on one end of a socket pair; feed(sentences) writes
    them and answers the connection's record once it has read them all."""
    ours, device = socket_device()
    conn = OrvNMEAConnection(device)
    received = []
    conn.nmeaSentenceReceived.connect(received.append)
    assert conn.connect()

    def send(sentences):
        before = len(received)
        ours.sendall("".join(nmea(s) for s in sentences).encode())
        assert wait_for(lambda: len(received) >= before + len(sentences))
        return conn.currentGPSInformation()

    yield send
    conn.close()
    ours.close()


def sky(info):
    return {s.id: (s.elevation, s.azimuth, s.signal, s.inUse) for s in info.satellitesInView}


@pytest.mark.parametrize("epoch, in_view, used", [
    (MULTI_GNSS, {5, 12, 24, 29, 31, 70, 71, 80, 303, 311, 419, 420}, [5, 12, 24, 70, 71, 303, 311, 419]),
    (MULTI_GNSS_40, {5, 12, 24, 29, 31, 70, 71, 80}, [5, 12, 24, 70, 71]),
])
def test_satellites_of_every_constellation_are_kept(feed, epoch, in_view, used):
    info = feed(epoch)
    # Galileo and BeiDou count from 1 in each system: numbered 301... and 401... as gpsd numbers them
    assert set(sky(info)) == in_view and len(info.satellitesInView) == len(in_view)
    assert info.satPrn == used and info.satInfoComplete
    assert {prn for prn, s in sky(info).items() if s[3]} == set(used)
    assert sky(info)[5] == (40, 83, 46, True) and sky(info)[29] == (22, 228, 0, False)
    assert sky(info)[71] == (20, 200, 35, True) and sky(info)[31] == (10, 10, 20, False)
    # the same epoch again gives the same record, not a doubled one
    again = feed(epoch)
    assert sky(again) == sky(info) and again.satPrn == used


def test_a_talker_restarting_its_cycle_replaces_only_its_own_satellites(feed):
    feed(MULTI_GNSS)
    info = feed(["GPGSV,2,1,05,06,40,083,46,12,17,308,41,24,07,344,39,29,22,228,,1"])
    # GPS is half way through a new cycle: its old list is gone, the others stay
    assert not info.satInfoComplete
    assert set(sky(info)) == {6, 12, 24, 29, 70, 71, 80, 303, 311, 419, 420}
    info = feed(["GPGSV,2,2,05,31,10,010,20,1", "GNGSA,A,3,06,12,,,,,,,,,,,1.5,0.8,1.2,1"])
    assert info.satInfoComplete and info.satPrn == [6, 12, 70, 71, 303, 311, 419]
    assert sky(info)[6][3] and not sky(info)[24][3] and sky(info)[70][3]
    # one satellite on two signals (L1, then L5) is listed once, with its stronger signal
    info = feed(["GPGSV,1,1,01,12,17,308,48,8"])
    assert [s.signal for s in info.satellitesInView if s.id == 12] == [48]
    # a fix lost on every system uses no satellite
    info = feed(["GNGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9,%d" % s for s in (1, 2, 3, 4)])
    assert info.satPrn == [] and not any(s.inUse for s in info.satellitesInView) and info.fixType == 1


FIX = "GNRMC,120000.00,A,4807.038,N,01131.000,E,010.0,084.4,180326,,,A,V"
FIX_GGA = "GNGGA,120000.00,4807.038,N,01131.000,E,1,12,0.8,545.4,M,46.9,M,,"
# A receiver that lost its fix and reports a guess with it: status V, quality 0, mode N.
VOID = ["GNRMC,120005.00,V,4837.038,N,01201.000,E,055.0,270.0,180326,,,N,V",
        "GNGGA,120005.00,4837.038,N,01201.000,E,0,03,25.0,999.0,M,46.9,M,,",
        "GNVTG,270.0,T,,M,055.0,N,101.9,K,N"]
REGAINED = ["GNRMC,120009.00,A,4808.000,N,01132.000,E,005.0,045.0,180326,,,A,V",
            "GNGGA,120009.00,4808.000,N,01132.000,E,1,12,0.8,550.0,M,46.9,M,,"]


def test_sentences_without_a_fix_do_not_move_the_position(feed):
    info = feed([FIX, FIX_GGA])
    fixed = (info.latitude, info.longitude, info.elevation, info.speed, info.direction)
    assert fixed == pytest.approx((48 + 7.038 / 60, 11 + 31 / 60, 545.4, 18.52, 84.4))
    info = feed(VOID)
    assert (info.latitude, info.longitude, info.elevation, info.speed, info.direction) == fixed
    assert info.status == "V" and info.quality == 0 and info.satellitesUsed == 3
    assert info.utcDateTime.toString(Qt.ISODate) == "2026-03-18T12:00:05Z"
    info = feed(REGAINED)
    assert (info.latitude, info.longitude, info.elevation) == pytest.approx((48 + 8 / 60, 11 + 32 / 60, 550.0))
    assert info.status == "A" and info.quality == 1 and info.speed == pytest.approx(9.26)


def multi_gnss_log(epochs, void):
    """A receiver of four constellations that loses its fix in the void epochs
    (empty fields, as receivers write them) and regains it."""
    lines = []
    for i in range(epochs):
        t = "1200%02d.00" % i
        if i in void:
            lines += ["GNRMC,%s,V,,,,,,,180326,,,N,V" % t, "GNGGA,%s,,,,,0,00,99.99,,,,,," % t]
            lines += ["GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,%d" % s for s in (1, 2, 3, 4)]
        else:
            lat = "%.3f" % (4807.038 + i * 0.5)
            lines += ["GNRMC,%s,A,%s,N,01131.000,E,0.5,90.0,180326,,,A,V" % (t, lat),
                      "GNGGA,%s,%s,N,01131.000,E,1,08,0.8,100.0,M,47.0,M,," % (t, lat)]
            lines += MULTI_GNSS[:4]
        lines += MULTI_GNSS[4:]
    return lines


def last_epoch_seen(reports):
    """gpsd has reported the sky after the position of the log's last epoch."""
    last = [i for i, r in enumerate(reports) if r["class"] == "TPV" and r.get("time", "").endswith(":15.000Z")]
    return bool(last) and any(len(r.get("satellites", [])) == 12 for r in reports[last[0]:] if r["class"] == "SKY")


def test_multi_constellation_receiver_through_gpsd_matches_the_gpsd_client(qapp, tmp_path):
    void = range(6, 10)
    port, proc = start_gpsfake(tmp_path, multi_gnss_log(16, void), 0.02)
    try:
        deadline = time.monotonic() + 30
        thread, reports = gpsd_reports(port, {"TPV", "SKY"}, deadline, last_epoch_seen)
        epochs = {}
        conn = gpsd_connection(port, deadline)
        # the last record of an epoch (by its time) holds all its sentences
        conn.stateChanged.connect(lambda info: epochs.__setitem__(info.utcDateTime.time().second(), info))
        assert wait_for(lambda: 15 in epochs and epochs[15].satInfoComplete, 25)
        thread.join(25)
    finally:
        stop(proc)
    # gpsd may report an epoch more than once (a fix, then no fix when the next
    # epoch's void sentence comes): an epoch with a fix is one it reported so
    tpv = {}
    for r in reports:
        if r["class"] == "TPV" and hasattr(r, "time"):
            second = int(r.time[17:19])
            if second not in tpv or r.mode > tpv[second].mode:
                tpv[second] = r
    both = sorted(set(tpv) & set(epochs))
    assert len(both) >= 8 and any(s in void for s in both) and any(s > max(void) for s in both)
    last_fix = None
    for second in both:
        ours, theirs = epochs[second], tpv[second]
        if theirs.mode >= 2:
            assert (round(ours.latitude, 6), round(ours.longitude, 6)) == (round(theirs.lat, 6), round(theirs.lon, 6))
            assert ours.status == "A" and ours.quality == 1
            last_fix = (ours.latitude, ours.longitude)
        else:
            # no fix: gpsd gives no position, ours stays at the last fix
            assert second in void and ours.status == "V" and ours.quality == 0 and ours.satPrn == []
            assert last_fix is None or (ours.latitude, ours.longitude) == last_fix
    theirs = [r for r in reports if r["class"] == "SKY" and len(r.get("satellites", [])) == 12][-1]
    ours = epochs[15]
    assert {s.PRN for s in theirs.satellites} == {s.id for s in ours.satellitesInView}
    # gpsd 3.22 marks no Galileo or BeiDou satellite used from a GSA's system id: compared by hand
    assert {s.PRN for s in theirs.satellites if s.used} == {s.id for s in ours.satellitesInView if s.inUse and s.id < 300}
    assert {s.id for s in ours.satellitesInView if s.inUse and s.id >= 300} == {303, 311, 419}
    signals = {s.PRN: s.ss for s in theirs.satellites}
    assert all(signals[s.id] == s.signal for s in ours.satellitesInView)


DESTROY_MID_STREAM = r"""
import sys, time
from PyQt5.QtCore import QCoreApplication, QEventLoop
from PyQt5.QtWidgets import QApplication
from orvo._core import OrvGpsdConnection, OrvGPSConnection
app = QApplication([])
port, rounds = int(sys.argv[1]), int(sys.argv[2])
receiving = (OrvGPSConnection.DataReceived, OrvGPSConnection.GPSDataReceived)
destroyed, deadline = 0, time.monotonic() + 60
while destroyed < rounds and time.monotonic() < deadline:
    conn = OrvGpsdConnection("127.0.0.1", port, "")
    end = time.monotonic() + 2
    while conn.status() not in receiving and time.monotonic() < end:
        QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
    # connected, with data read (gpsd may not listen yet: then again)
    destroyed += conn.status() in receiving
    del conn
assert destroyed == rounds, destroyed
print("done", flush=True)
"""


def test_gpsd_connection_destroyed_mid_stream(qapp, tmp_path):
    import subprocess
    import sys
    port, proc = start_gpsfake(tmp_path, multi_gnss_log(4, ()), 0.005, once=False)
    try:
        env = dict(os.environ, MALLOC_PERTURB_="165", QT_QPA_PLATFORM="offscreen")
        child = subprocess.run([sys.executable, "-c", DESTROY_MID_STREAM, str(port), "100"], env=env,
                               capture_output=True, text=True, timeout=120)
    finally:
        stop(proc)
    assert child.returncode == 0 and "done" in child.stdout, child.stderr[-2000:]


@pytest.mark.parametrize("host, device", [(None, ""), ("127.0.0.1", None)])
def test_gpsd_connection_strings_must_be_given(qapp, host, device):
    from orvo._core import OrvGpsdConnection
    with pytest.raises(TypeError):
        OrvGpsdConnection(host, 2947, device)
