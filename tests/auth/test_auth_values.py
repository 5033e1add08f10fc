"""Configuration records, method flags and credentials providers."""
import os

import pytest

from orvo._core import (OrvAuthMethod, OrvAuthMethodConfig, OrvCredentials, OrvCredentialsConsole,
                        OrvCredentialsNone)


def test_method_config_record():
    c = OrvAuthMethodConfig()
    assert (c.method(), c.version(), c.id(), c.configMap()) == ("", 0, "", {})
    assert not c.isValid()
    c = OrvAuthMethodConfig(method="Basic", version=-1)
    assert c.version() == -1 and c.isValid() and not c.isValid(validateid=True)
    c.setId("abc1234")
    assert c.isValid(True)
    c.setConfig("k", "v,with|odd:::chars")
    c.setConfigList("list", ["a", "b,c", ""])
    assert c.configList("list") == ["a", "b,c", ""] and c.configList("k") == ["v,with|odd:::chars"]
    assert c.config("missing", defaultvalue="d") == "d" and c.hasConfig("k")
    copy = OrvAuthMethodConfig(c)
    assert copy == c and not (copy != c)
    copy.setConfig("k", "other")
    assert copy != c and c.config("k") == "v,with|odd:::chars"
    other = OrvAuthMethodConfig("Basic")
    other.loadConfigString(c.configString())
    assert other.configMap() == c.configMap()
    m = c.configMap()
    m["new"] = "x"
    assert "new" not in c.configMap()
    assert c.removeConfig("k") == 1 and c.removeConfig("k") == 0
    with pytest.raises(TypeError):
        c.setConfigMap({"a": 1})
    assert c.hasConfig("list")
    c.setConfigMap({})
    assert c.configMap() == {}
    assert (c == 5) is False and (c != 5) is True
    assert OrvAuthMethodConfig.uriToResource("https://h.example:8443/a/b?x=1", "") is True
    assert OrvAuthMethodConfig.uriToResource("not a url", None) is False


def test_expansions_flags():
    E = OrvAuthMethod.Expansions
    assert int(E()) == 0 and int(~E()) == -1
    e = E(OrvAuthMethod.NetworkRequest) | OrvAuthMethod.NetworkReply
    assert isinstance(e, E) and int(e) == 3
    assert E(1) == OrvAuthMethod.NetworkRequest
    same = e
    e |= OrvAuthMethod.DataSourceURI
    assert same is e and int(e) == 7
    assert int(OrvAuthMethod.All) == 15 and isinstance(OrvAuthMethod.NetworkRequest | OrvAuthMethod.NetworkReply, int)


class Method(OrvAuthMethod):
    def key(self):
        return "py"

    def description(self):
        return "d"

    def displayDescription(self):
        return "dd"

    def clearCachedConfig(self, authcfg):
        pass

    def updateMethodConfig(self, config):
        pass


def test_python_method_subclass():
    with pytest.raises(TypeError):
        OrvAuthMethod()
    m = Method()
    assert (m.version(), int(m.supportedExpansions()), m.supportedDataProviders()) == (0, 0, [])
    m.setExpansions(OrvAuthMethod.NetworkRequest)
    m.setExpansions(OrvAuthMethod.Expansions(3))
    assert int(m.supportedExpansions()) == 3
    m.setDataProviders(["postgres"])
    m.setVersion(4)
    assert m.supportedDataProviders() == ["postgres"] and m.version() == 4
    items = ["a=1"]
    assert m.updateDataSourceUriItems(items, "id") is True and items == ["a=1"]
    assert m.updateNetworkReply(None, "id") is True
    assert OrvAuthMethod.authMethodTag() == "Authentication method"


class Provider(OrvCredentials):
    def __init__(self, answer):
        super().__init__()
        self.answer = answer

    def request(self, realm, user, password, message):
        if isinstance(self.answer, Exception):
            raise self.answer
        return self.answer

    def requestMasterPassword(self, password, stored):
        return True, "m"


@pytest.mark.parametrize("answer, expected", [
    ((True, "u", "p"), (True, "u", "p")),
    ((True, "u"), (False, "u0", "p0")),
    (None, (False, "u0", "p0")),
    (RuntimeError("boom"), (False, "u0", "p0")),
])
def test_credentials_request_contract(capfd, answer, expected):
    p = Provider(answer)
    assert p.get("realm", "u0", "p0") == expected
    err = capfd.readouterr().err
    assert (expected[0] or "Error" in err or "boom" in err)
    # get() hands out a cached answer once
    if expected[0]:
        p.put("r2", "cu", "cp")
        assert p.get("r2", "x", "y") == (True, "cu", "cp")


def test_credentials_instance_and_builtin_providers():
    with pytest.raises(TypeError):
        OrvCredentials()
    none = OrvCredentialsNone()
    assert none.get("r", "u", "p") == (False, "u", "p")
    assert none.getMasterPassword("x") == (False, "x")
    none.setInstance(none)
    assert OrvCredentials.instance() is none
    none.setInstance(None)
    assert OrvCredentials.instance() is None
    console = OrvCredentialsConsole()
    if not os.isatty(0):
        # no terminal on standard input: the console answers at once
        assert console.getMasterPassword("") == (False, "")
    assert none.mutex() is none.mutex()
    none.lock()
    none.unlock()
