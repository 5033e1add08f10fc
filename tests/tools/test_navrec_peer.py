"""The simulated receiver checked against an independent host: gpsbabel's
Garmin serial support reads the same simulated receiver, so a fixture that
spoke the protocol wrongly could not make navrec pass.  Both hosts must
agree with each other and with what the fixture was given."""
import re
import shutil
import xml.etree.ElementTree as ET

import pytest

from simreceiver import (CMD_ROUTES, CMD_TRACKS, CMD_WAYPOINTS, NO_ALT, PID_RTE_HDR, PID_RTE_LINK, PID_RTE_WPT,
                         PID_TRK_DATA, PID_TRK_HDR, PID_WPT_DATA, Receiver, capability_packet, d100, d101, d102,
                         d103, d104, d105, d106, d107, d108, d109, d202, d210, d300, d301, d310, packet, records,
                         xfer_complete)
from toolrun import run

pytestmark = pytest.mark.skipif(shutil.which("gpsbabel") is None, reason="gpsbabel is not installed")

GPX = "{http://www.topografix.com/GPX/1/0}"
FLAGS = {CMD_WAYPOINTS: "-w", CMD_ROUTES: "-r", CMD_TRACKS: "-t"}
# What every receiver announces before its transfer protocols.
LINK = ("P000", "L001", "A010")


def peer_read(caps, command, items):
    """gpsbabel's reading of the receiver, as GPX."""
    with Receiver(capabilities=capability_packet(*LINK, *caps), transfers={command: items}) as r:
        p = run(["gpsbabel", FLAGS[command], "-i", "garmin", "-f", r.path, "-o", "gpx", "-F", "-"], timeout=60)
    assert p.returncode == 0, p.stderr
    assert r.errors == []
    assert r.commands == [command]
    return ET.fromstring(p.stdout)


def navrec_read(navrec, caps, command, items):
    with Receiver(capabilities=capability_packet(*LINK, *caps), transfers={command: items}) as r:
        p = run([navrec, "-p", r.path, FLAGS[command]])
    assert p.returncode == 0, p.stderr
    assert r.errors == []
    return p.stdout.decode().splitlines()


def points(element, tag):
    return [(float(e.get("lat")), float(e.get("lon")), e.findtext(GPX + "name"), e)
            for e in element.iter(GPX + tag)]


LINE = re.compile(r"^(?:(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) )?\s*(-?\d+\.\d{6})\s+(-?\d+\.\d{6})(.*)$")


def navrec_points(lines):
    out = []
    for line in lines:
        m = LINE.match(line)
        if m:
            ident = re.search(r" I:(\S*)", m.group(4))
            out.append((m.group(1), float(m.group(2)), float(m.group(3)), ident.group(1) if ident else None,
                        m.group(4)))
    return out


SOURCE = [(b"ALPHA", 52.5, 13.25, b"first one"), (b"BRAVO", -33.875, -151.0625, b"second")]


def waypoint(wpt_type, ident, lat, lon, cmnt):
    return {
        100: lambda: d100(ident, lat, lon, cmnt),
        101: lambda: d101(ident, lat, lon, cmnt, 5),
        102: lambda: d102(ident, lat, lon, cmnt, 8197),
        103: lambda: d103(ident, lat, lon, cmnt, 5, 1),
        104: lambda: d104(ident, lat, lon, cmnt, 8197, 2),
        105: lambda: d105(ident, lat, lon, 18),
        106: lambda: d106(ident, lat, lon, 18),
        107: lambda: d107(ident, lat, lon, cmnt, 5, 1),
        108: lambda: d108(ident, lat, lon, alt=120.5, cmnt=cmnt),
        109: lambda: d109(ident, lat, lon, alt=-3.25, cmnt=cmnt),
    }[wpt_type]()


@pytest.mark.parametrize("wpt_type", [100, 101, 102, 103, 104, 105, 106, 107, 108, 109])
def test_waypoints_agree_with_the_peer(navrec, wpt_type):
    caps = ("A100", "D%d" % wpt_type)
    items = [records(len(SOURCE))] + [packet(PID_WPT_DATA, waypoint(wpt_type, *s)) for s in SOURCE]
    items.append(xfer_complete(CMD_WAYPOINTS))

    peer = points(peer_read(caps, CMD_WAYPOINTS, items), "wpt")
    assert len(peer) == len(SOURCE)
    for (lat, lon, name, elem), (ident, slat, slon, cmnt) in zip(peer, SOURCE):
        assert lat == pytest.approx(slat, abs=1e-7) and lon == pytest.approx(slon, abs=1e-7)
        if wpt_type not in (105, 106):  # the peer keeps no name for these two
            assert name == ident.decode()
            assert elem.findtext(GPX + "cmt") == cmnt.decode()
        if wpt_type in (108, 109):
            assert float(elem.findtext(GPX + "ele")) == (120.5 if wpt_type == 108 else -3.25)

    ours = navrec_points(navrec_read(navrec, caps, CMD_WAYPOINTS, items))
    assert len(ours) == len(peer)
    for (_, lat, lon, ident, rest), (plat, plon, pname, elem) in zip(ours, peer):
        assert lat == pytest.approx(plat, abs=1e-6) and lon == pytest.approx(plon, abs=1e-6)
        if pname is not None:
            assert ident == pname
        if elem.findtext(GPX + "ele") is not None:
            assert " A:%11f" % float(elem.findtext(GPX + "ele")) in rest


def test_routes_agree_with_the_peer(navrec):
    caps = ("A201", "D202", "D108", "D210")
    items = [records(4), packet(PID_RTE_HDR, d202(b"TO THE LAKE")),
             packet(PID_RTE_WPT, d108(b"START", 47.25, 8.5)), packet(PID_RTE_LINK, d210(3)),
             packet(PID_RTE_WPT, d108(b"LAKE", 47.125, 8.625)), xfer_complete(CMD_ROUTES)]
    gpx = peer_read(caps, CMD_ROUTES, items)
    routes = list(gpx.iter(GPX + "rte"))
    assert [r.findtext(GPX + "name") for r in routes] == ["TO THE LAKE"]
    peer = points(routes[0], "rtept")
    assert [(round(a, 6), round(b, 6), n) for a, b, n, _ in peer] == [(47.25, 8.5, "START"), (47.125, 8.625, "LAKE")]

    lines = navrec_read(navrec, caps, CMD_ROUTES, items)
    assert "**0 TO THE LAKE" in lines
    ours = navrec_points(lines)
    assert [(lat, lon, ident) for _, lat, lon, ident, _ in ours] == [(47.25, 8.5, "START"), (47.125, 8.625, "LAKE")]


@pytest.mark.parametrize("caps, items", [
    (("A301", "D310", "D301"), [records(3), packet(PID_TRK_HDR, d310(b"MORNING")),
                                packet(PID_TRK_DATA, d301(46.5, 7.25, 1000000, 1520.5, 1)),
                                packet(PID_TRK_DATA, d301(46.515625, 7.2578125, 1000061, 1521.25, 0)),
                                xfer_complete(CMD_TRACKS)]),
    (("A300", "D300"), [records(2), packet(PID_TRK_DATA, d300(-46.5, -7.25, 999999999, 1)),
                        packet(PID_TRK_DATA, d300(-46.515625, -7.2578125, 1000000000, 0)),
                        xfer_complete(CMD_TRACKS)]),
])
def test_tracks_agree_with_the_peer(navrec, caps, items):
    gpx = peer_read(caps, CMD_TRACKS, items)
    peer = points(gpx, "trkpt")
    assert len(peer) == 2
    lines = navrec_read(navrec, caps, CMD_TRACKS, items)
    ours = navrec_points(lines)
    assert len(ours) == 2
    for (when, lat, lon, _, rest), (plat, plon, _, elem) in zip(ours, peer):
        assert lat == pytest.approx(plat, abs=2e-6) and lon == pytest.approx(plon, abs=2e-6)
        assert elem.findtext(GPX + "time") == when.replace(" ", "T") + "Z"
        if caps[1] == "D310":
            assert rest.split()[0] == "%f" % float(elem.findtext(GPX + "ele"))
    if caps[1] == "D310":
        assert [t.findtext(GPX + "name") for t in gpx.iter(GPX + "trk")] == ["MORNING"]
        assert "Track: MORNING" in lines
