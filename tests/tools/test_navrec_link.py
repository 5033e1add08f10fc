"""navrec's packet link against the simulated receiver: framing and byte
stuffing both ways, bad frames, acknowledgements, retries and silences."""
import termios

import pytest

from simreceiver import (ACK, CMD_DATE_TIME, CMD_WAYPOINTS, DLE, ETX, NAK, PID_PROTOCOL_ARRAY, PID_PRODUCT_DATA,
                         PID_PRODUCT_RQST, PID_RECORDS, PID_WPT_DATA, Pause, Raw, Unacked, ack, capability_packet,
                         checksum, d100, date_time, frame, nak, packet, product_packet, records, xfer_complete)
from toolrun import CLOCK_RATE, dump_lines, fast_session, run, session

CAPS = capability_packet("P000", "L001", "A010", "A100", "D100")
PRODUCT = product_packet(148, 320, b"Test Receiver Software Version 3.20")
BANNER = "[navrec version 2.5]\n[product 148, version 320: Test Receiver Software Version 3.20]\n"
WAYPOINT = packet(PID_WPT_DATA, d100(b"HOME", 52.5, 13.25, b"house"))
WAYPOINT_LINE = " 52.500000   13.250000 I:HOME   C:house" + " " * 35 + "\n"
LEGEND = ("# **n [route name]\n"
          "# lat long [A:alt] [S:sym] [D:display] [I:id] [C:cmnt] [W:wpt info] [L:link]\n")


def waypoints_text(announced, lines, counted=None, end=True):
    text = "[waypoints, %d records]\n" % announced + LEGEND + "".join(lines)
    if end:
        text += "[end transfer, %d/%d records]\n" % (len(lines) if counted is None else counted, announced)
    return text


def raw_frame(pid, size, payload, cks=None):
    """A frame with the given size byte and checksum, stuffed properly."""
    if cks is None:
        cks = checksum(bytes([pid, size]) + payload)
    out = bytearray([DLE, pid])
    for b in bytes([size]) + payload + bytes([cks]):
        out.append(b)
        if b == DLE:
            out.append(DLE)
    return Raw(bytes(out) + bytes([DLE, ETX]))


def waypoint_session(navrec, items, *args, fast=False, **kw):
    kw.setdefault("capabilities", CAPS)
    return (fast_session if fast else session)(navrec, "-w", *args, transfers={CMD_WAYPOINTS: items}, **kw)


def test_wire_form_of_request_and_acknowledgement(navrec):
    p, r = waypoint_session(navrec, [records(0), xfer_complete(7)])
    assert p.returncode == 0
    # The product request, then the acknowledgement of the product data.
    assert bytes(r.raw).startswith(bytes.fromhex("10 FE 00 02 10 03") + bytes.fromhex("10 06 02 FF 00 F9 10 03"))
    # Every acknowledgement is an ACK packet whose payload is the id, then 0.
    assert [a for a in r.acks if a[0] != ACK] == []
    assert [a[1] for a in r.acks] == [PID_PRODUCT_DATA, PID_PROTOCOL_ARRAY, PID_RECORDS, 12]


def test_line_is_raw_9600_baud_and_restored_afterwards(navrec):
    from simreceiver import Receiver
    with Receiver(capabilities=CAPS) as r:
        attrs = termios.tcgetattr(r.slave)
        attrs[4] = attrs[5] = termios.B38400
        attrs[3] |= termios.ECHO
        termios.tcsetattr(r.slave, termios.TCSANOW, attrs)
        before = termios.tcgetattr(r.slave)
        p = run([navrec, "-u", "-p", r.path])
        after = termios.tcgetattr(r.slave)
    assert p.returncode == 0
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = r.line_settings
    assert (iflag, oflag, lflag) == (0, 0, 0)
    assert cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB | termios.CRTSCTS) == termios.CS8
    assert cflag & termios.CREAD and cflag & termios.CLOCAL
    assert (ispeed, ospeed) == (termios.B9600, termios.B9600)
    assert (cc[termios.VMIN], cc[termios.VTIME]) == (1, 0)
    assert after == before


def _with_checksum(pid, payload, wanted):
    """payload with its last byte changed so that the checksum is wanted."""
    base = payload[:-1]
    for last in range(256):
        if checksum(bytes([pid, len(payload)]) + base + bytes([last])) == wanted:
            return base + bytes([last])
    raise AssertionError


def test_dle_bytes_are_doubled_both_ways(navrec):
    # Id 16 (undoubled), size 16, payload bytes 16 and checksum 16 (doubled).
    odd = bytes([16]) + _with_checksum(16, bytes([16, 1, 16, 16]) + bytes(12), 16)
    assert len(odd) == 17 and checksum(odd[:1] + bytes([16]) + odd[1:]) == 16
    wire = frame(odd)
    assert wire.startswith(bytes([DLE, 16, DLE, DLE, DLE, DLE, 1, DLE, DLE, DLE, DLE, 0]))
    assert wire.endswith(bytes([DLE, DLE, DLE, ETX]))
    # A waypoint whose position holds 0x10 bytes.
    wpt = packet(PID_WPT_DATA, b"AB\x10CD " + bytes([16, 16, 16, 0, 16, 0, 0, 16]) + bytes(4) + b"c".ljust(40))
    p, r = waypoint_session(navrec, [records(2), odd, wpt, xfer_complete(7)])
    assert p.returncode == 0, p.stderr
    lat = 0x00101010 * 180.0 / 2 ** 31
    lon = 0x10000010 * 180.0 / 2 ** 31
    assert p.stdout.decode() == BANNER + waypoints_text(2, [
        "[unknown protocol 16]\n",
        "%10f %11f I:AB\x10CD  C:c%s\n" % (lat, lon, " " * 39)])
    # navrec's acknowledgement of packet 16 doubles the id in its payload.
    assert bytes([DLE, ACK, 2, DLE, DLE, 0]) in bytes(r.raw)
    assert ack(16) in r.acks


@pytest.mark.parametrize("garbage", [b"\x00\xff\x03noise", b"\x03\x03", b"\xfe" * 600])
def test_frame_after_garbage_is_received(navrec, garbage):
    p, r = waypoint_session(navrec, [records(1), Raw(garbage), WAYPOINT, xfer_complete(7)])
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(1, [WAYPOINT_LINE])


@pytest.mark.parametrize("level, message", [
    ([], ""),
    (["-d", "1"], "gps_recv: bad frame len, 4 expected, 3 received\n"),
])
def test_wrong_size_byte_still_delivers_the_packet(navrec, level, message):
    # A records packet announcing 5, whose size byte says 3 payload bytes.
    bad = raw_frame(PID_RECORDS, 3, bytes([5, 0]))
    p, r = waypoint_session(navrec, [bad, WAYPOINT, xfer_complete(7)], *level)
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(5, [WAYPOINT_LINE])
    assert p.stderr.decode() == message
    assert ack(PID_RECORDS) in r.acks


@pytest.mark.parametrize("level", [[], ["-d", "4"]])
def test_bad_checksum_ends_the_transfer_without_acknowledgement(navrec, level):
    bad = raw_frame(PID_WPT_DATA, len(WAYPOINT) - 1, WAYPOINT[1:], cks=0x55)
    p, r = waypoint_session(navrec, [records(2), bad, Pause(0.3)], *level)
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(2, [], end=False)
    assert ack(PID_WPT_DATA) not in r.acks and nak(PID_WPT_DATA) not in r.acks
    if level:
        # The packet is dumped, without its checksum, tagged "!".
        assert dump_lines("!", WAYPOINT) in p.stderr.decode()
    else:
        assert p.stderr == b""


@pytest.mark.parametrize("payload_size, accepted", [(253, True), (254, False), (255, False)])
def test_frame_size_limit(navrec, payload_size, accepted):
    big = raw_frame(200, payload_size, bytes(range(payload_size)))
    p, r = waypoint_session(navrec, [records(1), big, Pause(0.3), WAYPOINT, xfer_complete(7)], "-d", "1")
    assert p.returncode == 0
    if accepted:
        assert p.stdout.decode() == BANNER + waypoints_text(1, ["[unknown protocol 200]\n", WAYPOINT_LINE], 2)
        assert p.stderr == b""
    else:
        # The oversized frame ends the transfer; what follows is not read.
        assert p.stdout.decode() == BANNER + waypoints_text(1, [], end=False)
        assert p.stderr.decode() == "gps_recv: frame too large for 256 byte buffer\n"


def test_empty_frame_is_rejected(navrec):
    # DLE ETX right after the start: no id, size or checksum.
    p, r = waypoint_session(navrec, [records(1), Raw(bytes([DLE, ETX])), Pause(0.3)], "-d", "1")
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(1, [], end=False)
    assert "bad frame len" in p.stderr.decode()


def test_transfer_ends_after_two_seconds_of_silence(navrec):
    p, r = waypoint_session(navrec, [records(3), WAYPOINT], "-d", "2")
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(3, [WAYPOINT_LINE], end=False)
    assert p.stderr.decode() == "gps_recv: timeout\n"


def test_silence_inside_a_frame_is_a_frame_error(navrec):
    half = Raw(frame(WAYPOINT)[:20])
    p, r = waypoint_session(navrec, [records(2), WAYPOINT, half], "-d", "2", fast=True)
    assert p.returncode == 0
    assert p.stdout.decode() == BANNER + waypoints_text(2, [WAYPOINT_LINE], end=False)
    assert p.stderr.decode() == "gps_recv: frame error\n"


# Product request: what the receiver does, how many requests navrec sends,
# and whether the identification succeeds.
ANSWER = [Unacked(ack(PID_PRODUCT_RQST)), PRODUCT, CAPS]


@pytest.mark.parametrize("script, requests, progress", [
    # Refused three times, then acknowledged: retried within one try.
    (["nak"] * 3, 4, ""),
    # Refused four times: the try gives up silently, the next one works.
    (["nak"] * 4, 5, ""),
    # A NAK for another packet does not end the wait for the ACK.
    ([[Unacked(nak(200)), Unacked(ack(27))] + ANSWER], 1, ""),
    # Four unrelated packets end the wait; the next try works.
    ([[Unacked(records(0))] * 4], 2, ""),
    # Short packets are passed over, then the ACK comes.
    ([[Unacked(bytes([ACK])), Unacked(bytes([ACK, PID_PRODUCT_RQST]))] + ANSWER], 1, ""),
    # Acknowledged, but answered with another packet: refused, next try.
    ([[Unacked(ack(PID_PRODUCT_RQST)), Unacked(records(9))]], 2, "gps_product: retry\n"),
])
def test_product_request_retries(navrec, script, requests, progress):
    p, r = session(navrec, "-u", "-d", "3", capabilities=CAPS, product_script=script,
                   transfers={CMD_DATE_TIME: [date_time(2000, 1, 2, 3, 4, 5)]})
    assert p.returncode == 0, p.stderr
    assert p.stdout.decode() == BANNER + "[UTC 2000-01-02 03:04:05]\n"
    assert r.received.count(bytes([PID_PRODUCT_RQST])) == requests
    assert p.stderr.decode().startswith("gps_product: send\n" + progress + "gps_product: rcvd\n")
    if progress:
        assert nak(27) in r.acks


def test_receiver_that_refuses_everything(navrec):
    p, r = session(navrec, "-d", "1", product_script=["nak"] * 20)
    assert p.returncode == 1
    assert r.received.count(bytes([PID_PRODUCT_RQST])) == 20
    assert p.stdout.decode() == "[navrec version 2.5]\n"
    assert p.stderr.decode() == ("gps_product: fail\ngps_version: failed\n"
                                 "navrec: can't communicate with GPS unit\n")


def test_silent_receiver_gets_five_requests(navrec):
    p, r = fast_session(navrec, product_script=["silent"] * 10)
    assert p.returncode == 1
    assert p.stdout.decode() == "[navrec version 2.5]\n"
    assert p.stderr.decode() == "navrec: can't communicate with GPS unit\n"
    assert r.received == [bytes([PID_PRODUCT_RQST])] * 5
    # Each request is followed by a wait of 5 seconds (on navrec's clock).
    gaps = [b - a for a, b in zip(r.request_times, r.request_times[1:])]
    assert min(gaps) > 0.8 * 5 / CLOCK_RATE


@pytest.mark.parametrize("script, tries_logged", [
    (["nak"] * 4, 1),
    (["nak"] * 20, 5),
])
def test_command_retries(navrec, script, tries_logged):
    p, r = session(navrec, "-u", "-w", "-d", "3", capabilities=CAPS, command_script=script,
                   transfers={CMD_DATE_TIME: [date_time(2000, 1, 2, 3, 4, 5)]})
    assert p.returncode == 0
    err = p.stderr.decode()
    assert err.count("gps_cmd: retry\n") == tries_logged
    if tries_logged == 5:
        # The date and time command is given up (no newline after the
        # message); the waypoint command still runs.
        assert "gps_cmd: failedgps_cmd: send command 7\n" in err
        assert r.commands == [CMD_DATE_TIME] * 20 + [CMD_WAYPOINTS]
        assert p.stdout.decode() == BANNER + waypoints_text(0, [], 0)
    else:
        assert p.stdout.decode() == BANNER + "[UTC 2000-01-02 03:04:05]\n" + waypoints_text(0, [], 0)


@pytest.mark.parametrize("level", ["0", "1", "-1"])
def test_receiver_hanging_up(navrec, level):
    from simreceiver import Hangup
    args = ["-d", level] if level != "0" else []
    p, r = session(navrec, "-w", "-t", *args, capabilities=CAPS,
                   transfers={CMD_WAYPOINTS: [records(2), WAYPOINT, Hangup()]})
    # What arrived is printed; the line's failures are reported on it (at
    # any level but 0), and the settings cannot be put back: status 1.
    assert p.returncode == 1
    assert p.stdout.decode() == BANNER + waypoints_text(2, [WAYPOINT_LINE], end=False)
    err = p.stderr.decode()
    assert err.endswith("navrec: TIOCSETAF: Input/output error\n")
    warning = "navrec: %s: Input/output error\n" % r.path
    if level == "0":
        assert err == "navrec: TIOCSETAF: Input/output error\n"
    else:
        assert warning in err
