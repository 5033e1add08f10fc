"""Helpers of the server tests: a sample project, the example front in a
child process, and exception reports."""
import contextlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

from PyQt5.QtCore import QFileInfo

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OGC = "{http://www.opengis.net/ogc}"
OWS = "{http://www.opengis.net/ows}"


def exception_codes(root):
    """The codes of an exception report (a service exception report of WMS,
    WFS 1.0.0 and WCS, in WMS 1.1.1 without a namespace, or an OWS
    exception report of WFS 1.1.0) as an element tree; None when root is no
    exception report."""
    for ns in (OGC, ""):
        if root.tag == ns + "ServiceExceptionReport":
            return [e.get("code") for e in root.findall(ns + "ServiceException")]
    if root.tag == OWS + "ExceptionReport":
        return [e.get("exceptionCode") for e in root.findall(OWS + "Exception")]
    return None


def exception_code(body):
    """The code of the exception report body."""
    codes = exception_codes(ET.fromstring(body))
    assert codes, body[:300]
    return codes[0]


def write_project(folder, title="Places of Portugal", entries=(), vectors=(), build=None):
    """A project in folder: the sample places (vector, published for WFS and
    open to transactions) and the sample elevation model (raster, published
    for WCS), both drawn by WMS, and the "ogr" layers of vectors ((source,
    name) pairs) published for WFS and open to transactions like the places;
    build(project, places, dem), when given, adds to it before it is written
    (and returns the layers it made). Returns the project's path."""
    from orvo import _core

    os.makedirs(folder, exist_ok=True)
    for name in ("places.gpkg", "dem.tif"):
        if not os.path.exists(os.path.join(folder, name)):
            shutil.copy(os.path.join(REPO, "data", name), os.path.join(folder, name))
    registry = _core.OrvMapLayerRegistry.instance()
    places = _core.OrvVectorLayer(os.path.join(folder, "places.gpkg") + "|layername=places", "places", "ogr")
    dem = _core.OrvRasterLayer(os.path.join(folder, "dem.tif"), "dem")
    others = [_core.OrvVectorLayer(source, name, "ogr") for source, name in vectors]
    assert places.isValid() and dem.isValid() and all(layer.isValid() for layer in others)
    ids = [places.id(), dem.id()] + [layer.id() for layer in others]
    vector_ids = ids[:1] + ids[2:]
    project = _core.OrvProject.instance()
    project.clear()
    registry.addMapLayers([places, dem] + others, False)
    try:
        project.setTitle(title)
        project.writeEntry("Server", "/WMS/Title", title)
        project.writeEntry("Server", "/WFS/Layers", vector_ids)
        for key in ("Insert", "Update", "Delete"):
            project.writeEntry("Server", "/WFS/" + key, vector_ids)
        project.writeEntry("Server", "/WCS/Layers", ids[1:2])
        for entry in entries:
            # (key, value) of scope "Server", or (scope, key, value).
            project.writeEntry(*(("Server",) + tuple(entry) if len(entry) == 2 else entry))
        if build:
            ids += [layer.id() for layer in build(project, places, dem) or ()]
        path = os.path.join(folder, "project.orvp")
        assert project.write(QFileInfo(path)), project.error()
    finally:
        registry.removeMapLayers(ids)
        project.clear()
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Front:
    """The example front started on 127.0.0.1 in a child process; its log
    goes to a file (log())."""

    def __init__(self, project, workers=1, extra=()):
        env = dict(os.environ)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        self.stderr = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(REPO, "examples", "server.py"), project, "--port", "0",
             "--workers", str(workers), *extra],
            stdout=subprocess.PIPE, stderr=self.stderr, env=env, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("Serving on "):
            self.stop()
            raise RuntimeError("the front did not start: %s %s" % (line, self.log()))
        self.url = line.split()[-1]
        deadline = time.time() + 30
        while True:
            try:
                urllib.request.urlopen(self.url + "?SERVICE=WMS&REQUEST=GetCapabilities", timeout=30).read()
                break
            except OSError:
                if time.time() > deadline:
                    self.stop()
                    raise
                time.sleep(0.1)

    def get(self, query):
        with urllib.request.urlopen(self.url + "?" + query, timeout=60) as r:
            return r.headers, r.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()

    def log(self):
        """What the front wrote to its standard error so far."""
        self.stderr.seek(0)
        return self.stderr.read()

    def workers(self):
        """The process ids of the front's workers."""
        with open("/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)) as f:
            return [int(p) for p in f.read().split()]


@contextlib.contextmanager
def answering(server, folder, restore, prefix="MAP=project.orvp&"):
    """For the time of a with block, the in-process server on the projects
    of folder, as a function: the body it answers to a query (prefix
    before it) and, when given, the body of a POST as the front passes it
    (REQUEST=Transaction, the request its root names). Then the server is
    on the projects of restore again."""
    def answer(query, body=None):
        if body is not None:
            query += "&REQUEST=Transaction&" + urllib.parse.urlencode({"REQUEST_BODY": body})
        return server.handleRequest(prefix + query)[1]

    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    try:
        yield answer
    finally:
        server.putenv("ORVO_SERVER_PROJECT_DIRS", restore)


SCHEMAS = os.path.join(REPO, "tests", "data", "ogc-schemas")


def _validator():
    import importlib.util

    spec = importlib.util.spec_from_file_location("ogc_validate", os.path.join(SCHEMAS, "validate.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def schema_errors(body, schema="ogc/wfs/1.1.0/wfs.xsd"):
    """The errors of the XML answer body against an OGC schema (a path under
    tests/data/ogc-schemas, or schema text as bytes), offline; [] when valid."""
    from lxml import etree

    xsd = _validator().schema(schema)
    ok = xsd.validate(etree.fromstring(body, etree.XMLParser(no_network=True)))
    return [] if ok else ["line %d: %s" % (e.line, e.message) for e in xsd.error_log]


WMS_111_DTDS = {
    "WMT_MS_Capabilities": "http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd",
    "ServiceExceptionReport": "http://schemas.opengis.net/wms/1.1.1/WMS_exception_1_1_1.dtd",
}


def dtd_errors(body):
    """The errors of a WMS 1.1.1 answer (capabilities or exception report)
    against the DTD its document type names, with the declarations of its
    own subset, read as a validating client reads it (the DTD from
    tests/data, offline); [] when valid."""
    from lxml import etree

    class Offline(etree.Resolver):
        def resolve(self, url, pubid, context):
            if url in WMS_111_DTDS.values():
                return self.resolve_filename(os.path.join(SCHEMAS, "ogc", "wms", "1.1.1", url.rsplit("/", 1)[1]), context)
            raise etree.XMLSyntaxError("no offline copy of %s" % url, None, 0, 0)

    root = ET.fromstring(body)
    assert root.tag in WMS_111_DTDS, body[:300]
    # The document must name its DTD: a client validates against what it names.
    assert re.search(rb"<!DOCTYPE %s SYSTEM \"%s\"" % (root.tag.encode(), WMS_111_DTDS[root.tag].encode()), body), body[:300]
    parser = etree.XMLParser(dtd_validation=True, load_dtd=True, no_network=True)
    parser.resolvers.add(Offline())
    try:
        etree.fromstring(body, parser)
    except etree.XMLSyntaxError:
        pass
    return ["line %d: %s" % (e.line, e.message) for e in parser.error_log if e.level_name == "ERROR"]


def check_wms_111(headers, body):
    """Asserts that an answer that is a WMS 1.1.1 document (capabilities, or
    an exception report without a namespace) is valid against its DTD, and
    that such a report is typed as its capabilities list it; other answers
    pass."""
    head = body[:400]
    if b"<WMT_MS_Capabilities" not in head and b"<ServiceExceptionReport" not in head:
        return
    root = ET.fromstring(body)
    if root.tag not in WMS_111_DTDS:
        return
    errors = dtd_errors(body)
    assert errors == [], (errors, body[:600])
    if root.tag == "ServiceExceptionReport":
        content_type = [line.split(b":", 1)[1].strip() for line in headers.split(b"\r\n") if line.lower().startswith(b"content-type:")]
        assert content_type == [b"application/vnd.ogc.se_xml"], headers


def feature_schema(described, wfs="ogc/wfs/1.1.0/wfs.xsd"):
    """Schema text that holds WFS (1.1.0, or the schema wfs names under
    tests/data/ogc-schemas) and the feature types of the DescribeFeatureType
    answer described: what a GetFeature answer is checked against."""
    import tempfile

    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "types.xsd")
    with open(path, "wb") as f:
        f.write(described)
    target = ET.fromstring(described).get("targetNamespace")
    return (
        '<schema xmlns="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:x-test:answer">'
        '<import namespace="http://www.opengis.net/wfs" schemaLocation="%s"/>'
        '<import namespace="%s" schemaLocation="%s"/></schema>'
        % (os.path.join(SCHEMAS, wfs), target, path)).encode()
