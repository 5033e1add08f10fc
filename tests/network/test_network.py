import os
import sys
import warnings

import pytest
from PyQt5.QtCore import QByteArray, QEventLoop, QSettings, QTimer, QUrl
from PyQt5.QtNetwork import QNetworkProxy, QNetworkProxyFactory, QNetworkReply, QNetworkRequest
from PyQt5.QtWidgets import QApplication

from orvo._core import OrvHttpTransaction, OrvNetworkAccessManager, OrvNetworkContentFetcher

sys.path.insert(0, os.path.dirname(__file__))
import httppeer  # noqa: E402


@pytest.fixture(scope="module")
def qapp(tmp_path_factory):
    app = QApplication.instance() or QApplication([])
    base = tmp_path_factory.mktemp("net")
    os.environ["XDG_DATA_HOME"] = str(base / "data")
    QSettings.setPath(QSettings.NativeFormat, QSettings.UserScope, str(base / "config"))
    yield app


@pytest.fixture(scope="module")
def peer():
    server = httppeer.start(httppeer.PeerHandler)
    yield server
    server.shutdown()


@pytest.fixture(scope="module")
def proxy():
    server = httppeer.start(httppeer.ProxyHandler)
    yield server
    server.shutdown()


@pytest.fixture
def manager(qapp):
    m = OrvNetworkAccessManager.instance()
    yield m
    for f in m.proxyFactories():
        m.removeProxyFactory(f)
    m.setFallbackProxyAndExcludes(QNetworkProxy(QNetworkProxy.NoProxy), [])


def wait_for(signal, seconds=10):
    loop = QEventLoop()
    signal.connect(loop.quit)
    QTimer.singleShot(seconds * 1000, loop.quit)
    loop.exec_()


def fetch(url):
    f = OrvNetworkContentFetcher()
    f.fetchContent(QUrl(url))
    wait_for(f.finished)
    return f


@pytest.mark.parametrize("path, text", [
    ("/text/utf-8", "h\u00e9llo w\u00f6rld \u20ac"),
    ("/text/iso-8859-1", "h\u00e9llo w\u00f6rld"),
    ("/text/utf-16", "h\u00e9llo w\u00f6rld"),
    ("/redirect/3", "arrived"),
])
def test_fetcher_decodes_by_charset_and_follows_redirects(manager, peer, path, text):
    f = fetch(peer.url + path)
    assert f.contentAsString() == text
    assert f.reply().error() == QNetworkReply.NoError


def test_fetcher_reads_the_html_meta_charset(manager, peer):
    assert "d\u00e9j\u00e0" in fetch(peer.url + "/meta").contentAsString()


def test_fetcher_before_and_after_failures(manager, peer):
    f = OrvNetworkContentFetcher()
    assert f.reply() is None and f.contentAsString() == ""
    with pytest.raises(TypeError):
        f.fetchContent(peer.url)
    f = fetch("http://127.0.0.1:1/unreachable")
    assert f.reply().error() != QNetworkReply.NoError
    assert f.contentAsString() == ""


def test_manager_is_one_shared_object(manager):
    assert OrvNetworkAccessManager.instance() is manager
    with pytest.raises(TypeError):
        OrvNetworkAccessManager()
    assert manager.proxyFactories() == []
    assert OrvNetworkAccessManager.cacheLoadControlName(QNetworkRequest.PreferCache) == "PreferCache"
    assert OrvNetworkAccessManager.cacheLoadControlFromName("AlwaysNetwork") == QNetworkRequest.AlwaysNetwork


def test_manager_signals_and_user_agent(manager, peer):
    seen = []
    manager.requestAboutToBeCreated.connect(lambda op, req, dev: seen.append(("about", op, req.url().path())))
    manager.requestCreated.connect(lambda reply: seen.append(("created", reply.url().path())))
    try:
        fetch(peer.url + "/redirect/0")
    finally:
        manager.requestAboutToBeCreated.disconnect()
        manager.requestCreated.disconnect()
    assert seen == [("about", manager.GetOperation, "/redirect/0"), ("created", "/redirect/0")]
    assert "Orvo/" in peer.log[-1][2]["User-Agent"]


def test_fallback_proxy_exclude_list_and_factories(manager, peer, proxy):
    proxy_at = QNetworkProxy(QNetworkProxy.HttpProxy, "127.0.0.1", proxy.server_port)
    manager.setFallbackProxyAndExcludes(proxy_at, [peer.url + "/text"])
    excludes = manager.excludeList()
    excludes.append("x")
    assert manager.excludeList() == [peer.url + "/text"]
    assert manager.fallbackProxy().port() == proxy.server_port

    fetch(peer.url + "/redirect/0")
    fetch(peer.url + "/text/utf-8")
    assert proxy.log == [peer.url + "/redirect/0"]

    class Direct(QNetworkProxyFactory):
        def queryProxy(self, query):
            return [QNetworkProxy(QNetworkProxy.NoProxy)]
    factory = Direct()
    manager.insertProxyFactory(factory)
    del factory
    assert len(manager.proxyFactories()) == 1
    fetch(peer.url + "/redirect/1")
    assert proxy.log == [peer.url + "/redirect/0"]
    manager.removeProxyFactory(manager.proxyFactories()[0])
    assert manager.proxyFactories() == []


def test_silent_request_times_out(manager, peer):
    settings = QSettings()
    settings.setValue("Network/timeout", 300)
    manager.setupDefaultProxyAndCache()
    timed_out = []
    manager.requestTimedOut.connect(lambda reply: timed_out.append(reply.url().path()))
    try:
        f = fetch(peer.url + "/slow")
    finally:
        manager.requestTimedOut.disconnect()
        settings.remove("Network/timeout")
        manager.setupDefaultProxyAndCache()
    assert timed_out == ["/slow"]
    assert f.reply().error() == QNetworkReply.OperationCanceledError


def test_deprecated_members_warn(manager, peer):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            manager.sendGet(QNetworkRequest(QUrl(peer.url + "/status/204")))
    with pytest.warns(DeprecationWarning):
        manager.deleteReply(None)


def transaction_get(url, timeout=None, **kw):
    t = OrvHttpTransaction(url, **kw)
    if timeout is not None:
        t.setNetworkTimeout(timeout)
    buffer = QByteArray()
    ok = t.getSynchronously(buffer)
    return t, ok, bytes(buffer)


def test_transaction_gets_follows_redirects_and_reports_content_type(qapp, peer):
    t, ok, body = transaction_get(peer.url + "/redirect/4")
    assert (ok, body, t.responseContentType(), t.errorString()) == (True, b"arrived", "text/plain", "")
    t, ok, body = transaction_get(peer.url + "/redirect/6")
    assert not ok and "Too many redirections" in t.errorString()


@pytest.mark.parametrize("kwargs, ok, body", [
    ({"userName": "alice", "password": "s3cret"}, True, b"welcome alice"),
    ({"userName": "alice", "password": "wrong"}, False, b""),
    ({}, False, b""),
])
def test_transaction_basic_auth(qapp, peer, kwargs, ok, body):
    t, got_ok, got_body = transaction_get(peer.url + "/auth", **kwargs)
    assert (got_ok, got_body) == (ok, body)
    if not ok:
        assert "401" in t.errorString()


def test_transaction_credentials_stay_with_their_host(qapp, peer):
    before = len(peer.log)
    t = OrvHttpTransaction(peer.url + "/elsewhere")
    t.setCredentials("alice", "s3cret")
    assert not t.getSynchronously(QByteArray())
    assert "401" in t.errorString()
    assert [path for _, path, _ in peer.log[before:]] == ["/elsewhere", "/auth"]
    assert all("Authorization" not in headers for _, _, headers in peer.log[before:])
    t, ok, _ = transaction_get("http://alice:s3cret@127.0.0.1:%d/auth" % peer.server_port)
    assert not ok and "not accepted in a URL" in t.errorString()


def test_transaction_posts_data(qapp, peer):
    t = OrvHttpTransaction(peer.url + "/post")
    buffer = QByteArray()
    assert t.getSynchronously(buffer, postData=b"a=1&b=2")
    assert bytes(buffer) == b"got a=1&b=2 as application/x-www-form-urlencoded"
    text = b"unchanged"
    assert t.getSynchronously(text, 0, QByteArray(b"x=y"))
    assert text == b"unchanged"


def test_transaction_time_out_and_errors(qapp, peer):
    statuses = []
    t = OrvHttpTransaction(peer.url + "/slow")
    t.statusChanged.connect(statuses.append)
    t.setNetworkTimeout(300)
    assert t.networkTimeout() == 300
    assert not t.getSynchronously(QByteArray())
    assert "timed out" in t.errorString()
    assert statuses[-1].startswith("Response failed")
    for url, text in ((peer.url + "/status/500", "500"), ("http://127.0.0.1:1/", "refused"), ("ftp://x/", "Invalid URL")):
        t, ok, _ = transaction_get(url)
        assert not ok and text in t.errorString()
    t = OrvHttpTransaction(peer.url)
    t.setNetworkTimeout(-1)
    assert t.networkTimeout() == -1


def test_transaction_through_a_proxy(qapp, peer, proxy):
    before = len(proxy.log)
    t = OrvHttpTransaction(peer.url + "/text/utf-8", proxyHost="127.0.0.1", proxyPort=proxy.server_port,
                           proxyType=QNetworkProxy.HttpProxy)
    buffer = QByteArray()
    assert t.getSynchronously(buffer)
    assert bytes(buffer).decode() == "h\u00e9llo w\u00f6rld \u20ac"
    assert proxy.log[before:] == [peer.url + "/text/utf-8"]


def test_proxy_settings_are_applied_to_a_manager(qapp, proxy):
    from PyQt5.QtNetwork import QNetworkAccessManager
    settings = QSettings()
    nam = QNetworkAccessManager()
    try:
        assert not OrvHttpTransaction.applyProxySettings(nam, "http://example.org/")
        settings.setValue("proxy/proxyEnabled", True)
        settings.setValue("proxy/proxyHost", "127.0.0.1")
        settings.setValue("proxy/proxyPort", proxy.server_port)
        settings.setValue("proxy/proxyExcludedUrls", ["http://intranet/"])
        assert OrvHttpTransaction.applyProxySettings(nam, "http://example.org/")
        assert (nam.proxy().hostName(), nam.proxy().port()) == ("127.0.0.1", proxy.server_port)
        assert not OrvHttpTransaction.applyProxySettings(QNetworkAccessManager(), "http://intranet/a")
    finally:
        settings.remove("proxy")
