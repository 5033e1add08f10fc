"""navrec's parsers under the address and undefined-behaviour sanitizers:
a libFuzzer run over the receiving side (frames, records, screen), and the
whole program built with the sanitizers against a misbehaving receiver."""
import os
import shutil
import subprocess

import pytest

from simreceiver import (CMD_DATE_TIME, CMD_ROUTES, CMD_SCREEN, CMD_TRACKS, CMD_WAYPOINTS, DLE, ETX, PID_RTE_HDR,
                         PID_RTE_LINK, PID_RTE_WPT, PID_SCREEN, PID_TRK_DATA, PID_TRK_HDR, PID_WPT_DATA, Pause, Raw,
                         ack, capability_packet, d105, d106, d108, d109, d202, d210, d300, d301, d310, date_time,
                         frame, packet, product_packet, records, xfer_complete)
from toolrun import session

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "navrec")
LINK_SOURCES = ["gpslink.c", "gpscmd.c", "gpsprint.c", "gpsscreen.c"]
SANITIZE = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-fno-omit-frame-pointer"]
# Fuzzing budget: a fixed number of inputs, so the run is repeatable.
FUZZ_RUNS = 1500

CAPS = capability_packet("P000", "L001", "A010", "A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310",
                         "D301")


def _compile(compiler, flags, sources, out):
    if shutil.which(compiler) is None:
        pytest.fail("%s is not installed (see scripts/debian-packages.txt)" % compiler)
    cmd = [compiler, "-g", "-O1", *flags, "-I", SOURCE_DIR, *sources, "-o", out]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert p.returncode == 0, p.stdout.decode()
    return out


def _session_stream(caps, command_answers):
    """What a receiver sends in a whole session, as one byte stream."""
    out = frame(ack(254)) + frame(product_packet(148, 320, b"Test")) + frame(caps)
    for answer in command_answers:
        out += frame(ack(10)) + b"".join(frame(p) for p in answer)
    return out


def _seeds():
    wpts = [records(3), packet(PID_WPT_DATA, d108(b"A", 1, 2, alt=3, wpt_class=1)),
            packet(PID_WPT_DATA, d108(b"B\x10", -1, -2, cmnt=b"c")), xfer_complete(7)]
    rte = [records(4), packet(PID_RTE_HDR, d202(b"R")), packet(PID_RTE_WPT, d108(b"A", 1, 2)),
           packet(PID_RTE_LINK, d210(3)), packet(PID_RTE_WPT, d108(b"B", 3, 4)), xfer_complete(4)]
    trk = [records(3), packet(PID_TRK_HDR, d310(b"T")), packet(PID_TRK_DATA, d301(1, 2, 3, 4.0, 1)),
           packet(PID_TRK_DATA, d301(1, 2, 3, 4.0, 0)), xfer_complete(6)]
    screen = [bytes([PID_SCREEN]) + bytes(16) + bytes([160, 0, 0, 0, 48])]
    screen += [bytes([PID_SCREEN]) + bytes(8) + bytes([i, i, 255 - i]) for i in range(255)]
    screen += [bytes([PID_SCREEN])] + [bytes([PID_SCREEN]) + bytes(8) + bytes(range(160))] * 48
    full = _session_stream(CAPS, [[date_time(2000, 1, 2, 3, 4, 5)], wpts, rte, trk, screen + [xfer_complete(32)]])
    other = _session_stream(capability_packet("A100", "D109", "A200", "D999", "A300", "D300"), [
        [records(1), date_time(1, 2, 3, 4, 5, 6)],
        [records(2), packet(PID_WPT_DATA, d109(b"X", 5, 6)), packet(PID_WPT_DATA, d105(b"Y", 5, 6, 7)),
         xfer_complete(7)],
        [records(1), packet(PID_RTE_HDR, b"\x01"), packet(PID_RTE_LINK, b""), xfer_complete(4)],
        [records(1), packet(PID_TRK_DATA, d300(1, 2, 3, 1)), packet(PID_TRK_HDR, b""), xfer_complete(6)],
    ])
    odd = _session_stream(capability_packet("A100", "D106"), [
        [], [packet(PID_WPT_DATA, d106(b"W", 1, 2, 3, 4, b"s" * 13, b"L"))], [], [], []])
    return [bytes([l]) + s for l, s in ((2, full), (7, other), (3, odd), (5, full[:300]))]


@pytest.fixture(scope="module")
def fuzzer(tmp_path_factory):
    out = tmp_path_factory.mktemp("fuzz")
    sources = [os.path.join(SOURCE_DIR, "fuzz", "navrec_fuzz.c")]
    sources += [os.path.join(SOURCE_DIR, s) for s in LINK_SOURCES if s != "gpslink.c"]
    return _compile("clang", ["-pthread", "-fsanitize=fuzzer"] + SANITIZE, sources, str(out / "navrec_fuzz")), out


def test_fuzz_receiving_side(fuzzer):
    binary, work = fuzzer
    corpus = work / "corpus"
    corpus.mkdir()
    for i, seed in enumerate(_seeds()):
        (corpus / ("seed%d" % i)).write_bytes(seed)
    # The sanitizers' own memory reaches about 1 GB from the first runs on
    # some machines: the limit (libFuzzer's default) stands well above it.
    p = subprocess.run([binary, "-runs=%d" % FUZZ_RUNS, "-seed=1", "-max_len=16384", "-rss_limit_mb=2048",
                        "-artifact_prefix=%s/" % work, str(corpus)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    log = p.stdout.decode(errors="replace")
    assert p.returncode == 0, log[-4000:]
    assert "Done %d runs" % FUZZ_RUNS in log


def test_seeds_replay_cleanly(fuzzer):
    # Each seed on its own: a whole session of every transfer.
    binary, work = fuzzer
    for i, seed in enumerate(_seeds()):
        f = work / ("replay%d" % i)
        f.write_bytes(seed)
        p = subprocess.run([binary, str(f)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        assert p.returncode == 0, p.stdout.decode(errors="replace")[-4000:]


@pytest.fixture(scope="module")
def navrec_sanitized(tmp_path_factory):
    out = tmp_path_factory.mktemp("asan")
    sources = [os.path.join(SOURCE_DIR, s) for s in LINK_SOURCES + ["navrec.c"]]
    return _compile("cc", SANITIZE, sources, str(out / "navrec"))


def _bad_frames():
    return [
        Raw(b"\x00\x01garbage\x03\x03"),
        Raw(bytes([DLE, 200, 255]) + bytes(range(16)) * 17 + bytes([DLE, ETX])),  # oversized
        Raw(bytes([DLE, PID_WPT_DATA, 60]) + b"\x01" * 10 + bytes([DLE, ETX])),  # size disagrees, bad sum
        Raw(bytes([DLE, ETX])),  # empty
        Raw(bytes([DLE, 35, 2, DLE, 0x55, 0x01, DLE, ETX])),  # undoubled DLE
    ]


@pytest.mark.parametrize("bad", range(5))
def test_sanitized_navrec_against_bad_frames(navrec_sanitized, bad):
    items = [records(2), packet(PID_WPT_DATA, d108(b"A", 1, 2)), _bad_frames()[bad], Pause(0.1)]
    p, r = session(navrec_sanitized, "-w", "-d", "5", capabilities=CAPS, transfers={CMD_WAYPOINTS: items})
    assert p.returncode == 0, p.stderr.decode(errors="replace")[-3000:]
    assert b"ERROR: AddressSanitizer" not in p.stderr and b"runtime error" not in p.stderr
    assert b"I:A" in p.stdout


@pytest.mark.parametrize("short", [0, 1, 3, 5, 9, 20, 40])
def test_sanitized_navrec_against_short_records(navrec_sanitized, short):
    # Every kind of record cut short, under every data type in use.
    def cut(p):
        return p[:1 + short]
    answers = {
        CMD_DATE_TIME: [cut(date_time(2000, 1, 2, 3, 4, 5))],
        CMD_WAYPOINTS: [cut(records(2)), cut(packet(PID_WPT_DATA, d108(b"A", 1, 2, wpt_class=1))),
                        xfer_complete(7)],
        CMD_ROUTES: [cut(packet(PID_RTE_HDR, d202(b"R"))), cut(packet(PID_RTE_WPT, d108(b"A", 1, 2))),
                     cut(packet(PID_RTE_LINK, d210(3))), xfer_complete(4)],
        CMD_TRACKS: [cut(packet(PID_TRK_HDR, d310(b"T"))), cut(packet(PID_TRK_DATA, d301(1, 2, 3, 4.0, 1))),
                     xfer_complete(6)],
    }
    caps = capability_packet("A100", "D108", "A201", "D202", "D108", "D210", "A301", "D310", "D301")
    p, r = session(navrec_sanitized, "-d", "4", capabilities=caps, transfers=answers)
    assert p.returncode == 0, p.stderr.decode(errors="replace")[-3000:]
    assert b"ERROR: AddressSanitizer" not in p.stderr and b"runtime error" not in p.stderr
    assert r.commands == [CMD_DATE_TIME, CMD_WAYPOINTS, CMD_ROUTES, CMD_TRACKS]


def test_sanitized_navrec_screen(navrec_sanitized):
    screen = [bytes([PID_SCREEN]) + bytes(16) + bytes([160, 0, 0, 0, 50])]
    screen += [bytes([PID_SCREEN]) + bytes(8) + bytes([i, i, 255 - i]) for i in range(255)]
    screen += [bytes([PID_SCREEN])] + [bytes([PID_SCREEN]) + bytes(8) + bytes(range(240))] * 40
    p, r = session(navrec_sanitized, "-s", capabilities=CAPS, transfers={CMD_SCREEN: screen + [xfer_complete(32)]})
    assert p.returncode == 0, p.stderr.decode(errors="replace")[-3000:]
    assert p.stdout.startswith(b"P6\n160 50\n255\n")
    assert b"[Altimeter Screen" in p.stderr
