"""What belongs to one request while others are served beside its filters:
its user (read by access-control row filters on every thread that works
for it), its variables, and the version of the project it reads. Two users
send requests at once while a filter of one of them waits; every answer is
compared with the answer the same request gets alone. Each case runs in a
child interpreter: a crash shows as its exit code, a hang as its time-out."""
import json
import os

import pytest

HERE = os.path.dirname(__file__)

# The parcels of two owners: one of each overlaps the other's at (-8, 39),
# where GetFeatureInfo asks.
SETUP = r'''
import json, os, sys, threading, time
sys.path.insert(0, %(here)r)
from PyQt5.QtCore import QFileInfo
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from osgeo import ogr, osr
from orvo import _core, _server
from serverpeers import write_project
from test_wms_print import add_layouts, map_item

PARCELS = [("alice", "a1", (-9.5, 37.0, -7.0, 40.0)), ("alice", "a2", (-9.8, 41.5, -9.2, 42.2)),
           ("bob", "b1", (-8.5, 38.5, -6.5, 42.0)), ("bob", "b2", (-7.0, 36.8, -6.2, 37.6))]
USERS = {"t-alice": "alice", "t-bob": "bob"}


def write_parcels(path):
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = ds.CreateLayer("parcels", srs, ogr.wkbPolygon)
    for field in ("owner", "name"):
        layer.CreateField(ogr.FieldDefn(field, ogr.OFTString))
    for owner, name, (x0, y0, x1, y1) in PARCELS:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("owner", owner)
        f.SetField("name", name)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((%%r %%r,%%r %%r,%%r %%r,%%r %%r,%%r %%r))"
                                                %% (x0, y0, x1, y0, x1, y1, x0, y1, x0, y0)))
        layer.CreateFeature(f)
    ds = None


folder = %(folder)r
os.makedirs(folder, exist_ok=True)
write_parcels(os.path.join(folder, "parcels.gpkg"))
path = write_project(folder, vectors=[(os.path.join(folder, "parcels.gpkg") + "|layername=parcels", "parcels")])
project = _core.OrvProject.instance()
assert project.read(QFileInfo(path)), project.error()
try:
    add_layouts(path, [("Parcels", map_item())])
finally:
    project.clear()

server = _server.OrvServer()
server.init()
server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
server.putenv("SERVER_URL", "http://127.0.0.1:1/")
iface = server.serverInterface()


class RequestUser(_core.OrvExpression.Function):
    """request_user(): the user the request filter left among the request's parameters."""
    def funcV2(self, values, context, parent):
        handler = iface.requestHandler()
        return handler.parameter("ORVO_USER") if handler is not None else None


request_user = RequestUser("request_user", 0, "Custom")
assert _core.OrvExpression.registerFunction(request_user)


# by_user: each user reads the parcels they own (the rules depend on who
# asks, so no document is kept); else everyone reads every row (one key).
rules = {"by_user": True}


class Rows(_server.OrvAccessControlFilter):
    def layerFilterExpression(self, layer):
        if rules["by_user"] and layer is not None and layer.name() == "parcels":
            return '"owner" = request_user()'
        return ""

    def cacheKey(self):
        return "" if rules["by_user"] else "everyone"


iface.registerAccessControl(Rows(iface), 1)

# How the filter hooks wait: None, or {"waiter": user, "hook": hook, "other": user,
# "other_in", "waiter_in", "other_done": events}.
plan = {"now": None}
SERVER_URLS = {"on": False}
HOOKS = ("requestReady", "responseComplete", "sendResponse")


class Waits(_server.OrvServerFilter):
    """Names the request's user from its token, then waits as the plan says:
    the waiter waits in its hook until the other request is answered; the
    other one waits in requestReady until the waiter is in its hook."""
    def step(self, hook):
        now = plan["now"]
        if now is None:
            return
        handler = self.serverInterface().requestHandler()
        user = handler.parameter("ORVO_USER")
        if user == now["waiter"] and hook == now["hook"]:
            now["waiter_in"].set()
            assert now["other_done"].wait(60)
        elif user == now["other"] and hook == "requestReady":
            now["other_in"].set()
            assert now["waiter_in"].wait(60)

    def requestReady(self):
        handler = self.serverInterface().requestHandler()
        user = USERS.get(handler.parameter("TOKEN"), "")
        handler.setParameter("ORVO_USER", user)
        if user and SERVER_URLS["on"]:
            # The address the user's requests came to, as a web server tells it.
            server.putenv("SERVER_URL", "http://%%s.example.org/" %% user)
        self.step("requestReady")

    def responseComplete(self):
        self.step("responseComplete")

    def sendResponse(self):
        self.step("sendResponse")


iface.registerFilter(Waits(iface))


def ask(query, user, body=None):
    query = "%%s&TOKEN=t-%%s" %% (query, user)
    return server.handleRequest(query) if body is None else server.handlePost(query, body)


def side_by_side(waiter, other, hook, asks):
    """asks(user) for both users at once, the waiter's filter waiting in
    hook while the other's request is served; their answers by user."""
    now = {"waiter": waiter, "other": other, "hook": hook, "other_in": threading.Event(),
           "waiter_in": threading.Event(), "other_done": threading.Event()}
    plan["now"] = now
    answers = {}

    def run(user):
        try:
            answers[user] = asks(user)
        finally:
            if user == other:
                now["other_done"].set()

    threads = {user: threading.Thread(target=run, args=(user,)) for user in (other, waiter)}
    threads[other].start()
    assert now["other_in"].wait(60)
    # The waiter's request comes last: the request most recently begun is
    # not the one the other request's threads work for.
    threads[waiter].start()
    for t in threads.values():
        t.join(120)
        assert not t.is_alive()
    plan["now"] = None
    return answers
'''

ROWS_CHILD = SETUP + r'''
M = "SERVICE=WMS&MAP=project.orvp&"
BOX13 = "CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6&WIDTH=100&HEIGHT=150"
KINDS = {
    "GetMap 1.3.0": (M + "REQUEST=GetMap&VERSION=1.3.0&LAYERS=parcels&STYLES=&FORMAT=image/png&" + BOX13, None),
    "GetMap 1.1.1": (M + "REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:4326&BBOX=-10,36.5,-6,42.5&WIDTH=80&HEIGHT=120"
                     "&LAYERS=parcels&STYLES=&FORMAT=image/png", None),
    "GetFeatureInfo": (M + "REQUEST=GetFeatureInfo&VERSION=1.3.0&LAYERS=parcels&QUERY_LAYERS=parcels&STYLES="
                       "&INFO_FORMAT=text/xml&FEATURE_COUNT=10&I=50&J=87&" + BOX13, None),
    "GetLegendGraphic": (M + "REQUEST=GetLegendGraphic&VERSION=1.3.0&LAYER=parcels&FORMAT=image/png", None),
    "GetPrint": (M + "REQUEST=GetPrint&TEMPLATE=Parcels&FORMAT=png&DPI=40&CRS=EPSG:4326", None),
    "WMS GetCapabilities": (M + "REQUEST=GetCapabilities&VERSION=1.3.0", None),
    "WFS GetCapabilities": ("SERVICE=WFS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.1.0", None),
    "DescribeFeatureType": ("SERVICE=WFS&MAP=project.orvp&REQUEST=DescribeFeatureType&VERSION=1.1.0&TYPENAME=parcels", None),
    "GetFeature 1.0.0": ("SERVICE=WFS&MAP=project.orvp&REQUEST=GetFeature&VERSION=1.0.0&TYPENAME=parcels", None),
    "GetFeature 1.1.0": ("SERVICE=WFS&MAP=project.orvp&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=parcels"
                         "&OUTPUTFORMAT=application/json", None),
    "GetFeature POST": ("MAP=project.orvp&SERVICE=WFS&REQUEST=GetFeature",
                        b'<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.1.0" '
                        b'outputFormat="application/json"><wfs:Query typeName="parcels"/></wfs:GetFeature>'),
}
# What the rows decide: each user's answer is their own.
BY_ROWS = {"GetMap 1.3.0", "GetMap 1.1.1", "GetFeatureInfo", "GetPrint", "WMS GetCapabilities", "WFS GetCapabilities",
           "GetFeature 1.0.0", "GetFeature 1.1.0", "GetFeature POST"}
kinds = %(kinds)r
alone = {(kind, user): ask(KINDS[kind][0], user, KINDS[kind][1]) for kind in kinds for user in ("alice", "bob")}
report = {"same for both": [], "not alone": [], "failed alone": []}
for kind in kinds:
    for user in ("alice", "bob"):
        if b"ServiceException" in alone[kind, user][1] or b"ExceptionReport" in alone[kind, user][1]:
            report["failed alone"].append([kind, user, alone[kind, user][1][:300].decode("latin-1")])
    if kind in BY_ROWS and alone[kind, "alice"] == alone[kind, "bob"]:
        report["same for both"].append(kind)
for _ in range(%(rounds)d):
    for kind in kinds:
        query, body = KINDS[kind]
        for hook in HOOKS:
            for waiter, other in (("alice", "bob"), ("bob", "alice")):
                answers = side_by_side(waiter, other, hook, lambda user: ask(query, user, body))
                for user, answer in answers.items():
                    if answer != alone[kind, user]:
                        report["not alone"].append([kind, hook, "waiter" if user == waiter else "other", user])
print(json.dumps(report))
'''

ROW_KINDS = ["GetMap 1.3.0", "GetMap 1.1.1", "GetFeatureInfo", "GetLegendGraphic", "GetPrint", "WMS GetCapabilities",
             "WFS GetCapabilities", "DescribeFeatureType", "GetFeature 1.0.0", "GetFeature 1.1.0", "GetFeature POST"]


@pytest.mark.parametrize("kinds", [ROW_KINDS[:5], ROW_KINDS[5:]], ids=["drawn", "listed and read"])
def test_row_filters_reading_the_request_see_its_own_user_on_every_thread(run_py, tmp_path, kinds):
    """An access-control row filter that reads the request's user (through
    the request handler) draws, prints, lists and reads each user's rows
    only, whichever request waits in a filter meanwhile."""
    code = ROWS_CHILD % {"here": HERE, "folder": str(tmp_path / "projects"), "kinds": kinds, "rounds": 1}
    report = run_py(code, timeout=600)
    assert report == {"same for both": [], "not alone": [], "failed alone": []}, report


VARIABLES_CHILD = SETUP + r'''
import random
CAPS = "SERVICE=WMS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.3.0"
WFS_CAPS = "SERVICE=WFS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.1.0"
SERVER_URLS["on"] = True
alone = {(query, user): ask(query, user) for query in (CAPS, WFS_CAPS) for user in ("alice", "bob")}
report = {"not alone": [], "own address": [], "after": None}
for (query, user), answer in alone.items():
    if ("http://%%s.example.org/" %% user).encode() not in answer[1]:
        report["own address"].append([query, user])
# The waiter's variable is its own whatever the other request sets meanwhile.
for hook in HOOKS:
    for waiter, other in (("alice", "bob"), ("bob", "alice")):
        for query in (CAPS, WFS_CAPS):
            answers = side_by_side(waiter, other, hook, lambda user: ask(query, user))
            for user, answer in answers.items():
                if answer != alone[query, user]:
                    report["not alone"].append([query, hook, user])


# Many requests at once, each filter setting its variable and waiting a little.
class Yields(_server.OrvServerFilter):
    def requestReady(self):
        time.sleep(random.random() * 0.002)

    def responseComplete(self):
        time.sleep(0)

    def sendResponse(self):
        time.sleep(random.random() * 0.001)


iface.registerFilter(Yields(iface), 5)


def client(n):
    rnd = random.Random(n)
    for i in range(%(requests)d):
        user, query = rnd.choice(("alice", "bob")), rnd.choice((CAPS, WFS_CAPS))
        if ask(query, user) != alone[query, user]:
            report["not alone"].append([query, "load", user])


clients = [threading.Thread(target=client, args=(n,)) for n in range(8)]
for t in clients:
    t.start()
for t in clients:
    t.join(300)
    assert not t.is_alive()
# A request whose filters set nothing has the address set outside requests.
report["after"] = server.handleRequest(CAPS)[1].count(b"http://127.0.0.1:1/") > 0
print(json.dumps(report))
'''


def test_a_request_variable_set_by_a_filter_is_its_requests_own(run_py, tmp_path):
    """A filter sets SERVER_URL for each request (the address it came to)
    while others are served: each answer names its own address, the
    process does not crash, and no variable stays for later requests."""
    code = VARIABLES_CHILD % {"here": HERE, "folder": str(tmp_path / "projects"), "requests": 25}
    report = run_py(code, timeout=600)
    assert report == {"not alone": [], "own address": [], "after": True}, report


REWRITTEN_CHILD = SETUP + r'''
rules["by_user"] = False
M = "MAP=project.orvp&"
QUERIES = {
    "WMS GetCapabilities": M + "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
    "WFS GetCapabilities": M + "SERVICE=WFS&REQUEST=GetCapabilities&VERSION=1.1.0",
    "GetFeature": M + "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=parcels&OUTPUTFORMAT=application/json",
    "GetMap": M + ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&LAYERS=parcels&STYLES=&FORMAT=image/png"
                   "&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6&WIDTH=40&HEIGHT=60"),
}
hook = %(hook)r
with open(path, "rb") as f:
    with_parcels = f.read()


def answers(user):
    return {kind: ask(query, user)[1] for kind, query in QUERIES.items()}


def parcels_listed(body):
    return b"<Name>parcels</Name>" in body


def rewrite(content, later):
    with open(path + ".tmp", "wb") as f:
        f.write(content)
    os.replace(path + ".tmp", path)
    os.utime(path, (time.time() + later, time.time() + later))


old = answers("bob")
# The project without the parcels, as its publisher writes it next.
without = write_project(folder + "-without")
with open(without, "rb") as f:
    without_parcels = f.read().replace(folder.encode() + b"-without", folder.encode())
rewrite(without_parcels, 5)
new = answers("bob")
rewrite(with_parcels, 10)
assert answers("bob") == old
report = {"old lists parcels": parcels_listed(old["WMS GetCapabilities"]),
          "new lists parcels": parcels_listed(new["WMS GetCapabilities"]), "during": [], "waiter": None, "after": []}

# Alice's request waits in its filter (a slow look-up) while bob's are
# served: one before the file is rewritten, then the others.
now = {"waiter": "alice", "other": None, "hook": hook, "other_in": threading.Event(),
       "waiter_in": threading.Event(), "other_done": threading.Event()}
plan["now"] = now
waiter_answer = []
waiter = threading.Thread(target=lambda: waiter_answer.append(ask(QUERIES["WMS GetCapabilities"], "alice")[1]))
waiter.start()
assert now["waiter_in"].wait(60)
if answers("bob") != old:
    report["during"].append("before the rewrite")
rewrite(without_parcels, 20)
for _ in range(3):
    for kind, body in answers("bob").items():
        if body != new[kind]:
            report["during"].append(kind)
now["other_done"].set()
waiter.join(120)
assert not waiter.is_alive()
plan["now"] = None
# A request waiting before it read the project reads it as it is; one that
# read it before the rewrite answered from what it read.
report["waiter"] = waiter_answer[0] == (new if hook == "requestReady" else old)["WMS GetCapabilities"]
for kind, body in answers("bob").items():
    if body != new[kind]:
        report["after"].append(kind)
print(json.dumps(report))
'''


@pytest.mark.parametrize("hook", ["requestReady", "responseComplete", "sendResponse"])
def test_a_rewritten_project_is_read_while_another_request_waits_in_a_filter(run_py, tmp_path, hook):
    """While a request waits in a filter, the others read the project file
    again once it changes: a removed layer is no longer listed or served,
    and no capabilities document made of the old project outlives it."""
    code = REWRITTEN_CHILD % {"here": HERE, "folder": str(tmp_path / "projects"), "hook": hook}
    report = run_py(code, timeout=600)
    assert report == {"old lists parcels": True, "new lists parcels": False, "during": [], "waiter": True, "after": []}, report


REGISTER_CHILD = SETUP + r'''
rules["by_user"] = False


class Everyone(_server.OrvAccessControlFilter):
    """Lets everyone read everything, as a filter loaded late does."""
    def cacheKey(self):
        return "everyone"


M = "MAP=project.orvp&"
QUERIES = {
    "GetMap": M + ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&LAYERS=parcels,places&STYLES=&FORMAT=image/png"
                   "&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6&WIDTH=40&HEIGHT=60"),
    "GetFeature": M + "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=parcels&OUTPUTFORMAT=application/json",
    "WMS GetCapabilities": M + "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
}
alone = {kind: ask(query, "bob")[1] for kind, query in QUERIES.items()}
report = {"not alone": [], "errors": []}
stop = threading.Event()
kept = []


def register():
    for n in range(%(filters)d):
        kept.append(Everyone(iface))
        iface.registerAccessControl(kept[-1], n %% 5)


def serve():
    while not stop.is_set():
        for kind, query in QUERIES.items():
            try:
                if ask(query, "bob")[1] != alone[kind]:
                    report["not alone"].append(kind)
            except Exception as e:
                report["errors"].append(repr(e))


servers = [threading.Thread(target=serve) for _ in range(4)]
for t in servers:
    t.start()
register()
stop.set()
for t in servers:
    t.join(300)
    assert not t.is_alive()
print(json.dumps(report))
'''


def test_access_control_filters_registered_while_requests_are_served(run_py, tmp_path):
    """Filters that let everyone read are registered one after another while
    requests are answered: each request asks the filters registered when it
    asks, and its answer is the answer alone."""
    code = REGISTER_CHILD % {"here": HERE, "folder": str(tmp_path / "projects"), "filters": 400}
    report = run_py(code, timeout=600)
    assert report == {"not alone": [], "errors": []}, report
