"""The authentication database: storing and loading (encrypting and
decrypting) configurations, per record (absolute figures), and the master
password check against its peer, one PBKDF2-HMAC-SHA256 derivation of 32
bytes at 600,000 iterations by hashlib, timed in turns in this process: the
check should cost one such derivation, no less and no more.

    PYTHONPATH=build/python /usr/bin/python3 bench/auth/bench_auth.py [records] [checks]
"""
import hashlib
import os
import statistics
import sys
import tempfile
import time

from PyQt5.QtWidgets import QApplication

from orvo._core import OrvApplication, OrvAuthManager, OrvAuthMethodConfig


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    app = QApplication.instance() or QApplication([])
    folder = tempfile.mkdtemp(prefix="orvo-auth-bench-")
    OrvApplication.setAuthDbDirPath(folder)
    manager = OrvAuthManager()
    manager.init()
    manager.setMasterPassword("bench-master")
    configs = []
    for i in range(count):
        c = OrvAuthMethodConfig("Basic")
        c.setName("config %d" % i)
        c.setConfigMap({"username": "user%d" % i, "password": "secret-%d" % i})
        configs.append(c)
    start = time.perf_counter()
    for c in configs:
        manager.storeAuthenticationConfig(c)
    store = time.perf_counter() - start
    loaded = OrvAuthMethodConfig()
    start = time.perf_counter()
    for c in configs:
        manager.loadAuthenticationConfig(c.id(), loaded, True)
    load = time.perf_counter() - start
    checks, peers = [], []
    salt = os.urandom(16)
    for _ in range(rounds):
        manager.clearMasterPassword()
        start = time.perf_counter()
        assert manager.setMasterPassword("bench-master")
        checks.append(time.perf_counter() - start)
        start = time.perf_counter()
        hashlib.pbkdf2_hmac("sha256", b"bench-master", salt, 600000, 32)
        peers.append(time.perf_counter() - start)
    ratios = [c / p for c, p in zip(checks, peers)]
    print("store (encrypt) %.1f us per record, load (decrypt) %.1f us per record over %d records"
          % (store / count * 1e6, load / count * 1e6, count))
    print("master password check %.3f s median [%.3f-%.3f]; hashlib PBKDF2-HMAC-SHA256, 600000 iterations,"
          " 32 bytes: %.3f s median [%.3f-%.3f]" % (statistics.median(checks), min(checks), max(checks),
                                                   statistics.median(peers), min(peers), max(peers)))
    print("check / peer: median %.2f [%.2f-%.2f] over %d pairs"
          % (statistics.median(ratios), min(ratios), max(ratios), rounds))
    print("load %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
