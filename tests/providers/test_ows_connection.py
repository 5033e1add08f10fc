"""Stored OGC web service connections, read from the user's settings."""
import warnings

import pytest


def test_connections_from_settings(run_py):
    out = run_py("""
        import json, warnings
        from PyQt5.QtCore import QSettings
        from orvo._core import OrvOWSConnection
        s = QSettings()
        s.setValue("orvo/connections-wms/Base maps/url", "https://maps.example/wms?x=1&y='2'")
        s.setValue("orvo/connections-wms/Base maps/ignoreAxisOrientation", True)
        s.setValue("orvo/connections-wms/Base maps/referer", "me")
        s.setValue("orvo/WMS/Base maps/username", "ann")
        s.setValue("orvo/WMS/Base maps/password", "it's secret")
        s.setValue("orvo/connections-wms/Other/url", "https://other.example/wms")
        s.setValue("orvo/connections-wfs/Features/url", "https://wfs.example/")
        s.sync()
        res = {"list": OrvOWSConnection.connectionList("WMS"), "wfs": OrvOWSConnection.connectionList("wfs")}
        c = OrvOWSConnection("WMS", "Base maps")
        u = c.uri()
        res["name"], res["info"] = c.mConnName, c.mConnectionInfo
        res["uri"] = [u.param("url"), u.username(), u.password(), u.param("IgnoreAxisOrientation"), u.param("referer")]
        assert c.uri() is not u
        u.setParam("url", "changed")
        res["unchanged"] = c.uri().param("url")
        c.mConnName = "Renamed"
        res["renamed"] = c.mConnName
        with warnings.catch_warnings(record=True) as w:
            warnings.simplefilter("always")
            text = c.connectionInfo()
        res["deprecated"] = [str(x.category.__name__) for x in w]
        from orvo._core import OrvDataSourceURI
        res["reread"] = OrvDataSourceURI(text).password()
        OrvOWSConnection.setSelectedConnection("WMS", "Other")
        res["selected"] = OrvOWSConnection.selectedConnection("WMS")
        OrvOWSConnection.deleteConnection("WMS", "Base maps")
        OrvOWSConnection.deleteConnection("WMS", "")  # must not remove every connection
        OrvOWSConnection.deleteConnection("WMS", "../../orvo")  # nor reach outside the service
        res["after"] = OrvOWSConnection.connectionList("WMS")
        res["gone"] = OrvOWSConnection("WMS", "Base maps").uri().password()
        res["wfs_after"] = OrvOWSConnection.connectionList("WFS")
        print(json.dumps(res))
    """)
    assert out["list"] == ["Base maps", "Other"] and out["wfs"] == ["Features"]
    assert out["name"] == "Base maps" and out["info"] == "https://maps.example/wms?x=1&y='2'"
    assert out["uri"] == ["https://maps.example/wms?x=1&y='2'", "ann", "it's secret", "1", "me"]
    assert out["unchanged"] == "https://maps.example/wms?x=1&y='2'"
    assert out["renamed"] == "Renamed"
    assert out["deprecated"] == ["DeprecationWarning"]
    assert out["reread"] == "it's secret"
    assert out["selected"] == "Other"
    assert out["after"] == ["Other"] and out["gone"] == "" and out["wfs_after"] == ["Features"]


def test_deprecated_connection_info_raises_when_warnings_are_errors():
    from orvo._core import OrvOWSConnection
    c = OrvOWSConnection("WMS", "none stored")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            c.connectionInfo()
