"""navrec's record printing: every record data type the receiver may use,
driven end to end through the simulated receiver."""
import struct

import pytest

from simreceiver import (CMD_DATE_TIME, CMD_ROUTES, CMD_TRACKS, CMD_WAYPOINTS, NO_ALT, PID_RECORDS, PID_RTE_HDR,
                         PID_RTE_LINK, PID_RTE_WPT, PID_TRK_DATA, PID_TRK_HDR, PID_WPT_DATA, capability_packet, d100,
                         d101, d102, d103, d104, d105, d106, d107, d108, d109, d200, d201, d202, d210, d300, d301,
                         d310, date_time, packet, records, xfer_complete)
from toolrun import fast_session, session

BANNER = "[navrec version 2.5]\n[product 148, version 320: Test Receiver Software Version 3.20]\n"
LEGEND = ("# **n [route name]\n"
          "# lat long [A:alt] [S:sym] [D:display] [I:id] [C:cmnt] [W:wpt info] [L:link]\n")
TRACK_LEGEND = "# [Track: track name]\n# [yyyy-mm-dd hh:mm:ss] lat long [alt] [start]\n"
POS = " 52.500000   13.250000"
COMMENT40 = "C:comment" + " " * 33

FLAGS = {CMD_DATE_TIME: "-u", CMD_WAYPOINTS: "-w", CMD_ROUTES: "-r", CMD_TRACKS: "-t"}


def transfer(navrec, caps, command, items, prefix=()):
    """Runs one transfer; gives the text after the banner, and stderr."""
    p, r = session(navrec, FLAGS[command], capabilities=capability_packet(*caps) if caps is not None else None,
                   transfers={command: items}, prefix=prefix)
    assert p.returncode == 0, p.stderr
    out = p.stdout.decode()
    assert out.startswith(BANNER)
    return out[len(BANNER):], p.stderr.decode()


def waypoint_lines(navrec, wpt_type, *payloads):
    body = [packet(PID_WPT_DATA, pl) for pl in payloads]
    out, err = transfer(navrec, ["A100", "D%d" % wpt_type], CMD_WAYPOINTS,
                        [records(len(body))] + body + [xfer_complete(CMD_WAYPOINTS)])
    head = "[waypoints, %d records]\n" % len(body) + LEGEND
    tail = "[end transfer, %d/%d records]\n" % (len(body), len(body))
    assert out.startswith(head) and out.endswith(tail), out
    return out[len(head):-len(tail)].splitlines(), err


@pytest.mark.parametrize("wpt_type, payload, line", [
    (100, d100(b"WPT1", 52.5, 13.25, b"comment"), POS + " I:WPT1   " + COMMENT40),
    (100, d100(b"WPT1", 52.5, 13.25, b"\0" * 40), POS + " I:WPT1   C:"),
    (101, d101(b"WPT1", 52.5, 13.25, b"comment", 5), POS + " S:5 I:WPT1   " + COMMENT40),
    (102, d102(b"WPT1", 52.5, 13.25, b"comment", 8197), POS + " S:8197 I:WPT1   " + COMMENT40),
    (103, d103(b"WPT1", 52.5, 13.25, b"comment", 5, 1), POS + " S:5 D:1 I:WPT1   " + COMMENT40),
    (104, d104(b"WPT1", 52.5, 13.25, b"comment", 8197, 2), POS + " S:8197 D:2 I:WPT1   " + COMMENT40),
    (105, d105(b"WPT5", 52.5, 13.25, 18), POS + " S:18 I:WPT5"),
    (106, d106(b"WPT6", 52.5, 13.25, 18), POS + " S:18 I:WPT6"),
    (106, d106(b"WPT6", 52.5, 13.25, 18, wpt_class=0x80, subclass=bytes(range(13)), lnk_ident=b"LNK"),
     POS + " S:18 I:WPT6 C:LNK W:80000102030405060708090a0b0c"),
    (107, d107(b"WPT1", 52.5, 13.25, b"comment", 5, 1), POS + " S:5 D:1 I:WPT1   " + COMMENT40),
    (108, d108(b"HOME", 52.5, 13.25, alt=34.5, cmnt=b"house", smbl=8197, dspl=1),
     POS + " A:  34.500000 S:8197 D:1 I:HOME C:house"),
    (108, d108(b"HOME", 52.5, 13.25), POS + " S:18 D:0 I:HOME"),
    (108, d108(b"HOME", 52.5, 13.25, alt=float("nan")), POS + " S:18 D:0 I:HOME"),
    (108, d108(b"HOME", 52.5, 13.25, alt=-12.25, wpt_class=1, subclass=bytes(b % 256 for b in range(0xF0, 0xF0 + 18))),
     POS + " A: -12.250000 S:18 D:0 I:HOME W:01f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff0001"),
    (109, d109(b"HOME", 52.5, 13.25, alt=2.0, cmnt=b"c", wpt_class=2, subclass=b"\x11" * 18),
     POS + " A:   2.000000 S:18 I:HOME C:c W:02" + "11" * 18),
])
def test_waypoint_types(navrec, wpt_type, payload, line):
    lines, err = waypoint_lines(navrec, wpt_type, payload)
    assert lines == [line]
    assert err == ""


def test_positions_in_every_quadrant(navrec):
    lines, _ = waypoint_lines(navrec, 108, d108(b"A", -33.875, 151.25), d108(b"B", 89.999999, -179.999999),
                              d108(b"C", -0.5, 0.0))
    assert lines == ["-33.875000  151.250000 S:18 D:0 I:A",
                     " 89.999999 -179.999999 S:18 D:0 I:B",
                     " -0.500000    0.000000 S:18 D:0 I:C"]


@pytest.mark.parametrize("wpt_type, payload, message", [
    (999, d108(b"HOME", 1, 2), "navrec: unknown waypoint packet type: 999\n"),
    # Too short for its position: left out, with a warning.
    (108, d108(b"HOME", 1, 2)[:30], "navrec: short waypoint packet: 31 bytes\n"),
])
def test_waypoint_that_cannot_be_printed(navrec, wpt_type, payload, message):
    lines, err = waypoint_lines(navrec, wpt_type, payload)
    assert lines == [""]
    assert err == message


def test_waypoint_cut_short_leaves_out_missing_fields(navrec):
    # D103 without symbol and display bytes; comment cut to 3 characters.
    full = d103(b"WPT1", 52.5, 13.25, b"comment", 5, 1)
    lines, err = waypoint_lines(navrec, 103, full[:21])
    assert lines == [POS + " I:WPT1   C:com"]
    assert err == ""


def test_route_with_links(navrec):
    out, err = transfer(navrec, ["A201", "D201", "D108", "D210"], CMD_ROUTES, [
        records(5),
        packet(PID_RTE_HDR, d201(7, b"TO THE LAKE")),
        packet(PID_RTE_WPT, d108(b"A", 1, 2)),
        packet(PID_RTE_LINK, d210(0)),
        packet(PID_RTE_WPT, d108(b"B", 3, 4)),
        packet(PID_RTE_LINK, d210(3, b"ignored")),
        packet(PID_RTE_WPT, d108(b"C", 5, 6)),
        packet(PID_RTE_HDR, d201(8, b"BACK")),
        packet(PID_RTE_WPT, d108(b"C", 5, 6)),
        xfer_complete(CMD_ROUTES),
    ])
    assert err == ""
    assert out == ("[routes, 5 records]\n" + LEGEND
                   + "**7 TO THE LAKE         \n"
                   "  1.000000    2.000000 S:18 D:0 I:A L:0\n"
                   "  3.000000    4.000000 S:18 D:0 I:B L:3\n"
                   "  5.000000    6.000000 S:18 D:0 I:C\n"
                   "**8 BACK                \n"
                   "  5.000000    6.000000 S:18 D:0 I:C\n"
                   "[end transfer, 8/5 records]\n")


@pytest.mark.parametrize("caps, header, header_line", [
    (["A200", "D200", "D100"], d200(3), "**3 \n"),
    (["A201", "D202", "D100"], d202(b"ROUTE NAME"), "**0 ROUTE NAME\n"),
    (["A201", "D201", "D100"], d201(255, b"\0"), "**255 \n"),
])
def test_route_headers_and_links_without_a_link_type(navrec, caps, header, header_line):
    wpt = d100(b"W", 1, 2, b"")
    out, err = transfer(navrec, caps, CMD_ROUTES, [
        records(3), packet(PID_RTE_HDR, header), packet(PID_RTE_WPT, wpt), packet(PID_RTE_LINK, d210(1)),
        packet(PID_RTE_WPT, wpt), xfer_complete(CMD_ROUTES)])
    # No link type: the warning, and the open waypoint line is still ended.
    assert err == "navrec: unknown route link type: 0\n"
    wline = "  1.000000    2.000000 I:W      C:" + " " * 40 + "\n"
    assert out == ("[routes, 3 records]\n" + LEGEND + header_line + wline + wline
                   + "[end transfer, 4/3 records]\n")


def test_unknown_route_header_type(navrec):
    out, err = transfer(navrec, ["A200", "D999", "D100"], CMD_ROUTES, [
        records(1), packet(PID_RTE_HDR, d200(1)), xfer_complete(CMD_ROUTES)])
    assert err == "navrec: unknown route packet type: 999\n"
    assert out == "[routes, 1 records]\n" + LEGEND + "[end transfer, 1/1 records]\n"


@pytest.mark.parametrize("caps, items, lines, err", [
    (["A300", "D300"], [packet(PID_TRK_DATA, d300(1.5, 2.5, 0, 1))],
     ["1989-12-31 00:00:00   1.500000    2.500000 start"], ""),
    # All ones is no time; a new-segment flag of 0 writes nothing.
    (["A300", "D300"], [packet(PID_TRK_DATA, d300(1.5, 2.5, 0xFFFFFFFF, 0))],
     ["  1.500000    2.500000"], ""),
    # Too short for the flag.
    (["A300", "D300"], [packet(PID_TRK_DATA, d300(1.5, 2.5, 86400 * 365, 1)[:12])],
     ["1990-12-31 00:00:00   1.500000    2.500000"], ""),
    # Positions are written in single precision.
    (["A300", "D300"], [packet(PID_TRK_DATA, d300(45.1234565, -122.987654321, 1000000000, 0))],
     ["2021-09-08 01:46:40  45.123455 -122.987656"], ""),
    # Only the first data type under A300 counts.
    (["A300", "D300", "D301"], [packet(PID_TRK_DATA, d300(1.5, 2.5, 60, 0))],
     ["1989-12-31 00:01:00   1.500000    2.500000"], ""),
    (["A301", "D310", "D301"], [
        packet(PID_TRK_HDR, d310(b"ACTIVE LOG")),
        packet(PID_TRK_DATA, d301(-1.5, -2.5, 3600, 123.5, 1)),
        packet(PID_TRK_DATA, d301(-1.5, -2.5, 3601, NO_ALT, 0)),
        packet(PID_TRK_DATA, d301(-1.5, -2.5, 3602, float("nan"), 0)),
     ], ["Track: ACTIVE LOG",
         "1989-12-31 01:00:00  -1.500000   -2.500000 123.500000 start",
         "1989-12-31 01:00:01  -1.500000   -2.500000",
         "1989-12-31 01:00:02  -1.500000   -2.500000 nan"], ""),
    # A header too short for its name has no position either.
    (["A301", "D310", "D301"], [packet(PID_TRK_HDR, b"\x01\x02")], [], "navrec: short track packet: 3 bytes\n"),
    (["A301", "D999", "D301"], [packet(PID_TRK_HDR, d310(b"X"))], [], "navrec: unknown track packet type: 999\n"),
])
def test_tracks(navrec, caps, items, lines, err):
    out, stderr = transfer(navrec, caps, CMD_TRACKS, [records(len(items))] + items + [xfer_complete(CMD_TRACKS)])
    n = len(items)
    assert out == ("[tracks, %d records]\n" % n + TRACK_LEGEND + "".join(l + "\n" for l in lines)
                   + "[end transfer, %d/%d records]\n" % (n, n))
    assert stderr == err


@pytest.mark.parametrize("items, text, err", [
    ([date_time(2026, 2, 3, 4, 5, 6)], "[UTC 2026-02-03 04:05:06]\n", ""),
    ([date_time(1999, 12, 31, 23, 59, 59)], "[UTC 1999-12-31 23:59:59]\n", ""),
    # The date and time packet ends the answer: what follows is not read.
    ([date_time(2001, 1, 1, 0, 0, 0), records(4)], "[UTC 2001-01-01 00:00:00]\n", ""),
    # A records packet within the answer to another command.
    ([records(1), date_time(2001, 1, 1, 0, 0, 0)], "[unknown, 1 records]\n[UTC 2001-01-01 00:00:00]\n", ""),
    ([date_time(2001, 1, 1, 0, 0, 0)[:6]], "", "navrec: short date and time packet: 6 bytes\n"),
])
def test_date_and_time(navrec, items, text, err):
    out, stderr = transfer(navrec, ["A100", "D100"], CMD_DATE_TIME, items)
    assert out == text
    assert stderr == err


def test_records_count_and_unknown_packets(navrec):
    out, err = transfer(navrec, ["A100", "D105"], CMD_WAYPOINTS, [
        bytes([PID_RECORDS, 3]),  # too short for a count
        bytes([31, 1, 2, 3]),
        bytes([28]),
        packet(PID_WPT_DATA, d105(b"W", 1, 2, 7)),
        xfer_complete(CMD_WAYPOINTS),
    ])
    assert err == ""
    assert out == ("[waypoints, -1 records]\n" + LEGEND + "[unknown protocol 31]\n[unknown protocol 28]\n"
                   "  1.000000    2.000000 S:7 I:W\n[end transfer, 3/-1 records]\n")


def test_capability_list_sets_every_record_type(navrec):
    caps = ["P000", "L001", "A010", "A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310", "D301"]
    items = [records(4), packet(PID_RTE_HDR, d202(b"R")), packet(PID_RTE_WPT, d108(b"A", 1, 2)),
             packet(PID_RTE_LINK, d210(5)), packet(PID_RTE_WPT, d108(b"B", 3, 4)), xfer_complete(CMD_ROUTES)]
    p, r = session(navrec, "-r", "-d", "3", capabilities=capability_packet(*caps), transfers={CMD_ROUTES: items})
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + ("[routes, 4 records]\n" + LEGEND + "**0 R\n"
                                          "  1.000000    2.000000 S:18 D:0 I:A L:5\n"
                                          "  3.000000    4.000000 S:18 D:0 I:B\n"
                                          "[end transfer, 4/4 records]\n")
    assert ("gps_cap_parse:\n P000 L001\n A010\n A100 D108\n A201 D202 D108 D210\n A301 D310 D301\n"
            "gps_protocol_cap: rcvd\n") in p.stderr.decode()


def test_without_capability_list_the_defaults_stand(navrec):
    # No list arrives: after 5 seconds (on navrec's sped-up clock) the
    # identification still succeeds, with waypoints D100, routes D200/D100
    # without links, and track points D300.
    wpt = d100(b"W", 1, 2, b"c")
    wline = "  1.000000    2.000000 I:W      C:c" + " " * 39
    p, r = fast_session(navrec, "-w", "-r", "-t", "-d", "2", capabilities=None, transfers={
        CMD_WAYPOINTS: [records(1), packet(PID_WPT_DATA, wpt), xfer_complete(CMD_WAYPOINTS)],
        CMD_ROUTES: [records(3), packet(PID_RTE_HDR, d200(4)), packet(PID_RTE_WPT, wpt),
                     packet(PID_RTE_LINK, d210(1)), xfer_complete(CMD_ROUTES)],
        CMD_TRACKS: [records(1), packet(PID_TRK_DATA, d300(1, 2, 0, 1)), xfer_complete(CMD_TRACKS)],
    })
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + (
        "[waypoints, 1 records]\n" + LEGEND + wline + "\n[end transfer, 1/1 records]\n"
        + "[routes, 3 records]\n" + LEGEND + "**4 \n" + wline + "\n[end transfer, 3/3 records]\n"
        + "[tracks, 1 records]\n" + TRACK_LEGEND + "1989-12-31 00:00:00   1.000000    2.000000 start\n"
        + "[end transfer, 1/1 records]\n")
    assert p.stderr.decode() == "gps_recv: timeout\nnavrec: unknown route link type: 0\n"


def test_other_packet_in_place_of_the_capability_list(navrec):
    p, r = session(navrec, "-w", "-d", "2", capability_items=[records(0)],
                   transfers={CMD_WAYPOINTS: [records(1), packet(PID_WPT_DATA, d100(b"W", 1, 2, b"")),
                                              xfer_complete(CMD_WAYPOINTS)]})
    assert p.returncode == 0
    assert p.stderr.decode() == "gps_cap_parse: unknown packet type 27\n"
    assert "  1.000000    2.000000 I:W      C:" in p.stdout.decode()


def test_bad_capability_frame_is_refused_and_sent_again(navrec):
    from simreceiver import Raw, frame, nak
    caps = capability_packet("A100", "D105")
    bad = bytearray(frame(caps))
    bad[-3] ^= 0xFF  # checksum
    p, r = session(navrec, "-w", capability_items=[Raw(bytes(bad)), caps],
                   transfers={CMD_WAYPOINTS: [records(1), packet(PID_WPT_DATA, d105(b"W", 1, 2, 3)),
                                              xfer_complete(CMD_WAYPOINTS)]})
    assert p.returncode == 0
    assert nak(253) in r.acks
    assert "  1.000000    2.000000 S:3 I:W\n" in p.stdout.decode()
