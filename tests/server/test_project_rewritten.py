"""The map server while another program rewrites its project file (cut
short in place, replaced by a cut copy, replaced by the good file, again
and again): every answer is the right one or an exception report, never a
crash, and once the file is whole again the answers are those of the
project."""
import json
import os

# Runs in a child interpreter: a crash shows as its exit code.
CHILD = r'''
import json, os, sys, time
sys.path.insert(0, %(here)r)
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from serverpeers import write_project
from orvo import _server

folder = %(folder)r
path = write_project(folder)
good = open(path, "rb").read()
server = _server.OrvServer()
server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
server.putenv("SERVER_URL", "http://127.0.0.1:1/")
GETMAP = ("SERVICE=WMS&MAP=project.orvp&REQUEST=GetMap&VERSION=1.3.0&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6"
          "&WIDTH=200&HEIGHT=300&LAYERS=places,dem&STYLES=&FORMAT=image/png")
GETFEATURE = "SERVICE=WFS&MAP=project.orvp&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&OUTPUTFORMAT=application/json"

def kind(body):
    if body.startswith(b"\x89PNG"):
        return "image"
    if b"ExceptionReport" in body or b"ServiceException" in body:
        return "exception"
    try:
        return "features %%d" %% len(json.loads(body)["features"])
    except Exception:
        return "other: %%r" %% body[:200]

# Another program rewrites the file: a child of this one, so that it runs
# beside the requests whatever they hold.
REWRITER = """
import os, random, sys, time
path, good = sys.argv[1], open(sys.argv[1], "rb").read()
rnd = random.Random(11)
while not os.path.exists(path + ".stop"):
    how = rnd.randrange(3)
    cut = good[:rnd.randrange(len(good))]
    if how == 0:
        with open(path, "r+b") as f:
            f.truncate(len(cut))
    else:
        with open(path + ".tmp", "wb") as f:
            f.write(good if how == 2 else cut)
        os.replace(path + ".tmp", path)
    time.sleep(rnd.random() * 0.004)
"""
import subprocess
writer = subprocess.Popen([sys.executable, "-c", REWRITER, path])
seen = {}
try:
    for i in range(%(requests)d):
        k = kind(server.handleRequest(GETMAP if i %% 2 else GETFEATURE)[1])
        seen[k] = seen.get(k, 0) + 1
finally:
    open(path + ".stop", "w").close()
    writer.wait()
with open(path, "wb") as f:
    f.write(good)
os.utime(path, (time.time() + 5, time.time() + 5))
after = [kind(server.handleRequest(q)[1]) for q in (GETMAP, GETFEATURE)]
print(json.dumps({"seen": seen, "after": after}))
'''


def test_answers_while_the_project_file_is_rewritten(run_py, tmp_path):
    folder = tmp_path / "projects"
    code = CHILD % {"here": os.path.dirname(__file__), "folder": str(folder), "requests": 1000}
    result = run_py(code)
    assert set(result["seen"]) <= {"image", "exception", "features 6"}, result
    assert result["after"] == ["image", "features 6"], result
