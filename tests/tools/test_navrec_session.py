"""navrec driven end to end against the simulated receiver: a whole
session with every transfer, and the command line."""
import os

import pytest

from toolrun import dump_lines, run, session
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


# Command line

USAGE = "usage: %s [-vwrtus] [-d debug-level] [-p port]\n"


@pytest.mark.parametrize("args", [["-v"], ["-v", "-d", "0"], ["-w", "-v", "-x"], ["-v", "extra"]])
def test_version(navrec, args):
    p = run([navrec, *args])
    assert (p.returncode, p.stdout, p.stderr.decode()) == (1, b"", "navrec: software version 2.5\n")


@pytest.mark.parametrize("value", ["0", "3x", "", "0x", "08", "1.5", "99999999999", "-0"])
def test_bad_debug_level(navrec, value):
    # Rejected when read, before any later option is looked at.
    p = run([navrec, "-d", value, "-v"])
    assert p.returncode == 1
    assert p.stdout == b""
    assert p.stderr.decode() == "`%s' is a bad debug value\n" % value + USAGE % navrec


@pytest.mark.parametrize("args, message", [
    (["-x"], "%s: invalid option -- 'x'\n"),
    (["-d"], "%s: option requires an argument -- 'd'\n"),
    (["-w", "-p"], "%s: option requires an argument -- 'p'\n"),
])
def test_option_errors_give_usage(navrec, args, message):
    p = run([navrec, *args])
    assert p.returncode == 1
    assert p.stderr.decode() == message % navrec + USAGE % navrec


@pytest.mark.parametrize("args, message", [
    (["-s", "-w"], "-s may not be used with -wrtu"),
    (["-u", "-s"], "-s may not be used with -wrtu"),
    (["-rs"], "-s may not be used with -wrtu"),
    (["-t", "-s"], "-s may not be used with -wrtu"),
    (["-w", "extra", "more"], "unknown command line argument: extra ..."),
    (["--", "-w"], "unknown command line argument: -w ..."),
])
def test_refused_before_the_port_is_opened(navrec, tmp_path, args, message):
    missing = str(tmp_path / "no-port")
    p = run([navrec, "-p", missing, *args])
    assert p.returncode == 1
    assert p.stdout == b""
    assert p.stderr.decode() == "navrec: %s\n" % message


def test_port_errors(navrec, tmp_path):
    missing = str(tmp_path / "no-port")
    cases = [
        (missing, "can't open gps device `%s': No such file or directory" % missing),
        (str(tmp_path), "can't open gps device `%s': Is a directory" % tmp_path),
        ("/dev/null", "TIOCGETA: Inappropriate ioctl for device"),
    ]
    for port, message in cases:
        p = run([navrec, "-w", "-p", port])
        assert (p.returncode, p.stdout, p.stderr.decode()) == (1, b"", "navrec: %s\n" % message)


def test_default_port(navrec):
    if os.path.exists("/dev/gps"):
        pytest.skip("this machine has a /dev/gps")
    p = run([navrec, "-d", "3"])
    assert p.returncode == 1
    assert p.stderr.decode() == "navrec: can't open gps device `/dev/gps': No such file or directory\n"


def test_later_port_and_level_replace_earlier_ones(navrec, tmp_path):
    with Receiver(capabilities=CAPS, transfers=TRANSFERS) as r:
        p = run([navrec, "-p", str(tmp_path / "no-port"), "-d", "5", "-d", "-1", "-p", r.path, "-u"])
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + TIME_TEXT
    assert p.stderr == b""


# Diagnostics

SHORT_CAPS = capability_packet("A100", "D100")
DATE = date_time(2026, 12, 16, 4, 5, 6)


def test_progress_messages_at_level_3(navrec):
    p, r = navrec_session(navrec, "-u", "-d", "3", capabilities=SHORT_CAPS)
    assert p.returncode == 0
    assert p.stderr.decode() == ("gps_product: send\ngps_product: rcvd\ngps_protocol_cap: recv\n"
                                 "gps_cap_parse:\n\n A100 D100\ngps_protocol_cap: rcvd\n"
                                 "gps_cmd: send command 5\n")


@pytest.mark.parametrize("level", ["4", "0x4", "04"])
def test_packet_dumps_at_level_4(navrec, level):
    p, r = navrec_session(navrec, "-u", "-d", level, capabilities=SHORT_CAPS)
    assert p.returncode == 0
    product = r.product
    assert p.stderr.decode() == (
        "gps_product: send\n"
        + dump_lines("}", bytes([254])) + dump_lines("{", bytes([6, 254, 0])) + dump_lines("{", product)
        + dump_lines("}", bytes([6, 255, 0]))
        + "gps_product: rcvd\ngps_protocol_cap: recv\n"
        + dump_lines("{", SHORT_CAPS)
        + "gps_cap_parse:\n\n A100 D100\n"
        + dump_lines("}", bytes([6, 253, 0]))
        + "gps_protocol_cap: rcvd\ngps_cmd: send command 5\n"
        + dump_lines("}", bytes([10, 5, 0])) + dump_lines("{", bytes([6, 10, 0])) + dump_lines("{", DATE)
        + dump_lines("}", bytes([6, 14, 0])))


def _dumped(text, tag):
    """The bytes of every dump line with the tag, in order."""
    out = bytearray()
    for line in text.splitlines():
        if len(line) >= 49 and line[0] == " " and line[1] == tag and line[2:4] == "  ":
            n = len(line) - 48
            out += bytes(int(line[4 + 4 * k:7 + 4 * k]) for k in range(n))
            assert line[48:] == "".join(chr(b) if 32 <= b < 127 else "." for b in out[-n:])
    return bytes(out)


@pytest.mark.parametrize("level", ["5", "0x10"])
def test_byte_dumps_at_level_5(navrec, level):
    p, r = navrec_session(navrec, "-u", "-w", "-d", level, capabilities=SHORT_CAPS)
    assert p.returncode == 0
    err = p.stderr.decode()
    # Every byte written and read, in order.
    assert _dumped(err, ">") == bytes(r.raw)
    assert _dumped(err, "<") == bytes(r.raw_out)
    assert err.splitlines()[2] == " >  016 254 000 002 016 003" + " " * 17 + "    ......"


def test_negative_level_silences_diagnostics(navrec):
    p, r = navrec_session(navrec, "-u", "-d", "-1", capabilities=SHORT_CAPS,
                          transfers={CMD_DATE_TIME: [records(1)]})
    assert p.returncode == 0
    assert p.stderr == b""
