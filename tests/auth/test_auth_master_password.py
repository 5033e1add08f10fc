"""The master password: how its key and verifier are derived (checked
against hashlib and cryptography), databases of the split layout opened and
rewritten, what stays in memory, and asking for it with the manager
unlocked."""
import base64
import hashlib
import json
import os
import re
import sqlite3
import subprocess
import sys
import textwrap
import threading

import pytest
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

from orvo._core import OrvApplication, OrvAuthManager, OrvAuthMethodConfig

KEY_LABEL = b"orvo auth: record key"
VERIFIER_LABEL = b"orvo auth: verifier"


def pbkdf2(password, salt, iterations, size):
    return hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, size)


def hkdf(secret, label):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=label).derive(secret)


def seal(key, context, plain):
    """A record as the database stores it: "v1:" and base64 of nonce, tag, ciphertext."""
    nonce = os.urandom(12)
    sealed = AESGCM(key).encrypt(nonce, plain, context.encode())
    return "v1:" + base64.b64encode(nonce + sealed[-16:] + sealed[:-16]).decode()


def unseal(key, context, text):
    raw = base64.b64decode(text[3:])
    return AESGCM(key).decrypt(raw[:12], raw[28:] + raw[12:28], context.encode())


def stored_row(path):
    with sqlite3.connect(path) as db:
        salt, iterations, verifier = db.execute("SELECT salt, iterations, verifier FROM auth_pass").fetchone()
    return base64.b64decode(salt), iterations, verifier


def sealed_values(path):
    """{(table, key column, key): (context, sealed text)} of every sealed value."""
    with sqlite3.connect(path) as db:
        values = {("auth_configs", "id", i): ("config:" + i, c) for i, c in db.execute("SELECT id, config FROM auth_configs")}
        values.update({("auth_settings", "setting", k): ("setting:" + k, v)
                       for k, v in db.execute("SELECT setting, value FROM auth_settings WHERE encrypted")})
    return values


def config(name, password):
    c = OrvAuthMethodConfig("Basic")
    c.setName(name)
    c.setConfigMap({"username": "alice", "password": password})
    return c


def fresh_manager(path):
    OrvApplication.setAuthDbDirPath(os.path.dirname(path))
    m = OrvAuthManager()
    OrvApplication.setAuthDbDirPath("")
    assert m.init()
    return m


def test_key_and_verifier_are_expanded_apart_from_one_derivation(manager):
    assert manager.setMasterPassword("master-1")
    c = config("a", "pw-a")
    assert manager.storeAuthenticationConfig(c)[0]
    path = manager.authenticationDbPath()
    salt, iterations, verifier = stored_row(path)
    assert iterations == 600000 and len(salt) == 16
    secret = pbkdf2("master-1", salt, iterations, 32)
    assert verifier == "v2:" + base64.b64encode(hkdf(secret, VERIFIER_LABEL)).decode()
    context, text = sealed_values(path)[("auth_configs", "id", c.id())]
    assert json.loads(unseal(hkdf(secret, KEY_LABEL), context, text)) == {"username": "alice", "password": "pw-a"}


def split_layout(path, password):
    """Rewrites a database of the current layout as the split layout wrote
    it: the key and verifier cut from one 64-byte derivation."""
    salt, iterations, _ = stored_row(path)
    secret = pbkdf2(password, salt, iterations, 32)
    new_key = hkdf(secret, KEY_LABEL)
    split = pbkdf2(password, salt, iterations, 64)
    with sqlite3.connect(path) as db:
        for (table, column, key), (context, text) in sealed_values(path).items():
            value = "value" if table == "auth_settings" else "config"
            db.execute("UPDATE %s SET %s = ? WHERE %s = ?" % (table, value, column),
                       (seal(split[:32], context, unseal(new_key, context, text)), key))
        db.execute("UPDATE auth_pass SET verifier = ?", (base64.b64encode(split[32:]).decode(),))
    return split[:32]


@pytest.mark.parametrize("damaged", [False, True])
def test_database_of_the_split_layout_opens_and_is_rewritten_in_one_transaction(qapp, manager, damaged):
    assert manager.setMasterPassword("master-1")
    configs = [config("a", "pw-a"), config("b", "pw-b")]
    for c in configs:
        assert manager.storeAuthenticationConfig(c)[0]
    assert manager.storeAuthSetting("hidden", "t0p", encrypt=True)
    path = manager.authenticationDbPath()
    old_key = split_layout(path, "master-1")
    if damaged:
        with sqlite3.connect(path) as db:
            db.execute("UPDATE auth_configs SET config = ? WHERE id = ?",
                       (seal(os.urandom(32), "config:" + configs[1].id(), b"{}"), configs[1].id()))
    before = open(path, "rb").read()
    m = fresh_manager(path)
    messages = []
    m.messageOut.connect(lambda message, tag, level: messages.append((message, level)))
    assert not m.setMasterPassword("master-2")
    assert open(path, "rb").read() == before
    assert m.setMasterPassword("master-1")
    assert m.masterPasswordSame("master-1") and not m.masterPasswordSame("master-2") and m.verifyMasterPassword()
    loaded = OrvAuthMethodConfig()
    assert m.loadAuthenticationConfig(configs[0].id(), loaded, True)[0] and loaded.config("password") == "pw-a"
    assert m.getAuthSetting("hidden", decrypt=True) == "t0p"
    salt, iterations, verifier = stored_row(path)
    if damaged:
        # one record that does not open keeps the whole file as it was
        assert open(path, "rb").read() == before
        assert any(level == OrvAuthManager.CRITICAL for _, level in messages)
        return
    # the same derivation's secret, expanded now: no second derivation
    assert verifier == "v2:" + base64.b64encode(hkdf(old_key, VERIFIER_LABEL)).decode()
    new_key = hkdf(old_key, KEY_LABEL)
    values = sealed_values(path)
    assert len(values) == 3
    for context, text in values.values():
        unseal(new_key, context, text)
        with pytest.raises(Exception):
            unseal(old_key, context, text)
    rewritten = open(path, "rb").read()
    m.clearMasterPassword()
    assert m.setMasterPassword("master-1") and open(path, "rb").read() == rewritten
    assert fresh_manager(path).setMasterPassword("master-1")


@pytest.mark.parametrize("rewrite", ["reset", "split layout"])
def test_a_record_committed_while_the_rewrite_waits_is_sealed_again(qapp, manager, rewrite):
    """Another connection (another process on the same profile) commits a
    record sealed under the old key while the rewrite waits for the write
    lock: the rewrite reads the records once it holds the lock, so that
    record opens with the new key too."""
    assert manager.setMasterPassword("master-1")
    first, late = config("first", "pw-first"), config("late", "pw-late")
    for c in (first, late):
        assert manager.storeAuthenticationConfig(c)[0]
    path = manager.authenticationDbPath()
    if rewrite == "split layout":
        split_layout(path, "master-1")
        m, password = fresh_manager(path), "master-1"
    else:
        m, password = manager, "master-2"
    with sqlite3.connect(path) as db:
        row = db.execute("SELECT * FROM auth_configs WHERE id = ?", (late.id(),)).fetchone()
        db.execute("DELETE FROM auth_configs WHERE id = ?", (late.id(),))
    db.close()
    other = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
    other.execute("BEGIN IMMEDIATE")
    other.execute("INSERT INTO auth_configs VALUES (%s)" % ", ".join("?" * len(row)), row)
    # the rewrite derives its keys (a fraction of a second each), then waits
    # for the lock that this connection gives up after 3 s
    committer = threading.Timer(3.0, other.execute, ("COMMIT",))
    committer.start()
    try:
        if rewrite == "reset":
            assert m.resetMasterPassword("master-2", "master-1", False)[0]
        else:
            assert m.setMasterPassword("master-1")
    finally:
        committer.join()
        other.close()
    reopened = fresh_manager(path)
    assert reopened.setMasterPassword(password)
    for c, secret in ((first, "pw-first"), (late, "pw-late")):
        loaded = OrvAuthMethodConfig()
        assert reopened.loadAuthenticationConfig(c.id(), loaded, True)[0] and loaded.config("password") == secret
    assert stored_row(path)[2].startswith("v2:")


def scan(pid, needles):
    """The needles found in the memory of process pid."""
    found = set()
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as mem:
        for line in maps:
            start, end, perms = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+)", line).groups()
            if not perms.startswith("rw"):
                continue
            try:
                mem.seek(int(start, 16))
                data = mem.read(int(end, 16) - int(start, 16))
            except OSError:
                continue
            found.update(n for n in needles if n in data)
    return found


def test_only_the_derived_key_is_kept_and_it_is_overwritten_when_cleared(tmp_path):
    # The child never builds the passwords' UTF-16 form itself: only the
    # library's strings hold it. Freed memory is overwritten (no thread
    # caches), so what is found is still held.
    code = textwrap.dedent("""
        import sys
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import OrvApplication, OrvAuthManager
        first, second = sys.argv[1], sys.argv[2]
        OrvApplication.setAuthDbDirPath(sys.argv[3])
        m = OrvAuthManager()
        assert m.init() and m.setMasterPassword(first) and m.masterPasswordSame(first) and m.verifyMasterPassword()
        assert m.storeAuthSetting("k", "v", True)
        print("set", flush=True); sys.stdin.readline()
        assert m.resetMasterPassword(second, first, False)[0] and m.getAuthSetting("k", None, True) == "v"
        print("reset", flush=True); sys.stdin.readline()
        m.clearMasterPassword()
        print("cleared", flush=True); sys.stdin.readline()
    """)
    first, second = "first-" + os.urandom(8).hex(), "second-" + os.urandom(8).hex()
    env = dict(os.environ, MALLOC_PERTURB_="165", GLIBC_TUNABLES="glibc.malloc.tcache_count=0",
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", code, first, second, str(tmp_path)], env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    seen = {}
    try:
        for step in ("set", "reset", "cleared"):
            assert child.stdout.readline().strip() == step
            salt, iterations, _ = stored_row(str(tmp_path / "orvo-auth.db"))
            key = hkdf(pbkdf2(second if step != "set" else first, salt, iterations, 32), KEY_LABEL)
            needles = {first.encode("utf-16-le"): "first", second.encode("utf-16-le"): "second", key: "key"}
            seen[step] = sorted(needles[n] for n in scan(child.pid, needles))
            child.stdin.write("\n")
            child.stdin.flush()
    finally:
        child.stdin.close()
        child.wait(30)
    assert seen == {"set": ["key"], "reset": ["key"], "cleared": []}


# A provider that, before answering, waits for another thread that uses the
# manager, as a provider waiting for a GUI thread does. The wait has a
# time-out, but a thread blocked in the manager may hold the interpreter
# lock: the child runs under a time-out of its own.
WAITING_PROVIDER = """
import json, sys, tempfile, threading
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import OrvApplication, OrvAuthManager, OrvAuthMethodConfig, OrvCredentials
OrvApplication.setAuthDbDirPath(tempfile.mkdtemp(dir=sys.argv[1]))
m = OrvAuthManager()
c = OrvAuthMethodConfig("Basic")
c.setConfigMap({"password": "pw-a"})
assert m.init() and m.setMasterPassword("master-1") and m.storeAuthSetting("k", "v", True)
assert m.storeAuthenticationConfig(c)[0]
m.clearMasterPassword()

class Waiting(OrvCredentials):
    finished = []

    def requestMasterPassword(self, password, stored):
        other = threading.Thread(target=m.configIds)
        other.start()
        other.join(5)
        self.finished.append(not other.is_alive())
        return True, "master-1"

    def request(self, realm, user, password, message):
        return False, user, password

provider = Waiting()
provider.setInstance(provider)
result = eval(sys.argv[2])
print(json.dumps([result, provider.finished]))
"""


@pytest.mark.parametrize("call, result", [
    ("m.setMasterPassword()", True),
    ("m.storeAuthSetting('new', 'v', True)", True),
    ("m.getAuthSetting('k', None, True)", "v"),
    ("m.loadAuthenticationConfig(m.configIds()[0], OrvAuthMethodConfig(), True)[0]", True),
])
def test_the_password_is_asked_with_the_manager_unlocked(tmp_path, call, result):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    try:
        proc = subprocess.run([sys.executable, "-c", WAITING_PROVIDER, str(tmp_path), call], env=env,
                              capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        proc = None
    assert proc is not None, "the manager stayed locked while the provider was asked"
    assert proc.returncode == 0, proc.stderr
    assert json.loads(proc.stdout.splitlines()[-1]) == [result, [True]]
