"""The authentication database: storing and loading (encrypting and
decrypting) configurations, per record, and the master password check with
the key derivation's cost. There is no peer: the figures are absolute.

    PYTHONPATH=build/python /usr/bin/python3 bench/auth/bench_auth.py [records]
"""
import os
import statistics
import sys
import tempfile
import time

from PyQt5.QtWidgets import QApplication

from orvo._core import OrvApplication, OrvAuthManager, OrvAuthMethodConfig


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000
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
    checks = []
    for _ in range(5):
        manager.clearMasterPassword()
        start = time.perf_counter()
        assert manager.setMasterPassword("bench-master")
        checks.append(time.perf_counter() - start)
    print("store (encrypt) %.1f us per record, load (decrypt) %.1f us per record over %d records"
          % (store / count * 1e6, load / count * 1e6, count))
    print("master password check %.3f s median [%.3f-%.3f] (PBKDF2-HMAC-SHA256, 600000 iterations)"
          % (statistics.median(checks), min(checks), max(checks)))
    print("load %.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
