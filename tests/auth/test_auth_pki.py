"""Client certificates, keys and bundles made by openssl; an HTTPS server
that requires a client certificate signed by the test authority."""
import os

import pytest
from PyQt5.QtCore import QUrl
from PyQt5.QtNetwork import QNetworkReply, QNetworkRequest, QSsl, QSslCertificate, QSslError, QSslKey, QSslSocket

import authpeers
from authpeers import fetch
from orvo._core import (OrvAuthCertUtils, OrvAuthConfigSslServer, OrvAuthMethodConfig, OrvPkiBundle,
                        OrvPkiConfigBundle)


@pytest.fixture(scope="module")
def tls(pki):
    server = authpeers.tls_server(pki)
    yield "https://127.0.0.1:%d/" % server.server_port
    server.shutdown()


def pki_configs(pki):
    paths = OrvAuthMethodConfig("PKI-Paths")
    paths.setConfigMap({"certpath": pki.path("client.pem"), "keypath": pki.path("client-enc.key"),
                        "keypass": pki.KEY_PASS, "capath": pki.path("ca.pem")})
    p12 = OrvAuthMethodConfig("PKI-PKCS#12")
    p12.setConfigMap({"bundlepath": pki.path("client.p12"), "bundlepass": pki.P12_PASS})
    return {"paths": paths, "p12": p12}


@pytest.mark.parametrize("kind", ["paths", "p12", "identity"])
def test_client_certificate_opens_the_server_that_requires_one(manager, provider, pki, tls, kind):
    if kind == "identity":
        cert = OrvAuthCertUtils.certFromFile(pki.path("client.pem"))
        key = OrvAuthCertUtils.keyFromFile(pki.path("client-enc.key"), pki.KEY_PASS)
        assert manager.storeCertIdentity(cert, key)
        config = OrvAuthMethodConfig("Identity-Cert")
        config.setConfig("certid", OrvAuthCertUtils.shaHexForCert(cert))
    else:
        config = pki_configs(pki)[kind]
    assert manager.storeAuthenticationConfig(config)[0]
    ca = OrvAuthCertUtils.certsFromFile(pki.path("ca.pem"))
    bare = QNetworkRequest(QUrl(tls))
    ssl = bare.sslConfiguration()
    ssl.setCaCertificates(ssl.caCertificates() + ca)
    bare.setSslConfiguration(ssl)
    status, body, error = fetch(QNetworkRequest(bare))
    assert status is None and error != QNetworkReply.NoError          # refused without a certificate
    request = QNetworkRequest(bare)
    assert manager.updateNetworkRequest(request, config.id())[0]
    assert fetch(request)[:2] == (200, b"hello alice")
    raw = open(manager.authenticationDbPath(), "rb").read()
    for secret in (pki.KEY_PASS, pki.P12_PASS):
        assert secret.encode() not in raw
    assert b"PRIVATE KEY" not in raw


def test_pkcs12_and_pem_files_open_only_with_their_pass_phrase(pki, tmp_path):
    good = OrvPkiBundle.fromPkcs12Paths(pki.path("client.p12"), pki.P12_PASS)
    assert not good.isNull() and good.isValid()
    assert OrvAuthCertUtils.resolvedCertName(good.clientCert()) == "alice"
    assert [OrvAuthCertUtils.resolvedCertName(c) for c in good.caChain()] == ["Orvo Test CA"]
    assert good.certId() == OrvAuthCertUtils.shaHexForCert(OrvAuthCertUtils.certFromFile(pki.path("client.pem")))
    assert OrvPkiBundle.fromPkcs12Paths(pki.path("client.p12"), "wrong").isNull()
    assert OrvPkiBundle.fromPkcs12Paths(pki.path("client.p12")).isNull()
    assert OrvAuthCertUtils.pkcs12BundleToPem(pki.path("client.p12"), "wrong") == []
    pems = OrvAuthCertUtils.pkcs12BundleToPem(pki.path("client.p12"), pki.P12_PASS)
    assert len(pems) == 3 and "ENCRYPTED PRIVATE KEY" in pems[1]
    assert "ENCRYPTED" not in OrvAuthCertUtils.pkcs12BundleToPem(pki.path("client.p12"), pki.P12_PASS, reencrypt=False)[1]
    assert OrvAuthCertUtils.keyFromFile(pki.path("client-enc.key"), "wrong").isNull()
    assert OrvAuthCertUtils.keyFromFile(pki.path("client-enc.key")).isNull()
    assert not OrvAuthCertUtils.keyFromFile(pki.path("client-enc.key"), pki.KEY_PASS).isNull()
    assert not OrvAuthCertUtils.keyFromFile(pki.path("client.key")).isNull()
    pem = OrvPkiBundle.fromPemPaths(pki.path("client.pem"), pki.path("client-enc.key"), pki.KEY_PASS)
    assert pem.isValid() and pem.clientKey().algorithm() == QSsl.Rsa
    assert OrvPkiBundle.fromPemPaths(pki.path("client.pem"), pki.path("client-enc.key"), "nope").isNull()
    # junk around, inside and instead of PEM
    text = open(pki.path("client.pem")).read()
    junk = {"before": "junk\x00\xff" + text, "cut": text[: len(text) // 2], "garbage": "\x00" * 5000,
            "binary": None}
    for name, content in junk.items():
        path = tmp_path / (name + ".pem")
        if content is None:
            path.write_bytes(os.urandom(100000))
        else:
            path.write_text(content, encoding="latin-1")
        certs = OrvAuthCertUtils.certsFromFile(str(path))
        assert len(certs) <= 1 and all(not c.isNull() for c in certs)
        assert OrvAuthCertUtils.keyFromFile(str(path)).isNull()
        assert OrvPkiBundle.fromPkcs12Paths(str(path), "x").isNull()
    assert OrvAuthCertUtils.certsFromFile(str(tmp_path / "missing.pem")) == []


def test_certificate_usages_and_names(pki):
    ca = OrvAuthCertUtils.certFromFile(pki.path("ca.pem"))
    server = OrvAuthCertUtils.certFromFile(pki.path("server.pem"))
    client = OrvAuthCertUtils.certFromFile(pki.path("client.pem"))
    assert OrvAuthCertUtils.certificateIsAuthority(ca) and OrvAuthCertUtils.certificateIsIssuer(ca)
    assert not OrvAuthCertUtils.certificateIsAuthority(client)
    assert OrvAuthCertUtils.certificateIsSslServer(server) and not OrvAuthCertUtils.certificateIsSslClient(server)
    assert OrvAuthCertUtils.certificateIsSslClient(client) and not OrvAuthCertUtils.certificateIsSslServer(client)
    usages = OrvAuthCertUtils.certificateUsageTypes(client)
    assert usages == [OrvAuthCertUtils.TlsClientUsage] and isinstance(usages[0], OrvAuthCertUtils.CertUsageType)
    sha = OrvAuthCertUtils.shaHexForCert(ca)
    assert len(sha) == 40 and OrvAuthCertUtils.shaHexForCert(ca, True) == OrvAuthCertUtils.getColonDelimited(sha.upper())
    assert OrvAuthCertUtils.getColonDelimited("abcdef") == "ab:cd:ef"
    assert OrvAuthCertUtils.resolvedCertName(client, True) == "Orvo Test CA"
    assert list(OrvAuthCertUtils.mapDigestToCerts([ca, client])) == sorted([sha, OrvAuthCertUtils.shaHexForCert(client)])
    assert OrvAuthCertUtils.mapDigestToCerts([]) == {} and OrvAuthCertUtils.mapDigestToSslConfigs([]) == {}
    with pytest.raises(TypeError):
        OrvAuthCertUtils.mapDigestToSslConfigs([None])
    assert OrvAuthCertUtils.certsFromString(open(pki.path("ca.pem")).read())[0] == ca
    assert OrvAuthCertUtils.getCertTrustName(OrvAuthCertUtils.Trusted) == "Trusted"
    assert OrvAuthCertUtils.sslErrorEnumString(QSslError.SelfSignedCertificate)
    path = OrvAuthCertUtils.pemTextToTempFile("orvo-test-ca.pem", ca.toPem())
    try:
        assert open(path, "rb").read() == bytes(ca.toPem()) and os.stat(path).st_mode & 0o077 == 0
    finally:
        os.remove(path)



def test_pem_temp_file_gets_a_fresh_name_and_leaves_a_planted_link_alone(run_py, planted_link, pki):
    # Anyone may put a link in the temporary folder at the name asked for.
    shared, planted, victim = planted_link("client.pem")
    path, mode, text = run_py("""
        import json, os, stat
        from orvo._core import OrvAuthCertUtils
        path = OrvAuthCertUtils.pemTextToTempFile("client.pem", open(%r, "rb").read())
        st = os.lstat(path)
        print(json.dumps([path, stat.S_ISREG(st.st_mode) and st.st_mode & 0o777, open(path).read()]))
    """ % pki.path("client.key"), env={"TMPDIR": str(shared)})
    assert victim.read_bytes() == b"untouched" and os.readlink(planted) == str(victim)
    assert os.path.dirname(path) == str(shared) and path != str(planted)
    assert os.path.basename(path).startswith("client-") and path.endswith(".pem")
    assert mode == 0o600 and text == open(pki.path("client.key")).read()
    # removed when the process ended
    assert sorted(os.listdir(shared)) == ["client.pem"]


def test_authorities_trust_policies_and_identities(manager, provider, pki):
    ca = OrvAuthCertUtils.certFromFile(pki.path("ca.pem"))
    client = OrvAuthCertUtils.certFromFile(pki.path("client.pem"))
    assert manager.getMappedDatabaseCAs() == {} and manager.getSslCertCustomConfigs() == []
    assert manager.storeCertAuthority(ca) and manager.existsCertAuthority(ca)
    assert manager.getDatabaseCAs() == [ca] and list(manager.getMappedDatabaseCAs().values()) == [ca]
    assert manager.getCertAuthority(OrvAuthCertUtils.shaHexForCert(ca)) == ca
    assert manager.defaultCertTrustPolicy() == OrvAuthCertUtils.Trusted
    assert isinstance(manager.defaultCertTrustPolicy(), OrvAuthCertUtils.CertTrustPolicy)
    manager.rebuildCaCertsCache()
    assert ca in manager.getTrustedCaCerts()
    assert manager.storeCertTrustPolicy(ca, OrvAuthCertUtils.Untrusted)
    assert manager.getCertTrustPolicy(ca) == OrvAuthCertUtils.Untrusted
    assert ca not in manager.getTrustedCaCerts() and ca in manager.getUntrustedCaCerts()
    cache = manager.getCertTrustCache()
    assert cache == {OrvAuthCertUtils.Untrusted: [OrvAuthCertUtils.shaHexForCert(ca)]}
    cache.clear()
    assert manager.getCertTrustCache() != {}
    assert manager.removeCertTrustPolicy(ca) and manager.getCertTrustPolicy(ca) == OrvAuthCertUtils.DefaultTrust
    assert manager.setDefaultCertTrustPolicy(OrvAuthCertUtils.Untrusted)
    assert manager.getCertificateTrustPolicy(ca) == OrvAuthCertUtils.Untrusted
    assert manager.removeCertAuthority(ca) and not manager.existsCertAuthority(ca)
    key = OrvAuthCertUtils.keyFromFile(pki.path("client.key"))
    assert manager.storeCertIdentity(client, key)
    cid = OrvAuthCertUtils.shaHexForCert(client)
    assert manager.getCertIdentityIds() == [cid] and manager.existsCertIdentity(cid)
    assert manager.getCertIdentity(cid) == client and manager.getCertIdentities() == [client]
    cert_pem, key_pem = manager.getCertIdentityBundleToPem(cid)
    assert QSslKey(key_pem.encode(), QSsl.Rsa) == key
    assert manager.removeCertIdentity(cid) and manager.getCertIdentityIds() == []


def test_ssl_server_configurations(manager, pki):
    server = OrvAuthCertUtils.certFromFile(pki.path("server.pem"))
    c = OrvAuthConfigSslServer()
    assert c.isNull() and c.sslPeerVerifyMode() == QSslSocket.VerifyPeer
    c.setSslHostPort("127.0.0.1:8443")
    c.setSslCertificate(server)
    c.setSslIgnoredErrorEnums([QSslError.SelfSignedCertificate, QSslError.HostNameMismatch, QSslError.SelfSignedCertificate])
    c.setSslPeerVerifyDepth(-3)
    c.setQtVersion(7)
    c.setVersion(9)
    copy = OrvAuthConfigSslServer(c)
    copy.setSslIgnoredErrorEnums([])
    assert c.sslIgnoredErrorEnums() == [QSslError.SelfSignedCertificate, QSslError.HostNameMismatch,
                                        QSslError.SelfSignedCertificate]
    assert [e.error() for e in c.sslIgnoredErrors()] == c.sslIgnoredErrorEnums()
    assert (c.sslPeerVerifyDepth(), c.qtVersion(), c.version()) == (-3, 7, 9)
    with pytest.raises(TypeError):
        c.setSslIgnoredErrorEnums((QSslError.SelfSignedCertificate,))
    with pytest.raises(TypeError):
        c.setSslIgnoredErrorEnums(["x"])
    assert manager.storeSslCertCustomConfig(c)
    sha = OrvAuthCertUtils.shaHexForCert(server)
    assert manager.existsSslCertCustomConfig(sha, "127.0.0.1:8443")
    back = manager.getSslCertCustomConfig(sha, "127.0.0.1:8443")
    assert back.sslIgnoredErrorEnums() == c.sslIgnoredErrorEnums() and back.sslCertificate() == server
    assert manager.getSslCertCustomConfigByHost("127.0.0.1:8443").sslHostPort() == "127.0.0.1:8443"
    assert manager.getSslCertCustomConfigByHost("elsewhere:1").isNull()
    assert [x.sslHostPort() for x in manager.getSslCertCustomConfigs()] == ["127.0.0.1:8443"]
    assert list(OrvAuthCertUtils.mapDigestToSslConfigs([c])) == [sha]
    assert not manager.updateIgnoredSslErrorsCache("not a key", [])
    assert manager.removeSslCertCustomConfig(sha, "127.0.0.1:8443")
    assert not manager.existsSslCertCustomConfig(sha, "127.0.0.1:8443")


def test_bundles_are_values(pki):
    b = OrvPkiBundle()
    assert b.isNull() and not b.isValid() and b.caChain() == [] and b.certId() == ""
    with pytest.raises(TypeError):
        OrvPkiBundle(None)
    ca = OrvAuthCertUtils.certFromFile(pki.path("ca.pem"))
    b.setCaChain([ca, ca])
    assert b.caChain() == [ca, ca]
    config = OrvAuthMethodConfig("PKI-Paths")
    config.setName("n")
    cert = OrvAuthCertUtils.certFromFile(pki.path("client.pem"))
    key = OrvAuthCertUtils.keyFromFile(pki.path("client.key"))
    cb = OrvPkiConfigBundle(config, cert, key)
    assert cb.isValid()
    got = cb.config()
    got.setName("changed")
    assert cb.config().name() == "n"
    cb.setConfig(got)
    assert cb.config().name() == "changed"
    with pytest.raises(TypeError):
        OrvPkiConfigBundle(None, cert, key)


def test_network_manager_applies_the_server_configuration(qapp, pki):
    from orvo._core import OrvAuthManager, OrvNetworkAccessManager
    server = authpeers.tls_server(pki, require_client=False)
    shared = OrvAuthManager.instance()
    cert = OrvAuthCertUtils.certFromFile(pki.path("server.pem"))
    host = "127.0.0.1:%d" % server.server_port
    config = OrvAuthConfigSslServer()
    config.setSslHostPort(host)
    config.setSslCertificate(cert)
    try:
        url = QUrl("https://%s/" % host)
        nam = OrvNetworkAccessManager.instance()
        status, _, error = fetch(QNetworkRequest(url), nam)
        assert status is None and error == QNetworkReply.SslHandshakeFailedError
        # errors kept for another certificate or host change nothing
        # the test authority is not trusted here: its self-signed root is the error
        config.setSslIgnoredErrorEnums([QSslError.SelfSignedCertificateInChain,
                                        QSslError.UnableToGetLocalIssuerCertificate])
        other = OrvAuthConfigSslServer(config)
        other.setSslHostPort("127.0.0.1:1")
        assert shared.storeSslCertCustomConfig(other)
        assert fetch(QNetworkRequest(url), nam)[0] is None
        assert shared.storeSslCertCustomConfig(config)
        assert fetch(QNetworkRequest(url), nam)[:2] == (200, b"hello nobody")
    finally:
        sha = OrvAuthCertUtils.shaHexForCert(cert)
        shared.removeSslCertCustomConfig(sha, host)
        shared.removeSslCertCustomConfig(sha, "127.0.0.1:1")
        server.shutdown()


def test_connection_files_are_one_set_per_configuration_and_stay_with_their_maker(run_py, pki, tmp_path):
    """Each PostgreSQL expansion of a configuration hands out the same
    certificate, key and authority files; a forked child that ends normally
    leaves them (and those of pemTextToTempFile) to the process that made
    them, which removes them when it ends."""
    temp = tmp_path / "temp"
    temp.mkdir()
    expansions, made, kept, pem = run_py("""
        import json, os, sys
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from orvo._core import OrvApplication, OrvAuthCertUtils, OrvAuthManager, OrvAuthMethodConfig
        OrvApplication.setAuthDbDirPath(%(db)r)
        m = OrvAuthManager.instance()
        assert m.setMasterPassword("master-1")
        c = OrvAuthMethodConfig("PKI-Paths")
        c.setConfigMap({"certpath": %(cert)r, "keypath": %(key)r, "keypass": %(keypass)r, "capath": %(ca)r})
        assert m.storeAuthenticationConfig(c)[0]
        expansions = [m.updateDataSourceUriItems(["host=h"], c.id(), "postgres") for _ in range(20)]
        pem = OrvAuthCertUtils.pemTextToTempFile("ca.pem", open(%(ca)r, "rb").read())
        made = sorted(os.listdir(%(temp)r))
        sys.stdout.flush()
        pid = os.fork()
        if pid == 0:
            sys.exit(0)
        os.waitpid(pid, 0)
        print(json.dumps([expansions, made, sorted(os.listdir(%(temp)r)), pem]))
    """ % {"db": str(tmp_path / "db"), "cert": pki.path("client.pem"), "key": pki.path("client-enc.key"),
           "keypass": pki.KEY_PASS, "ca": pki.path("ca.pem"), "temp": str(temp)}, env={"TMPDIR": str(temp)})
    assert all(ok for ok, _ in expansions) and all(items == expansions[0][1] for _, items in expansions)
    items = dict(item.split("=", 1) for item in expansions[0][1])
    paths = {key: items[key].strip("'") for key in ("sslcert", "sslkey", "sslrootcert")}
    assert sorted(made) == sorted([os.path.basename(p) for p in paths.values()] + [os.path.basename(pem)])
    assert kept == made
    assert not os.listdir(temp)


@pytest.mark.parametrize("cert, key", [
    ("client.pem", "client.key"), ("server.pem", "server.key"),
    ("client.pem", "server.key"), ("server.pem", "client.key"), ("client.pem", "ca.key"),
])
def test_a_bundle_is_valid_only_with_its_certificates_key(pki, cert, key):
    import subprocess

    def modulus(*args):
        return subprocess.run(["openssl", *args, "-noout", "-modulus"], capture_output=True, text=True,
                              check=True).stdout.strip()
    matching = modulus("x509", "-in", pki.path(cert)) == modulus("rsa", "-in", pki.path(key))
    bundle = OrvPkiBundle.fromPemPaths(pki.path(cert), pki.path(key))
    assert not bundle.isNull()
    assert bundle.isValid() is matching
