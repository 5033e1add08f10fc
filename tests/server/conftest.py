import contextlib
import os

import pytest
from PyQt5.QtWidgets import QApplication

from serverpeers import Front, check_wms_111, write_project


@pytest.fixture(scope="session")
def qapp():
    app = QApplication.instance() or QApplication([])
    yield app


@pytest.fixture(scope="session")
def project_dir(tmp_path_factory, qapp):
    folder = str(tmp_path_factory.mktemp("projects"))
    write_project(folder)
    return folder


@pytest.fixture(scope="session")
def project(project_dir):
    return os.path.join(project_dir, "project.orvp")


@pytest.fixture(scope="session")
def server(project_dir, qapp):
    from orvo import _server

    class Checked(_server.OrvServer):
        """The server whose WMS 1.1.1 capabilities and exception reports,
        whatever the project and the request, are checked against their
        DTDs as they are answered."""

        def handleRequest(self, queryString=""):
            headers, body = super().handleRequest(queryString)
            check_wms_111(headers, body)
            return headers, body

    s = Checked()
    s.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)
    s.putenv("SERVER_URL", "http://127.0.0.1:1/")
    return s


@pytest.fixture(scope="module")
def front(project):
    f = Front(project)
    yield f
    f.stop()


class Rules:
    """What the registered access-control filter does (it stays registered
    for the process, so the tests switch its rules). failing names a rule
    that raises for every layer, wrong one that answers with a wrong type.
    expression, subset and withheld (attribute names kept from the request)
    hold for every layer, or are dicts by layer name. locked(layer name,
    feature) tells the features that may not be written. A second filter
    hides the layers user_hides names from the user named user, and gives no
    cache key while a user is named (its rules depend on who asks)."""
    hide = None
    expression = None
    subset = None
    withheld = None
    failing = None
    wrong = None
    locked = None
    user = None
    user_hides = None

    @classmethod
    def reset(cls):
        cls.hide = cls.expression = cls.subset = cls.withheld = cls.failing = cls.wrong = None
        cls.locked = cls.user = cls.user_hides = None

    @classmethod
    def of(cls, name, layer):
        """The rule name for layer."""
        value = getattr(cls, name)
        if isinstance(value, dict):
            return value.get(layer.name() if layer else None)
        return value

    @classmethod
    @contextlib.contextmanager
    def set(cls, **rules):
        """The rules given, for the time of a with block."""
        for name, value in rules.items():
            setattr(cls, name, value)
        try:
            yield cls
        finally:
            cls.reset()


@pytest.fixture(scope="session")
def rules(server):
    from orvo import _server

    server.init()
    iface = server.serverInterface()

    class Control(_server.OrvAccessControlFilter):
        def check(self, rule):
            if Rules.failing == rule:
                raise RuntimeError("rule %s failed" % rule)
            return Rules.wrong == rule

        def layerPermissions(self, layer):
            if self.check("layerPermissions"):
                return "all"
            p = _server.OrvAccessControlFilter.LayerPermissions()
            p.canRead = layer.name() not in (Rules.hide if isinstance(Rules.hide, (list, tuple, set)) else [Rules.hide])
            p.canUpdate = p.canInsert = p.canDelete = p.canRead
            return p

        def layerFilterExpression(self, layer):
            return 42 if self.check("layerFilterExpression") else Rules.of("expression", layer) or ""

        def layerFilterSubsetString(self, layer):
            return 42 if self.check("layerFilterSubsetString") else Rules.of("subset", layer) or ""

        def authorizedLayerAttributes(self, layer, attributes):
            if self.check("authorizedLayerAttributes"):
                return 42
            withheld = Rules.of("withheld", layer) or ()
            return [a for a in attributes if a not in withheld]

        def allowToEdit(self, layer, feature):
            if self.check("allowToEdit"):
                return "yes"
            return not (Rules.locked and Rules.locked(layer.name(), feature))

        def cacheKey(self):
            if self.check("cacheKey"):
                return 42
            return "-".join(str(getattr(Rules, k)) for k in ("hide", "expression", "subset", "withheld", "failing", "wrong"))

    class UserControl(_server.OrvAccessControlFilter):
        def layerPermissions(self, layer):
            p = _server.OrvAccessControlFilter.LayerPermissions()
            p.canRead = p.canUpdate = p.canInsert = p.canDelete = not (
                Rules.user and layer.name() in (Rules.user_hides or {}).get(Rules.user, ()))
            return p

        def cacheKey(self):
            return "" if Rules.user else "anyone"

    iface.registerAccessControl(Control(iface), 1)
    iface.registerAccessControl(UserControl(iface), 2)
    yield Rules
    Rules.reset()
