"""Threads sharing the authentication manager and the credentials provider.

A thread may be inside the manager, holding its lock, while Python code
runs: a slot connected directly to a signal the manager emits, or code
that holds the lock that `mutex()` hands out. Another thread's call into
the manager (or into a method that loads its configuration through the
manager, or into the provider while a thread holds the provider's lock)
waits for that lock; it must let the interpreter lock go while it waits,
or the first thread can never finish and both stay blocked.

Each case runs in a child interpreter. The child lengthens the switch
interval, so that a thread keeps the interpreter lock until it blocks or
waits: the thread that holds the manager waits on an event that the main
thread sets just before its call, and can only go on once that call has
let the interpreter lock go. A call that keeps it blocks the child for
good; the child then ends itself after TIMEOUT seconds, and the parent
notes the call and starts a new child from the next one."""
import json
import os
import subprocess
import sys

import pytest

TIMEOUT = 15

CHILD = r"""
import faulthandler, json, os, sys, tempfile, threading
from PyQt5.QtCore import Qt, QUrl
from PyQt5.QtNetwork import QNetworkRequest, QSslError
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from authpeers import MasterProvider
from orvo._core import (OrvApplication, OrvAuthCertUtils, OrvAuthConfigSslServer, OrvAuthManager,
                        OrvAuthMethodConfig, OrvCredentials, OrvDataSourceURI)

pki, folder, holder, start, timeout = sys.argv[1:6]
calls = json.loads(sys.stdin.read())


def path(name):
    return os.path.join(pki, name)


OrvApplication.setAuthDbDirPath(tempfile.mkdtemp(dir=folder))
m = OrvAuthManager.instance()
provider = MasterProvider("master-1")
provider.setInstance(provider)
assert m.init() and m.setMasterPassword("master-1")
basic = OrvAuthMethodConfig("Basic")
basic.setUri("http://127.0.0.1/")
basic.setConfigMap({"username": "alice", "password": "pw-a"})
assert m.storeAuthenticationConfig(basic)[0]
cfg = basic.id()
spare = OrvAuthMethodConfig(basic)
spare.setId("")
assert m.storeAuthenticationConfig(spare)[0]
basic_method = m.authMethod("Basic")
uri = OrvDataSourceURI()
uri.setConnection("h", "5432", "db", "", "", OrvDataSourceURI.SSLprefer, cfg)
request = QNetworkRequest(QUrl("http://127.0.0.1/"))
cert = OrvAuthCertUtils.certFromFile(path("client.pem"))
key = OrvAuthCertUtils.keyFromFile(path("client.key"))
ca = OrvAuthCertUtils.certFromFile(path("ca.pem"))
sha = OrvAuthCertUtils.shaHexForCert(ca)
ident = OrvAuthCertUtils.shaHexForCert(cert)
assert m.storeCertIdentity(cert, key) and m.storeCertAuthority(ca)
server = OrvAuthConfigSslServer()
server.setSslHostPort("127.0.0.1:8443")
server.setSslCertificate(ca)
server.setSslIgnoredErrorEnums([QSslError.SelfSignedCertificate])
assert m.storeSslCertCustomConfig(server)
errors = [QSslError(QSslError.SelfSignedCertificate, ca)]
provider.put("realm", "bob", "pw-b")
trusted = OrvAuthCertUtils.Trusted
mutex = m.mutex()


# Ways for another thread to be inside the manager (or the provider) with
# Python code running: each sets holding once it is, and goes on once
# calling is set.
def hold_mutex(holding, calling):
    mutex.lock()
    holding.set()
    calling.wait()
    mutex.unlock()


def in_slot(holding, calling):
    inside[threading.get_ident()] = (holding, calling)
    m.storeAuthSetting("held", "v")


inside = {}


def slot():
    events = inside.pop(threading.get_ident(), None)
    if events:
        events[0].set()
        events[1].wait()


m.authDatabaseChanged.connect(slot, Qt.DirectConnection)


def hold_provider(holding, calling):
    provider.lock()
    holding.set()
    calling.wait()
    provider.unlock()


hold = {"mutex": hold_mutex, "slot": in_slot, "provider": hold_provider}[holder]
sys.setswitchinterval(3600)
for i in range(int(start), len(calls)):
    code = compile(calls[i], calls[i], "eval")
    print(i, flush=True)
    faulthandler.dump_traceback_later(float(timeout), exit=True)
    holding, calling = threading.Event(), threading.Event()
    other = threading.Thread(target=hold, args=(holding, calling))
    other.start()
    holding.wait()
    calling.set()
    eval(code)
    other.join()
    faulthandler.cancel_dump_traceback_later()
print("done", flush=True)
"""


def blocked_calls(tmp_path, pki, holder, calls):
    """The calls that kept the interpreter lock while they waited."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=str(tmp_path), XDG_RUNTIME_DIR=str(tmp_path),
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    blocked, start = [], 0
    while start < len(calls):
        proc = subprocess.run([sys.executable, "-c", CHILD, pki.dir, str(tmp_path), holder, str(start), str(TIMEOUT)],
                              input=json.dumps(calls), env=env, capture_output=True, text=True, timeout=TIMEOUT + 120)
        lines = proc.stdout.split()
        if lines and lines[-1] == "done":
            assert proc.returncode == 0, proc.stderr
            break
        # only a call that never returned ends the child this way
        assert lines and proc.returncode == 1 and "Timeout (" in proc.stderr, proc.stderr
        blocked.append(calls[int(lines[-1])])
        start = int(lines[-1]) + 1
    return blocked


# Calls that take the manager's lock, by what they deal with; those that
# change much come last.
DATABASE = [
    "m.init()",
    "m.setMasterPassword(True)",
    "m.setMasterPassword('master-1')",
    "m.verifyMasterPassword()",
    "m.masterPasswordIsSet()",
    "m.masterPasswordHashInDb()",
    "m.masterPasswordSame('master-1')",
    "m.storeAuthSetting('k', 'v', True)",
    "m.getAuthSetting('k', None, True)",
    "m.existsAuthSetting('k')",
    "m.removeAuthSetting('k')",
    "m.backupAuthenticationDatabase()",
    "m.clearMasterPassword()",
    "m.resetMasterPassword('master-2', 'master-1', False)",
    "m.eraseAuthenticationDatabase(False)",
]
CONFIGURATIONS = [
    "m.registerCoreAuthMethods()",
    "m.authMethodsKeys()",
    "m.authMethod('Basic')",
    "m.supportedAuthMethodExpansions('Basic')",
    "m.availableAuthMethodConfigs()",
    "m.updateConfigAuthMethods()",
    "m.configIds()",
    "m.configIdUnique('abcdefg')",
    "m.hasConfigId(cfg)",
    "m.uniqueConfigId()",
    "m.configAuthMethod(cfg)",
    "m.configAuthMethodKey(cfg)",
    "m.updateAuthenticationConfig(basic)",
    "m.loadAuthenticationConfig(cfg, spare, True)",
    "m.updateNetworkRequest(request, cfg)",
    "m.updateNetworkReply(None, cfg)",
    "m.updateDataSourceUriItems(['host=h'], cfg, 'postgres')",
    "basic_method.updateNetworkRequest(request, cfg)",
    "basic_method.updateDataSourceUriItems(['host=h'], cfg, 'postgres')",
    "uri.connectionInfo()",
    "uri.uri()",
    "m.clearCachedConfig(cfg)",
    "m.clearAllCachedConfigs()",
    "m.storeAuthenticationConfig(OrvAuthMethodConfig('Basic'))",
    "m.removeAuthenticationConfig(spare.id())",
    "m.removeAllAuthenticationConfigs()",
]
CERTIFICATES = [
    "m.storeCertIdentity(cert, key)",
    "m.getCertIdentity(ident)",
    "m.getCertIdentityBundleToPem(ident)",
    "m.getCertIdentities()",
    "m.getCertIdentityIds()",
    "m.existsCertIdentity(ident)",
    "m.storeSslCertCustomConfig(server)",
    "m.getSslCertCustomConfig(sha, '127.0.0.1:8443')",
    "m.getSslCertCustomConfigByHost('127.0.0.1:8443')",
    "m.getSslCertCustomConfigs()",
    "m.existsSslCertCustomConfig(sha, '127.0.0.1:8443')",
    "m.dumpIgnoredSslErrorsCache_()",
    "m.updateIgnoredSslErrorsCacheFromConfig(server)",
    "m.updateIgnoredSslErrorsCache(sha + ':127.0.0.1:8443', errors)",
    "m.rebuildIgnoredSslErrorCache()",
    "m.storeCertAuthorities([ca])",
    "m.storeCertAuthority(ca)",
    "m.getCertAuthority(sha)",
    "m.existsCertAuthority(ca)",
    "m.getExtraFileCAs()",
    "m.getDatabaseCAs()",
    "m.getMappedDatabaseCAs()",
    "m.rebuildCaCertsCache()",
    "m.storeCertTrustPolicy(ca, trusted)",
    "m.getCertTrustPolicy(ca)",
    "m.getCertificateTrustPolicy(ca)",
    "m.setDefaultCertTrustPolicy(trusted)",
    "m.defaultCertTrustPolicy()",
    "m.getCertTrustCache()",
    "m.rebuildCertTrustCache()",
    "m.getTrustedCaCerts()",
    "m.getUntrustedCaCerts()",
    "m.rebuildTrustedCaCertsCache()",
    "m.getTrustedCaCertsCache()",
    "m.getTrustedCaCertsPemText()",
    "m.initSslCaches()",
    "m.removeCertTrustPolicy(ca)",
    "m.removeCertTrustPolicies([ca])",
    "m.removeSslCertCustomConfig(sha, '127.0.0.1:8443')",
    "m.removeCertAuthority(ca)",
    "m.removeCertIdentity(ident)",
]
PROVIDER = [
    "provider.put('realm', 'bob', 'pw-b')",
    "provider.get('realm', '', '')",
    "(provider.lock(), provider.unlock())",
]


@pytest.mark.parametrize("holder, calls", [
    ("mutex", DATABASE),
    ("slot", DATABASE),
    ("mutex", CONFIGURATIONS),
    ("slot", CONFIGURATIONS),
    ("mutex", CERTIFICATES),
    ("slot", CERTIFICATES),
    ("provider", PROVIDER),
], ids=["database-mutex", "database-slot", "configurations-mutex", "configurations-slot",
        "certificates-mutex", "certificates-slot", "provider"])
def test_a_call_that_waits_for_a_lock_lets_the_interpreter_lock_go(tmp_path, pki, holder, calls):
    assert blocked_calls(tmp_path, pki, holder, calls) == []


# Reading keys, bundles and many certificates takes milliseconds (key
# derivations, decryption, parsing). The probe: a thread is waiting for the
# interpreter lock while the main thread repeats the call; with the long
# switch interval it gets the lock only if a call lets it go.
RELEASING_CHILD = r"""
import json, os, sys, threading, time
from orvo._core import OrvAuthCertUtils, OrvPkiBundle

pki, folder, calls = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])


def path(name):
    return os.path.join(pki, name)


with open(path("ca.pem")) as f:
    many = f.read() * 200
many_path = os.path.join(folder, "many.pem")
with open(many_path, "w") as f:
    f.write(many)
authorities = OrvAuthCertUtils.certsFromString(many)
sys.setswitchinterval(3600)
released = {}
for call in calls:
    code = compile(call, call, "eval")
    inside, seen, go = True, [], threading.Event()
    other = threading.Thread(target=lambda: (go.wait(), seen.append(inside)))
    other.start()
    go.set()
    end = time.monotonic() + 3
    while not seen and time.monotonic() < end:
        eval(code)
    inside = False
    other.join()
    released[call] = seen[0]
print(json.dumps(released))
"""

SLOW = [
    "OrvAuthCertUtils.certsFromFile(many_path)",
    "OrvAuthCertUtils.certsFromString(many)",
    "OrvAuthCertUtils.mapDigestToCerts(authorities)",
    "OrvAuthCertUtils.keyFromFile(path('client-enc.key'), 'key-pass-1')",
    "OrvAuthCertUtils.certKeyBundleToPem(path('client.pem'), path('client-enc.key'), 'key-pass-1')",
    "OrvAuthCertUtils.pkcs12BundleToPem(path('client.p12'), 'p12-pass-1')",
    "OrvPkiBundle.fromPemPaths(path('client.pem'), path('client-enc.key'), 'key-pass-1')",
    "OrvPkiBundle.fromPkcs12Paths(path('client.p12'), 'p12-pass-1')",
]


def test_slow_certificate_and_key_work_lets_the_interpreter_lock_go(tmp_path, pki):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    proc = subprocess.run([sys.executable, "-c", RELEASING_CHILD, pki.dir, str(tmp_path), json.dumps(SLOW)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    released = json.loads(proc.stdout.splitlines()[-1])
    assert [call for call in SLOW if not released[call]] == []
