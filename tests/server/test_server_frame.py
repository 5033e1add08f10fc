"""The server module, the request frame (query parsing, MAP=, exception
reports, the configuration cache) and the example front."""
import os
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET

import pytest

from serverpeers import exception_code, write_project


def test_module_imports_core_first_and_holds_the_server_classes():
    code = (
        "import sys\n"
        "import orvo._server as s\n"
        "assert 'orvo._core' in sys.modules and 'PyQt5.QtXml' in sys.modules\n"
        "print(sorted(n for n in vars(s) if not n.startswith('_')))\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert eval(out) == [
        "OrvAccessControl", "OrvAccessControlFilter", "OrvCapabilitiesCache", "OrvConfigCache",
        "OrvMapServiceException", "OrvRequestHandler", "OrvServer", "OrvServerFilter",
        "OrvServerInterface", "OrvServerProjectParser", "OrvWCSProjectParser",
        "OrvWFSProjectParser", "OrvWMSConfigParser", "OrvWMSProjectParser"]


def test_answer_is_a_pair_of_bytes(server):
    headers, body = server.handleRequest()
    assert isinstance(headers, bytes) and isinstance(body, bytes)
    assert b"Content-Type: text/xml" in headers
    assert exception_code(body) == "MissingParameterValue"
    with pytest.raises(TypeError):
        server.handleRequest("SERVICE=WMS", "extra")


@pytest.mark.parametrize("query", [
    "SERVICE=WMS&REQUEST=GetCapabilities&MAP=project.orvp",
    "service=wms&request=GetCapabilities&map=project.orvp",
    "sErViCe=WMS&ReQuEsT=GetCapabilities&Map=%70roject%2Eorvp",
    "?SERVICE=WMS&REQUEST=GetCapabilities&MAP=project.orvp",
])
def test_keys_ignore_case_and_values_are_url_decoded(server, query):
    headers, body = server.handleRequest(queryString=query)
    root = ET.fromstring(body)
    assert root.tag == "{http://www.opengis.net/wms}WMS_Capabilities", body[:300]


def test_plus_and_percent_decoding_reach_the_service(server):
    _, body = server.handleRequest("SERVICE=WMS&REQUEST=GetMap&MAP=project.orvp&LAYERS=no+such%20layer"
                                   "&CRS=EPSG:4326&BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10&VERSION=1.3.0&FORMAT=image/png")
    assert exception_code(body) == "LayerNotDefined"
    assert b"no such layer" in body


@pytest.mark.parametrize("query, quoted", [
    ("SERVICE=WMS&REQUEST=a%00b%01c&MAP=project.orvp", "a\ufffdb\ufffdc"),
    ("SERVICE=WMS&REQUEST=GetMap&MAP=project.orvp&VERSION=1.3.0&CRS=EPSG:4326&BBOX=36,-10,43,-6&WIDTH=10&HEIGHT=10"
     "&FORMAT=image/png&LAYERS=x%0By%EF%BF%BEz", "x\ufffdy\ufffdz"),
    ("SERVICE=WFS&REQUEST=DescribeFeatureType&MAP=project.orvp&TYPENAME=%ED%A0%80%0C%F0%9F%97%BA", "\ufffd\U0001f5fa"),
])
def test_reports_quoting_the_request_stay_well_formed(server, query, quoted):
    """Characters XML does not allow reach reports as U+FFFD."""
    _, body = server.handleRequest(query)
    root = ET.fromstring(body)
    assert quoted in "".join(root.itertext())


@pytest.fixture(scope="module")
def outside(tmp_path_factory, qapp):
    """A project outside the project folder, and a secret file."""
    folder = tmp_path_factory.mktemp("outside")
    path = write_project(str(folder), title="Outside")
    secret = folder / "secret.orvp"
    secret.write_text("<orvo-project><title>SECRET-CONTENT</title></orvo-project>")
    return folder


@pytest.mark.parametrize("map_value", [
    "../outside/project.orvp", "{outside}/project.orvp", "{outside}/secret.orvp", "link-out.orvp",
    "dir-link/project.orvp", "missing.orvp", "places.gpkg", "sub/../project.orvp", "/etc/passwd",
])
def test_map_is_confined_to_the_project_folders(server, project_dir, outside, map_value):
    link = os.path.join(project_dir, "link-out.orvp")
    if not os.path.lexists(link):
        os.symlink(str(outside / "secret.orvp"), link)
    dir_link = os.path.join(project_dir, "dir-link")
    if not os.path.lexists(dir_link):
        os.symlink(str(outside), dir_link)
    value = map_value.format(outside=outside)
    _, body = server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=" + value)
    assert exception_code(body) == "InvalidParameterValue"
    assert b"SECRET-CONTENT" not in body and b"Outside" not in body


def test_symlink_inside_the_folder_and_absolute_path_inside_are_served(server, project_dir, project):
    link = os.path.join(project_dir, "alias.orvp")
    if not os.path.lexists(link):
        os.symlink(project, link)
    for value in ("alias.orvp", project):
        _, body = server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=" + value)
        assert b"<Title>Places of Portugal</Title>" in body


@pytest.mark.parametrize("query, code", [
    ("REQUEST=GetCapabilities&SERVICE=XYZ&MAP=project.orvp", "InvalidParameterValue"),
    ("SERVICE=WMS&MAP=project.orvp", "MissingParameterValue"),
    ("SERVICE=WMS&REQUEST=Dance&MAP=project.orvp", "OperationNotSupported"),
    ("SERVICE=WMS&REQUEST=GetCapabilities", "MissingParameterValue"),
])
def test_errors_are_service_exception_reports(server, query, code):
    headers, body = server.handleRequest(query)
    assert exception_code(body) == code
    assert headers.startswith(b"Content-Type: text/xml")


def test_unreadable_project_is_reported_without_its_content(server, project_dir):
    broken = os.path.join(project_dir, "broken.orvp")
    with open(broken, "w") as f:
        f.write("<orvo-project><title>HIDDEN-TITLE</title>")
    _, body = server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=broken.orvp")
    assert exception_code(body) == "InvalidParameterValue"
    assert b"HIDDEN-TITLE" not in body


def test_configuration_is_read_again_when_the_file_changes(server, project_dir, tmp_path):
    from orvo import _server

    folder = str(tmp_path)
    path = write_project(folder, title="First title")
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    try:
        query = "SERVICE=WMS&REQUEST=GetCapabilities&MAP=project.orvp"
        assert b"<Title>First title</Title>" in server.handleRequest(query)[1]
        parser = _server.OrvConfigCache.instance().serverConfiguration(path)
        assert parser.projectTitle() == "First title"
        stat = os.stat(path)
        write_project(folder, title="Second title")
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns + 10**9))
        assert b"<Title>Second title</Title>" in server.handleRequest(query)[1]
        # The parser Python holds is the cached one, read again, not a freed one.
        assert parser.projectTitle() == "Second title"
        assert _server.OrvConfigCache.instance().serverConfiguration(path) is parser
    finally:
        server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def test_front_serves_owslib_and_gdal(front):
    from owslib.wms import WebMapService
    from osgeo import gdal

    wms = WebMapService(front.url, version="1.3.0")
    assert wms.identification.title == "Places of Portugal"
    assert "places" in wms.contents
    img = wms.getmap(layers=["places"], srs="EPSG:4326", bbox=(36.5, -10, 42.5, -6), size=(100, 150), format="image/png")
    data = img.read()
    assert data.startswith(b"\x89PNG")
    ds = gdal.Open("WMS:" + front.url + "?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=places&SRS=EPSG:4326&BBOX=-10,36.5,-6,42.5&FORMAT=image/png")
    assert ds is not None and ds.RasterCount >= 3


def test_front_answers_while_keep_alive_connections_stay_open(front):
    """Connections kept open after their request hold none of the others up."""
    import http.client
    import urllib.parse

    host, port = urllib.parse.urlsplit(front.url).netloc.split(":")
    held = []
    try:
        for _ in range(80):
            connection = http.client.HTTPConnection(host, int(port), timeout=30)
            connection.request("GET", "/?SERVICE=WMS&REQUEST=GetCapabilities")
            response = connection.getresponse()
            assert response.status == 200 and b"WMS_Capabilities" in response.read()
            held.append(connection)
        # The same connections answer again, and a new one is answered.
        for connection in held[:5]:
            connection.request("GET", "/?SERVICE=WFS&REQUEST=GetCapabilities")
            assert b"WFS_Capabilities" in connection.getresponse().read()
        headers, body = front.get("SERVICE=WMS&REQUEST=GetCapabilities")
        assert b"WMS_Capabilities" in body
    finally:
        for connection in held:
            connection.close()


def test_objects_let_go_in_a_request_are_deleted_on_threads_without_a_loop(server):
    """What a request hands to deleteLater() is deleted when it ends, also on a
    thread that runs no event loop (it would otherwise stay for the thread's life)."""
    from PyQt5.QtCore import QObject
    from orvo import _server

    server.init()
    interface = server.serverInterface()
    deleted = []

    class LetGo(_server.OrvServerFilter):
        def responseComplete(self):
            scratch = QObject()
            scratch.destroyed.connect(lambda: deleted.append(True))
            scratch.deleteLater()
            self.kept = scratch

    seen_after_request = []

    def serve():
        server.handleRequest("SERVICE=WMS&REQUEST=GetCapabilities&MAP=project.orvp")
        seen_after_request.append(bool(deleted))

    interface.registerFilter(LetGo(interface), 1)
    try:
        thread = threading.Thread(target=serve)
        thread.start()
        thread.join()
    finally:
        interface.setFilters({})
    assert seen_after_request == [True]
