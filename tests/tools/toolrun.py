"""Helpers for running the command-line tools in tests."""
import shutil
import subprocess

from simreceiver import Receiver

# Speed-up of the clock that navrec sees in the tests of its silence paths:
# its time-outs of 2, 5 and 10 seconds then pass five times faster.
CLOCK_RATE = 5


def run(argv, timeout=120, **kw):
    """Runs a tool and gives its CompletedProcess (stdout and stderr bytes)."""
    return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, **kw)


def fast_clock():
    """The command prefix that runs a program with its clock sped up."""
    path = shutil.which("faketime")
    if path is None:
        raise RuntimeError("faketime is not installed (see scripts/debian-packages.txt)")
    return [path, "-f", "+0 x%d" % CLOCK_RATE]


def session(navrec, *args, prefix=(), **receiver_kw):
    """Runs navrec against a simulated receiver; gives the process and the
    receiver, after checking that navrec kept to the link protocol."""
    with Receiver(**receiver_kw) as r:
        p = run([*prefix, navrec, "-p", r.path, *args])
    assert r.errors == [], r.errors
    return p, r


def fast_session(navrec, *args, **receiver_kw):
    """session() with navrec's clock sped up. The receiver answers each
    request in one burst: every wait of its own between the packets of an
    answer would count CLOCK_RATE times over on navrec's clock."""
    return session(navrec, *args, prefix=fast_clock(), burst=True, **receiver_kw)


def dump_lines(tag, data):
    """The diagnostic dump of some bytes: ten to a line."""
    out = []
    for i in range(0, len(data), 10):
        chunk = data[i:i + 10]
        numbers = "".join("%03d " % b for b in chunk).ljust(40)
        chars = "".join(chr(b) if 32 <= b < 127 else "." for b in chunk)
        out.append(" %s  %s    %s\n" % (tag, numbers, chars))
    return "".join(out)
