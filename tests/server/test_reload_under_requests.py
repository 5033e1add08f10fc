"""A project file rewritten again and again (two versions that differ in
layers and styles, and one cut short) while eight threads serve maps,
capabilities, feature info, features and legends, their filters reading
the project and yielding so that requests overlap, and another thread
reads the project outside any request. Each request keeps the version it
began with on every thread that works for it: its answer is byte for byte
the answer that version gives alone. Runs in a child interpreter: a crash
shows as its exit code, a hang as its time-out."""
import os

HERE = os.path.dirname(__file__)

CHILD = r'''
import json, os, random, sys, threading, time
sys.path.insert(0, %(here)r)
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo import _server
from serverpeers import write_project

folder = %(folder)r
places = os.path.join(folder, "places.gpkg") + "|layername=places"


def version(title, towns):
    """The bytes of a project titled title; with towns, a second layer of
    the places, else the places drawn in another colour."""
    made = write_project(folder + "-" + title, title=title, vectors=[(places, "towns")] if towns else ())
    with open(made, "rb") as f:
        content = f.read().replace((folder + "-" + title).encode(), folder.encode())
    if not towns:
        content = content.replace(b'v="255,0,0,255"', b'v="0,0,255,255"')
    return content


path = write_project(folder)
VERSIONS = {"Version one": version("Version one", True), "Version two": version("Version two", False)}
server = _server.OrvServer()
server.init()
server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
server.putenv("SERVER_URL", "http://127.0.0.1:1/")
iface = server.serverInterface()
cache = _server.OrvConfigCache.instance()

M = "MAP=project.orvp&"
BOX = "CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6&WIDTH=40&HEIGHT=60"
QUERIES = {
    "GetMap": M + "SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&LAYERS=dem,places&STYLES=&FORMAT=image/png&" + BOX,
    "GetMap towns": M + "SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&LAYERS=dem,towns,places&STYLES=&FORMAT=image/png&" + BOX,
    "GetCapabilities": M + "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
    "GetFeatureInfo": M + ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&LAYERS=places&QUERY_LAYERS=places&STYLES="
                           "&INFO_FORMAT=text/xml&FEATURE_COUNT=10&I=20&J=30&FI_POINT_TOLERANCE=40&" + BOX),
    "GetFeature": M + "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=towns&OUTPUTFORMAT=application/json",
    "GetLegendGraphic": M + "SERVICE=WMS&REQUEST=GetLegendGraphic&VERSION=1.3.0&LAYER=places&FORMAT=image/png",
}


def rewrite(content, later=0):
    with open(path + ".tmp", "wb") as f:
        f.write(content)
    os.replace(path + ".tmp", path)
    if later:
        os.utime(path, (time.time() + later, time.time() + later))


# The request's own thread: the version its filters saw as it began and as it ended.
seen = threading.local()
overlap = {"on": False}


class Overlaps(_server.OrvServerFilter):
    """Reads the project as the request sees it, then yields to the others."""
    def title(self):
        parser = cache.serverConfiguration(path)
        return parser.projectTitle() if parser is not None else None

    def requestReady(self):
        if overlap["on"]:
            seen.began = self.title()
            time.sleep(random.random() * 0.002)

    def responseComplete(self):
        if overlap["on"]:
            time.sleep(random.random() * 0.002)
            seen.ended = self.title()


iface.registerFilter(Overlaps(iface))

alone = {}
for n, (title, content) in enumerate(VERSIONS.items()):
    rewrite(content, later=5 * (n + 1))
    alone[title] = {kind: server.handleRequest(query)[1] for kind, query in QUERIES.items()}
differ = sorted(kind for kind in QUERIES if alone["Version one"][kind] != alone["Version two"][kind])

report = {"differ": differ, "read": set(), "began and ended": [], "not alone": [], "errors": [], "outside": [], "hung": [], "after": []}
stop = threading.Event()


def rewriter():
    rnd = random.Random(3)
    contents = list(VERSIONS.values())
    n = 0
    while not stop.is_set():
        content = contents[n %% 2]
        n += 1
        if rnd.random() < 0.2:
            content = content[:rnd.randrange(len(content))]
        rewrite(content)
        time.sleep(rnd.random() * 0.003)


def outside():
    """Reads the project outside any request: each call answers for one version."""
    names = {"Version one": {"dem", "places", "towns"}, "Version two": {"dem", "places"}}
    while not stop.is_set():
        try:
            parser = cache.serverConfiguration(path)
            if parser is None:
                continue
            title = parser.projectTitle()
            layers = {parser.layerName(e) for e in parser.projectLayerElements()}
            document = parser.xmlDocument()
            if title not in names or not layers <= names["Version one"] or document is None:
                report["outside"].append([title, sorted(layers)])
        except Exception as e:
            report["errors"].append("outside: %%r" %% e)


def serve(n):
    rnd = random.Random(n)
    kinds = sorted(QUERIES)
    for _ in range(%(rounds)d):
        kind = rnd.choice(kinds)
        seen.began = seen.ended = None
        try:
            body = server.handleRequest(QUERIES[kind])[1]
        except Exception as e:
            report["errors"].append("%%s: %%r" %% (kind, e))
            continue
        report["read"].add(seen.began)
        if seen.began != seen.ended or seen.began not in alone:
            report["began and ended"].append([kind, seen.began, seen.ended])
        elif body != alone[seen.began][kind]:
            if len(report["not alone"]) < 10:
                report["not alone"].append([kind, seen.began, body[:120].decode("latin-1")])


overlap["on"] = True
helpers = [threading.Thread(target=rewriter), threading.Thread(target=outside)]
servers = [threading.Thread(target=serve, args=(n,)) for n in range(8)]
for t in helpers + servers:
    t.start()
for t in servers:
    t.join(400)
    if t.is_alive():
        report["hung"].append(t.name)
stop.set()
for t in helpers:
    t.join(60)
overlap["on"] = False
# The file whole again: every request reads it as it now is.
rewrite(VERSIONS["Version two"], later=60)
for kind, query in QUERIES.items():
    if server.handleRequest(query)[1] != alone["Version two"][kind]:
        report["after"].append(kind)
report["read"] = sorted(report["read"], key=str)
print(json.dumps(report))
sys.stdout.flush()
if report["hung"]:
    os._exit(3)
'''


def test_each_request_keeps_the_version_it_began_with_while_the_file_is_rewritten(run_py, tmp_path):
    code = CHILD % {"here": HERE, "folder": str(tmp_path / "projects"), "rounds": 40}
    report = run_py(code, timeout=600)
    # The versions tell themselves apart wherever they differ, and requests read both.
    assert report == {"differ": ["GetCapabilities", "GetFeature", "GetLegendGraphic", "GetMap", "GetMap towns"],
                      "read": ["Version one", "Version two"],
                      "began and ended": [], "not alone": [], "errors": [], "outside": [], "hung": [], "after": []}, report
