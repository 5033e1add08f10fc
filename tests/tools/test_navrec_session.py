"""navrec driven end to end against the simulated receiver: a whole
session with every transfer, and the command line."""
import pytest

from toolrun import session
from simreceiver import (CMD_DATE_TIME, CMD_ROUTES, CMD_TRACKS, CMD_WAYPOINTS, NO_ALT, PID_PRODUCT_RQST,
                         PID_RTE_HDR, PID_RTE_LINK, PID_RTE_WPT, PID_TRK_DATA, PID_TRK_HDR, PID_WPT_DATA,
                         Receiver, capability_packet, d108, d202, d210, d301, d310, date_time, packet, records,
                         xfer_complete)

CAPS = capability_packet("P000", "L001", "A010", "A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310",
                         "D301")

TRANSFERS = {
    CMD_DATE_TIME: [date_time(2026, 12, 16, 4, 5, 6)],
    CMD_WAYPOINTS: [records(2),
                    packet(PID_WPT_DATA, d108(b"HOME", 52.5, 13.25, alt=34.5, cmnt=b"my house")),
                    packet(PID_WPT_DATA, d108(b"X", -10.0, -20.0)),
                    xfer_complete(CMD_WAYPOINTS)],
    CMD_ROUTES: [records(3),
                 packet(PID_RTE_HDR, d202(b"R1")),
                 packet(PID_RTE_WPT, d108(b"A", 1, 2)),
                 packet(PID_RTE_LINK, d210(3)),
                 packet(PID_RTE_WPT, d108(b"B", 3, 4)),
                 xfer_complete(CMD_ROUTES)],
    CMD_TRACKS: [records(3),
                 packet(PID_TRK_HDR, d310(b"ACTIVE LOG")),
                 packet(PID_TRK_DATA, d301(1.5, 2.5, 0, 100.0, 1)),
                 packet(PID_TRK_DATA, d301(1.6, 2.6, 60, NO_ALT, 0)),
                 xfer_complete(CMD_TRACKS)],
}

BANNER = "[navrec version 2.5]\n[product 148, version 320: Test Receiver Software Version 3.20]\n"
TIME_TEXT = "[UTC 2026-12-16 04:05:06]\n"
LEGEND = ("# **n [route name]\n"
          "# lat long [A:alt] [S:sym] [D:display] [I:id] [C:cmnt] [W:wpt info] [L:link]\n")
WAYPOINT_TEXT = ("[waypoints, 2 records]\n" + LEGEND
                 + " 52.500000   13.250000 A:  34.500000 S:18 D:0 I:HOME C:my house\n"
                 "-10.000000  -20.000000 S:18 D:0 I:X\n"
                 "[end transfer, 2/2 records]\n")
ROUTE_TEXT = ("[routes, 3 records]\n" + LEGEND
              + "**0 R1\n"
              "  1.000000    2.000000 S:18 D:0 I:A L:3\n"
              "  3.000000    4.000000 S:18 D:0 I:B\n"
              "[end transfer, 4/3 records]\n")
TRACK_TEXT = ("[tracks, 3 records]\n"
              "# [Track: track name]\n"
              "# [yyyy-mm-dd hh:mm:ss] lat long [alt] [start]\n"
              "Track: ACTIVE LOG\n"
              "1989-12-31 00:00:00   1.500000    2.500000 100.000000 start\n"
              "1989-12-31 00:01:00   1.600000    2.600000\n"
              "[end transfer, 3/3 records]\n")


def navrec_session(navrec, *args, **receiver_kw):
    receiver_kw.setdefault("capabilities", CAPS)
    receiver_kw.setdefault("transfers", TRANSFERS)
    return session(navrec, *args, **receiver_kw)


def test_no_options_transfers_time_waypoints_routes_tracks(navrec):
    p, r = navrec_session(navrec)
    assert p.returncode == 0, p.stderr
    assert p.stderr == b""
    assert p.stdout.decode() == BANNER + TIME_TEXT + WAYPOINT_TEXT + ROUTE_TEXT + TRACK_TEXT
    assert r.commands == [CMD_DATE_TIME, CMD_WAYPOINTS, CMD_ROUTES, CMD_TRACKS]
    assert r.received[0] == bytes([PID_PRODUCT_RQST])


@pytest.mark.parametrize("args, commands, text", [
    (["-u"], [CMD_DATE_TIME], TIME_TEXT),
    (["-w"], [CMD_WAYPOINTS], WAYPOINT_TEXT),
    (["-r"], [CMD_ROUTES], ROUTE_TEXT),
    (["-t"], [CMD_TRACKS], TRACK_TEXT),
    # Fixed order whatever the order of the options; repeats run once.
    (["-t", "-w", "-w", "-u"], [CMD_DATE_TIME, CMD_WAYPOINTS, CMD_TRACKS], TIME_TEXT + WAYPOINT_TEXT + TRACK_TEXT),
    (["-rt"], [CMD_ROUTES, CMD_TRACKS], ROUTE_TEXT + TRACK_TEXT),
])
def test_selected_transfers_in_fixed_order(navrec, args, commands, text):
    p, r = navrec_session(navrec, *args)
    assert p.returncode == 0, p.stderr
    assert p.stdout.decode() == BANNER + text
    assert r.commands == commands
