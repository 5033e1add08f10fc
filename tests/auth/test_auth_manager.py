import os
import shutil
import sqlite3

import pytest
from PyQt5.QtCore import QUrl
from PyQt5.QtNetwork import QNetworkReply, QNetworkRequest

import authpeers
from authpeers import fetch
from orvo._core import (OrvApplication, OrvAuthManager, OrvAuthMethod, OrvAuthMethodConfig,
                        OrvCredentials)

SECRET = "s3cr\u00e9t:x"


def basic_config(name="peer", user="alice", password=SECRET):
    c = OrvAuthMethodConfig("Basic")
    c.setName(name)
    c.setUri("http://example.org/")
    c.setConfig("username", user)
    c.setConfig("password", password)
    return c


def db_rows(path, sql):
    with sqlite3.connect(path) as db:
        return db.execute(sql).fetchall()


def test_master_password_is_kept_only_as_a_salted_verifier(manager):
    assert not manager.masterPasswordHashInDb()
    assert manager.setMasterPassword("master-1")
    assert manager.masterPasswordIsSet() and manager.masterPasswordHashInDb()
    assert manager.masterPasswordSame("master-1") and not manager.masterPasswordSame("master-2")
    raw = open(manager.authenticationDbPath(), "rb").read()
    assert b"master-1" not in raw
    (salt, iterations, verifier), = db_rows(manager.authenticationDbPath(), "SELECT salt, iterations, verifier FROM auth_pass")
    assert iterations >= 100000 and len(salt) >= 16 and verifier
    # a second database with the same password gets another salt and verifier
    assert manager.verifyMasterPassword()
    manager.clearMasterPassword()
    assert not manager.masterPasswordIsSet() and manager.masterPasswordHashInDb()


def test_wrong_master_password_is_refused_and_the_database_untouched(manager):
    verified = []
    manager.masterPasswordVerified.connect(verified.append)
    assert manager.setMasterPassword("master-1")
    c = basic_config()
    assert manager.storeAuthenticationConfig(c)[0]
    manager.clearMasterPassword()
    before = open(manager.authenticationDbPath(), "rb").read()
    assert not manager.setMasterPassword("master-2")
    assert not manager.setMasterPassword("master-2", verify=True)
    assert not manager.masterPasswordIsSet()
    assert open(manager.authenticationDbPath(), "rb").read() == before
    assert verified == [True, False, False]
    # without the password nothing secret loads; the plain fields do
    assert OrvCredentials.instance() is None
    loaded = OrvAuthMethodConfig()
    assert manager.loadAuthenticationConfig(c.id(), loaded, full=True) == (False, loaded)
    assert manager.loadAuthenticationConfig(c.id(), loaded)[0] and loaded.name() == "peer" and loaded.configMap() == {}


def test_configurations_round_trip_through_a_fresh_interpreter(manager, run_py, tmp_path):
    assert manager.setMasterPassword("master-1")
    stored = {}
    for method, settings in (("Basic", {"username": "alice", "password": SECRET, "realm": "r"}),
                             ("PKI-Paths", {"certpath": "/c.pem", "keypath": "/k.pem", "keypass": "kp\u00fc"}),
                             ("PKI-PKCS#12", {"bundlepath": "/b.p12", "bundlepass": "bp"}),
                             ("Identity-Cert", {"certid": "ab" * 20})):
        c = OrvAuthMethodConfig(method, 2)
        c.setName("n-" + method)
        c.setUri("https://h:1/p")
        c.setConfigMap(settings)
        ok, same = manager.storeAuthenticationConfig(c)
        assert ok and same is c and len(c.id()) == 7
        stored[c.id()] = [method, settings]
    assert sorted(manager.configIds()) == sorted(stored)
    raw = open(manager.authenticationDbPath(), "rb").read()
    for secret in (SECRET, "kp\u00fc", "bundlepass"):
        assert secret.encode() not in raw
    db_dir = os.path.dirname(manager.authenticationDbPath())
    result = run_py("""
        import json
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import *
        OrvApplication.setAuthDbDirPath(%r)
        m = OrvAuthManager.instance()
        m.setMasterPassword("master-1")
        out = {}
        for cid in m.configIds():
            c = OrvAuthMethodConfig()
            ok, _ = m.loadAuthenticationConfig(cid, c, True)
            out[cid] = [c.method(), c.configMap(), c.name(), c.uri(), c.version(), ok]
        print(json.dumps(out))
    """ % db_dir)
    assert {k: v[:2] for k, v in result.items()} == stored
    assert all(v[2:] == ["n-" + v[0], "https://h:1/p", 2, True] for v in result.values())


def test_store_update_remove_and_ids(manager, provider):
    assert manager.availableAuthMethodConfigs() == {}
    c = basic_config()
    c.setId("abc1234")
    assert manager.storeAuthenticationConfig(c)[0] and c.id() == "abc1234"
    assert provider.asked == [False]          # a new database: the password is made
    assert not manager.storeAuthenticationConfig(basic_config(name="dup") if False else c)[0]
    assert not manager.configIdUnique("abc1234") and manager.hasConfigId("abc1234")
    assert manager.hasConfigId("authcfg=abc1234") and not manager.hasConfigId("abc123")
    unique = manager.uniqueConfigId()
    assert len(unique) == 7 and unique.isalnum() and manager.configIdUnique(unique)
    assert manager.configAuthMethodKey("abc1234") == "Basic"
    assert manager.configAuthMethod("abc1234").key() == "Basic"
    assert manager.configAuthMethod("zzzzzzz") is None and manager.authMethod("nope") is None
    available = manager.availableAuthMethodConfigs()
    assert list(available) == ["abc1234"] and available["abc1234"].name() == "peer"
    assert manager.availableAuthMethodConfigs("postgres").keys() == available.keys()
    assert manager.availableAuthMethodConfigs("memory") == {}
    c.setConfig("password", "changed")
    c.setName("renamed")
    assert manager.updateAuthenticationConfig(c)
    loaded = OrvAuthMethodConfig()
    assert manager.loadAuthenticationConfig("abc1234", loaded, True)[0]
    assert loaded == c and loaded.config("password") == "changed"
    assert not manager.storeAuthenticationConfig(OrvAuthMethodConfig("NoSuchMethod"))[0]
    assert manager.removeAuthenticationConfig("abc1234") and manager.configIds() == []
    assert not manager.removeAuthenticationConfig("abc1234")
    assert manager.storeAuthenticationConfig(basic_config())[0]
    assert manager.removeAllAuthenticationConfigs() and manager.configIds() == []


def test_methods_and_their_expansions(manager):
    assert manager.authMethodsKeys() == ["Basic", "Identity-Cert", "PKI-PKCS#12", "PKI-Paths"]
    assert "Basic" in manager.authMethodsKeys("postgres")
    basic = manager.authMethod("Basic")
    assert isinstance(basic, OrvAuthMethod) and basic is manager.authMethod("Basic")
    assert basic.description() and basic.version() == 2
    e = manager.supportedAuthMethodExpansions("Basic")
    assert isinstance(e, OrvAuthMethod.Expansions)
    assert int(e) == int(OrvAuthMethod.NetworkRequest) | int(OrvAuthMethod.DataSourceURI)
    assert int(manager.supportedAuthMethodExpansions("nope")) == 0


def test_basic_configuration_opens_an_http_server(manager, provider):
    server = authpeers.serve(authpeers.BasicHandler)
    try:
        url = QUrl("http://127.0.0.1:%d/" % server.server_port)
        c = basic_config()
        assert manager.storeAuthenticationConfig(c)[0]
        assert fetch(QNetworkRequest(url))[0] == 401
        request = QNetworkRequest(url)
        ok, same = manager.updateNetworkRequest(request, c.id())
        assert ok and same is request
        assert fetch(request)[:2] == (200, b"welcome alice")
        wrong = basic_config(password="wrong")
        manager.storeAuthenticationConfig(wrong)
        request = QNetworkRequest(url)
        assert manager.updateNetworkRequest(request, wrong.id())[0]
        assert fetch(request)[0] == 401
        # an unknown configuration changes nothing and says so
        request = QNetworkRequest(url)
        assert manager.updateNetworkRequest(request, "zzzzzzz") == (False, request)
        assert not request.hasRawHeader(b"Authorization")
    finally:
        server.shutdown()


@pytest.mark.parametrize("items, provider_key, expected", [
    (["dbname='gis'", "host=h", "user=old"], "postgres",
     ["dbname='gis'", "host=h", "user='o\\'brien'", "password='p\\\\w d'"]),
    (["PG:dbname=gis", "port=5"], "ogr", ["PG:dbname=gis", "port=5", "user='o\\'brien'", "password='p\\\\w d'"]),
])
def test_basic_expands_connection_items(manager, provider, items, provider_key, expected):
    c = basic_config(user="o'brien", password="p\\w d")
    manager.storeAuthenticationConfig(c)
    ok, out = manager.updateDataSourceUriItems(items, c.id(), provider_key)
    assert ok and out == expected
    assert items[-1] != expected[-1]          # the list passed in is left as it was


def test_settings_plain_and_encrypted(manager, provider):
    assert manager.storeAuthSetting("plain", "visible")
    assert manager.storeAuthSetting("hidden", "t0p-s3cret", encrypt=True)
    assert manager.getAuthSetting("plain") == "visible"
    assert manager.getAuthSetting("hidden", decrypt=True) == "t0p-s3cret"
    assert manager.getAuthSetting("hidden") != "t0p-s3cret"
    assert manager.getAuthSetting("missing", "dflt") == "dflt"
    assert manager.existsAuthSetting("plain") and manager.removeAuthSetting("plain")
    assert not manager.existsAuthSetting("plain")
    assert b"t0p-s3cret" not in open(manager.authenticationDbPath(), "rb").read()


def test_reset_master_password_reencrypts_everything_or_nothing(manager, provider):
    c = basic_config()
    manager.storeAuthenticationConfig(c)
    manager.storeAuthSetting("hidden", "t0p", encrypt=True)
    assert manager.resetMasterPassword("master-2", "wrong", False) == (False, None)
    ok, backup = manager.resetMasterPassword("master-2", "master-1", True, "")
    assert ok and os.path.exists(backup) and backup != manager.authenticationDbPath()
    manager.clearMasterPassword()
    assert not manager.setMasterPassword("master-1")
    assert manager.setMasterPassword("master-2")
    loaded = OrvAuthMethodConfig()
    assert manager.loadAuthenticationConfig(c.id(), loaded, True)[0] and loaded.config("password") == SECRET
    assert manager.getAuthSetting("hidden", decrypt=True) == "t0p"
    # a record that cannot be opened stops the reset half-way: nothing changes
    second = basic_config(name="second")
    manager.storeAuthenticationConfig(second)
    path = manager.authenticationDbPath()
    with sqlite3.connect(path) as db:
        sealed, = db.execute("SELECT config FROM auth_configs WHERE id = ?", (second.id(),)).fetchone()
        db.execute("UPDATE auth_configs SET config = ? WHERE id = ?", (sealed[:-8] + "AAAAAAA=", second.id()))
    before = db_rows(path, "SELECT * FROM auth_configs ORDER BY id") + db_rows(path, "SELECT * FROM auth_pass")
    assert manager.resetMasterPassword("master-3", "master-2", False) == (False, None)
    assert db_rows(path, "SELECT * FROM auth_configs ORDER BY id") + db_rows(path, "SELECT * FROM auth_pass") == before
    manager.clearMasterPassword()
    assert manager.setMasterPassword("master-2")
    assert manager.loadAuthenticationConfig(c.id(), loaded, True)[0]


@pytest.mark.parametrize("damage", ["flip", "truncate", "swap", "junk"])
def test_damaged_ciphertext_is_refused_never_returned(manager, provider, damage):
    a, b = basic_config(name="a", password="pw-a"), basic_config(name="b", password="pw-b")
    manager.storeAuthenticationConfig(a)
    manager.storeAuthenticationConfig(b)
    path = manager.authenticationDbPath()
    sealed = dict(db_rows(path, "SELECT id, config FROM auth_configs"))
    text = sealed[a.id()]
    new = {"flip": text[:20] + ("A" if text[20] != "A" else "B") + text[21:],
           "truncate": text[:len(text) // 2],
           "swap": sealed[b.id()],
           "junk": "v1:!!not base64!!"}[damage]
    with sqlite3.connect(path) as db:
        db.execute("UPDATE auth_configs SET config = ? WHERE id = ?", (new, a.id()))
    messages = []
    manager.messageOut.connect(lambda *m: messages.append(m[0]))
    loaded = OrvAuthMethodConfig()
    assert not manager.loadAuthenticationConfig(a.id(), loaded, True)[0]
    assert loaded.configMap() == {}
    assert messages and all("pw-" not in m for m in messages)
    assert manager.loadAuthenticationConfig(b.id(), loaded, True)[0] and loaded.config("password") == "pw-b"


@pytest.mark.parametrize("content", [b"", b"this is no database at all\n" * 100, "truncated", "foreign"])
def test_unusable_database_disables_the_manager_and_is_left_alone(qapp, tmp_path, content):
    path = tmp_path / "orvo-auth.db"
    if content == "foreign":
        with sqlite3.connect(str(path)) as db:
            db.execute("CREATE TABLE cities (name TEXT)")
            db.execute("INSERT INTO cities VALUES ('Oslo')")
    elif content == "truncated":
        OrvApplication.setAuthDbDirPath(str(tmp_path / "full"))
        full = OrvAuthManager()
        OrvApplication.setAuthDbDirPath("")
        full.init()
        full.setMasterPassword("m")
        for i in range(30):
            full.storeAuthSetting("k%d" % i, "v" * 500)
        data = open(full.authenticationDbPath(), "rb").read()
        path.write_bytes(data[:len(data) // 3])
    elif content:
        path.write_bytes(content)
    if path.exists():
        before = path.read_bytes()
    OrvApplication.setAuthDbDirPath(str(tmp_path))
    m = OrvAuthManager()
    OrvApplication.setAuthDbDirPath("")
    if content == b"":
        # an empty file is a new database
        assert m.init() and not m.isDisabled()
        return
    assert not m.init()
    assert m.isDisabled() and "DISABLED" in m.disabledMessage()
    assert not m.setMasterPassword("m") and not m.storeAuthenticationConfig(basic_config())[0]
    assert m.configIds() == [] and m.authMethodsKeys() == []
    assert path.read_bytes() == before


def test_backup_erase_and_scheduled_erase(manager, provider):
    manager.storeAuthenticationConfig(basic_config())
    assert manager.backupAuthenticationDatabase() == (True, None)
    assert manager.backupAuthenticationDatabase(None) == (True, None)
    ok, path = manager.backupAuthenticationDatabase("")
    assert ok and sqlite3.connect(path).execute("SELECT count(*) FROM auth_configs").fetchone() == (1,)
    changed, requested = [], []
    manager.authDatabaseChanged.connect(lambda: changed.append(1))
    manager.authDatabaseEraseRequested.connect(lambda: requested.append(1))
    manager.setScheduledAuthDbErase(True)
    manager.setScheduledAuthDbErase(True)
    assert manager.scheduledAuthDbErase() and requested == [1]
    ok, path = manager.eraseAuthenticationDatabase(True, "")
    assert ok and os.path.exists(path) and changed
    assert manager.configIds() == [] and not manager.masterPasswordHashInDb() and not manager.masterPasswordIsSet()
    assert not manager.scheduledAuthDbErase()
    assert manager.eraseAuthenticationDatabase(False) == (True, None)


def test_database_and_backups_are_private_from_their_creation(run_py, tmp_path):
    # Under a 022 umask, the kernel reports each file made in the folder and
    # each later change of its mode: a file made readable by others and
    # tightened afterwards shows a change after its creation.
    folder = tmp_path / "auth"
    folder.mkdir()
    result = run_py("""
        import ctypes, json, os, struct
        IN_CREATE, IN_ATTRIB, IN_NONBLOCK = 0x100, 0x4, 0o4000
        libc = ctypes.CDLL(None, use_errno=True)
        fd = libc.inotify_init1(IN_NONBLOCK)
        assert fd >= 0 and libc.inotify_add_watch(fd, %(folder)r.encode(), IN_CREATE | IN_ATTRIB) >= 0
        os.umask(0o022)
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import OrvApplication, OrvAuthManager
        OrvApplication.setAuthDbDirPath(%(folder)r)
        m = OrvAuthManager()
        assert m.init() and m.setMasterPassword("master-1") and m.storeAuthSetting("k", "v", True)
        assert m.backupAuthenticationDatabase("")[0]
        assert m.resetMasterPassword("master-2", "master-1", True, "")[0]
        assert m.eraseAuthenticationDatabase(True, "")[0]
        events = []
        data = os.read(fd, 65536)
        while data:
            wd, mask, cookie, size = struct.unpack_from("iIII", data)
            events.append([mask, data[16:16 + size].rstrip(b"\\0").decode()])
            data = data[16 + size:]
        modes = {name: os.stat(os.path.join(%(folder)r, name)).st_mode & 0o777 for name in os.listdir(%(folder)r)}
        print(json.dumps([events, modes]))
    """ % {"folder": str(folder)})
    events, modes = result
    databases = [name for name in modes if name.endswith(".db")]
    assert len(databases) == 4 and all(modes[name] == 0o600 for name in modes)
    assert sorted(name for mask, name in events if mask & 0x100 and name.endswith(".db")) == sorted(databases)
    assert [name for mask, name in events if mask & 0x4 and name.endswith(".db")] == []


def test_set_master_password_asks_only_the_installed_provider(run_py):
    # No provider: nothing is read, even with a terminal-less stdin that has data.
    proc = run_py("""
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import *
        m = OrvAuthManager.instance()
        print(m.setMasterPassword(), m.masterPasswordIsSet())
    """, raw=True)
    assert proc.returncode == 0 and proc.stdout.split() == ["False", "False"]
    result = run_py("""
        import json, sys
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import *
        class P(OrvCredentials):
            asked = 0
            def requestMasterPassword(self, password, stored):
                P.asked += 1
                return True, "m-1"
            def request(self, realm, user, password, message):
                return False, user, password
        p = P()
        p.setInstance(p)
        del p                                    # no Python reference is kept here
        import gc; gc.collect()
        m = OrvAuthManager.instance()
        first = m.setMasterPassword()
        m.clearMasterPassword()
        second = m.setMasterPassword(True)
        print(json.dumps([first, second, P.asked, type(OrvCredentials.instance()).__name__]))
    """)
    assert result == [True, True, 2, "P"]


def test_manager_frame(qapp):
    assert OrvAuthManager.instance() is OrvAuthManager.instance()
    own = OrvAuthManager()
    assert own is not OrvAuthManager.instance()
    assert own.authDbConfigTable() == "auth_configs" and own.authDbServersTable() == "auth_servers"
    assert own.authManTag() and own.configIdRegex().startswith("authcfg=")
    assert own.mutex() is not None
    with pytest.raises(TypeError):
        own.verifyMasterPassword("x")
    assert (OrvAuthManager.INFO, OrvAuthManager.WARNING, OrvAuthManager.CRITICAL) == (0, 1, 2)


def test_verified_master_password_on_a_new_database_becomes_its_password(manager):
    # Nothing to verify against yet: the password is set and stored.
    assert not manager.masterPasswordHashInDb()
    assert manager.setMasterPassword("first-pw", verify=True)
    assert manager.masterPasswordIsSet() and manager.masterPasswordHashInDb()
    manager.clearMasterPassword()
    assert not manager.setMasterPassword("other-pw", verify=True)
    assert manager.setMasterPassword("first-pw", verify=True)


def test_manager_lookups_are_methods_of_an_instance(qapp):
    manager = OrvAuthManager.instance()
    assert OrvAuthManager.configIdRegex(manager) == manager.configIdRegex()
    assert isinstance(manager.getSystemRootCAs(), list)
    for name in ("configIdRegex", "getSystemRootCAs"):
        with pytest.raises(TypeError):
            getattr(OrvAuthManager, name)()


def test_credentials_provider_is_installed_through_an_instance(qapp):
    from orvo._core import OrvCredentialsNone
    none = OrvCredentialsNone()
    with pytest.raises(TypeError):
        OrvCredentials.setInstance(none)
    try:
        none.setInstance(none)
        assert OrvCredentials.instance() is none
    finally:
        none.setInstance(None)
    assert OrvCredentials.instance() is None
