"""Print layouts of the map service: GetPrint as PDF and images, the layouts
listed in the capabilities, compositions made by the WMS parser, and the
project settings the parsers read besides (INSPIRE, selection colour,
datum transformations, the layer map)."""
import os
import subprocess
import sys
import threading
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtCore import QFileInfo, QRectF, QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from serverpeers import exception_code, write_project

WMS = "{http://www.opengis.net/wms}"
INSPIRE_VS = "{http://inspire.ec.europa.eu/schemas/inspire_vs/1.0}"
INSPIRE_COMMON = "{http://inspire.ec.europa.eu/schemas/common/1.0}"
# A landscape A5 page with a red box 20 mm from its top left corner, 50 x 30 mm.
PAPER = (210.0, 148.0)
BOX = (20.0, 20.0, 50.0, 30.0)


def add_layouts(path, layouts):
    """Writes print layouts into the project file at path: each (title,
    build) makes a composition and lets build(composition) fill it."""
    from orvo import _core

    doc = QDomDocument()
    with open(path, encoding="utf-8") as f:
        assert doc.setContent(f.read())
    for title, build in layouts:
        settings = _core.OrvMapSettings()
        composition = _core.OrvComposition(settings)
        composition.setPaperSize(*PAPER)
        build(composition)
        composer = doc.createElement("Composer")
        composer.setAttribute("title", title)
        assert composition.writeXML(composer, doc)
        doc.documentElement().appendChild(composer)
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc.toString(2))


def red_box(composition):
    from orvo import _core

    box = _core.OrvComposerItem(*BOX, composition)
    composition.addItem(box)
    box.setBackgroundEnabled(True)
    box.setBackgroundColor(QColor(255, 0, 0))
    box.setFrameEnabled(False)
    box.setId("box")


# A map of 80 x 120 mm at 10 mm from the page's corner over Portugal (the
# extent's sides in the same ratio).
MAP_BOX = (10, 10, 80, 120)
EXTENT = (-10.0, 36.5, -6.0, 42.5)
LISBON = (-9.1393, 38.7223)
PORTO = (-8.6291, 41.1579)


def map_item(keep=None):
    def build(composition):
        from orvo import _core

        m = _core.OrvComposerMap(composition, *MAP_BOX)
        composition.addComposerMap(m)
        m.setNewExtent(_core.OrvRectangle(*EXTENT))
        if keep is not None:
            m.setKeepLayerSet(True)
            m.setLayerSet(keep(composition))
            # This map has a grid too (not drawn).
            m.grid().setEnabled(False)
    return build


def layer_ids(composition):
    """The ids of the project's layers (the registry holds them while the layouts are made)."""
    from orvo import _core

    return sorted(l.id() for l in _core.OrvMapLayerRegistry.instance().mapLayers().values())


@pytest.fixture(scope="module")
def print_project(project_dir, qapp):
    folder = os.path.join(project_dir, "print")
    path = write_project(folder, entries=[
        ("/WMS/RestrictedComposers", ["Hidden"]),
        ("/WMS/RestrictedLayers", ["dem"]),
        ("/WMS/InspireActivated", True),
        ("/WMS/InspireMetadataUrl", "http://example.org/csw?id=1"),
        ("/WMS/InspireLanguage", "por"),
    ])
    from orvo import _core

    # The layouts are made while the project's layers are registered, as a
    # desktop user would make them.
    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        add_layouts(path, [("Red box", red_box), ("Hidden", red_box), ("Empty", lambda c: None),
                           ("Map", map_item()), ("Kept", map_item(keep=layer_ids)),
                                 ("Two pages", two_pages)])
    finally:
        project.clear()
    return path


BASE = "SERVICE=WMS&MAP=print/project.orvp&"


def get_print(server, extra):
    return server.handleRequest(BASE + "REQUEST=GetPrint&" + extra)


def pdf_info(body, tmp_path):
    path = tmp_path / "out.pdf"
    path.write_bytes(body)
    out = subprocess.run(["pdfinfo", str(path)], check=True, capture_output=True, text=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def test_capabilities_list_the_published_layouts_and_inspire(server, print_project):
    _, body = server.handleRequest(BASE + "REQUEST=GetCapabilities&VERSION=1.3.0")
    root = ET.fromstring(body)
    capability = root.find(WMS + "Capability")
    assert capability.find(WMS + "Request/" + WMS + "GetPrint") is not None
    templates = {t.get("name"): t for t in capability.iter(WMS + "ComposerTemplate")}
    assert sorted(templates) == ["Empty", "Kept", "Map", "Red box", "Two pages"]
    assert [(m.get("name"), float(m.get("width"))) for m in templates["Map"].findall(WMS + "ComposerMap")] == [("map0", 80)]
    assert float(templates["Red box"].get("width")) == PAPER[0]
    assert float(templates["Red box"].get("height")) == PAPER[1]
    extended = capability.find(INSPIRE_VS + "ExtendedCapabilities")
    assert extended.find(INSPIRE_COMMON + "MetadataUrl/" + INSPIRE_COMMON + "URL").text == "http://example.org/csw?id=1"
    assert extended.find(".//" + INSPIRE_COMMON + "ResponseLanguage/" + INSPIRE_COMMON + "Language").text == "por"
    # INSPIRE's view service is WMS 1.3.0 only; a project without layouts offers no GetPrint.
    _, old = server.handleRequest(BASE + "REQUEST=GetCapabilities&VERSION=1.1.1")
    assert b"inspire" not in old and b"<ComposerTemplate " in old
    _, plain = server.handleRequest("SERVICE=WMS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.3.0")
    assert b"GetPrint" not in plain and b"ExtendedCapabilities" not in plain


def test_inspire_without_metadata_url_describes_the_service(server, project_dir, qapp):
    folder = os.path.join(project_dir, "inspire")
    write_project(folder, entries=[("/WMS/InspireActivated", True), ("/WMS/ContactOrganization", "Orvo")])
    _, body = server.handleRequest("SERVICE=WMS&MAP=inspire/project.orvp&REQUEST=GetCapabilities&VERSION=1.3.0")
    extended = ET.fromstring(body).find(WMS + "Capability/" + INSPIRE_VS + "ExtendedCapabilities")
    assert extended.find(INSPIRE_COMMON + "MetadataUrl") is None
    assert extended.find(INSPIRE_COMMON + "SpatialDataServiceType").text == "view"
    assert extended.find(INSPIRE_COMMON + "MetadataPointOfContact/" + INSPIRE_COMMON + "OrganisationName").text == "Orvo"
    assert extended.find(INSPIRE_COMMON + "ResponseLanguage/" + INSPIRE_COMMON + "Language").text == "eng"


@pytest.mark.parametrize("template, pages", [("Red%20box", 1), ("Two%20pages", 2)])
def test_getprint_pdf_has_the_layouts_pages(server, print_project, tmp_path, template, pages):
    headers, body = get_print(server, "TEMPLATE=%s&FORMAT=pdf" % template)
    assert headers.startswith(b"Content-Type: application/pdf"), body[:300]
    info = pdf_info(body, tmp_path)
    assert info["Pages"].strip() == str(pages)
    width, height = [float(v) for v in info["Page size"].split("pts")[0].split("x")]
    # Whole points, within 0.36 mm of the paper size.
    assert width == pytest.approx(PAPER[0] / 25.4 * 72, abs=1)
    assert height == pytest.approx(PAPER[1] / 25.4 * 72, abs=1)


@pytest.mark.parametrize("fmt, content_type", [("png", b"image/png"), ("image/jpeg", b"image/jpeg")])
@pytest.mark.parametrize("dpi", [50, 96])
@pytest.mark.parametrize("template, colours", [("Red%20box", [(255, 0, 0)]), ("Two%20pages", [(255, 0, 0), (0, 0, 255)])])
def test_getprint_image_has_every_page_at_the_dpi(server, print_project, fmt, content_type, dpi, template, colours):
    """The pages lie one under the other, each as high as the paper."""
    headers, body = get_print(server, "TEMPLATE=%s&FORMAT=%s&DPI=%d" % (template, fmt, dpi))
    assert headers.startswith(b"Content-Type: " + content_type), body[:300]
    image = QImage()
    assert image.loadFromData(body)
    page_height = round(PAPER[1] * dpi / 25.4)
    assert image.size() == QSize(round(PAPER[0] * dpi / 25.4), page_height * len(colours))

    for page, colour in enumerate(colours):
        def pixel(x_mm, y_mm):
            return image.pixelColor(int(x_mm * dpi / 25.4), page * page_height + int(y_mm * dpi / 25.4))

        x, y, w, h = BOX
        inside = pixel(x + w / 2, y + h / 2)
        assert [abs(a - b) < 30 for a, b in zip(inside.getRgb(), colour)] == [True] * 3
        for point in [(x - 3, y + h / 2), (x + w + 3, y + h / 2), (x + w / 2, y - 3), (x + w / 2, y + h + 3)]:
            outside = pixel(*point)
            assert min(outside.getRgb()[:3]) > 230


@pytest.mark.parametrize("extra, code", [
    ("FORMAT=pdf", "MissingParameterValue"),
    ("TEMPLATE=Red%20box", "MissingParameterValue"),
    ("TEMPLATE=No%20such&FORMAT=pdf", "InvalidParameterValue"),
    ("TEMPLATE=Hidden&FORMAT=pdf", "InvalidParameterValue"),
    ("TEMPLATE=Red%20box&FORMAT=image/tiff", "InvalidFormat"),
    ("TEMPLATE=Red%20box&FORMAT=pdf&DPI=5000", "InvalidParameterValue"),
    ("TEMPLATE=Red%20box&FORMAT=pdf&DPI=x", "InvalidParameterValue"),
    # 210 mm at 1200 dpi is 9921 pixels, more than the 4096 the server draws.
    ("TEMPLATE=Red%20box&FORMAT=png&DPI=1200", "InvalidParameterValue"),
    # One page of 148 mm at 400 dpi is drawn (2331 pixels), two are not (4662).
    ("TEMPLATE=Two%20pages&FORMAT=png&DPI=400", "InvalidParameterValue"),
    ("TEMPLATE=Red%20box&FORMAT=pdf&CRS=EPSG:999999", "InvalidCRS"),
])
def test_getprint_errors(server, print_project, extra, code):
    headers, body = get_print(server, extra)
    assert exception_code(body) == code


def print_page(body, content_type, tmp_path, dpi):
    """The first page of a GetPrint answer as an image (PDF drawn by poppler)."""
    if content_type != "application/pdf":
        image = QImage()
        assert image.loadFromData(body), body[:300]
        return image
    assert pdf_info(body, tmp_path)["Pages"].strip() == "1"
    (tmp_path / "page.pdf").write_bytes(body)
    subprocess.run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", str(tmp_path / "page.pdf"), str(tmp_path / "page")], check=True)
    return QImage(str(tmp_path / "page.png"))


def assert_red_box_drawn(image, dpi):
    """The box is red and the paper around it white, both opaque."""
    def pixel(x_mm, y_mm):
        return image.pixelColor(int(x_mm * dpi / 25.4), int(y_mm * dpi / 25.4)).getRgb()

    x, y, w, h = BOX
    assert [abs(a - b) < 30 for a, b in zip(pixel(x + w / 2, y + h / 2), (255, 0, 0, 255))] == [True] * 4
    assert min(pixel(x + w + 10, y + h + 10)) > 230


FORMATS = [("png", "image/png"), ("image/jpeg", "image/jpeg"), ("application/pdf", "application/pdf")]


@pytest.mark.parametrize("fmt, content_type", FORMATS)
def test_getprint_draws_on_threads_qt_did_not_start(server, print_project, tmp_path, fmt, content_type):
    """A Python thread (as a threaded web server's) answers with the drawn layout."""
    answers = []
    thread = threading.Thread(target=lambda: answers.append(get_print(server, "TEMPLATE=Red%20box&DPI=50&FORMAT=" + fmt)))
    thread.start()
    thread.join()
    headers, body = answers[0]
    assert headers.startswith(b"Content-Type: " + content_type.encode()), body[:300]
    assert_red_box_drawn(print_page(body, content_type, tmp_path, 50), 50)


@pytest.mark.parametrize("fmt, content_type", FORMATS)
def test_getprint_through_the_front(print_project, tmp_path, fmt, content_type):
    """The front answers on worker threads: layouts are made and drawn there too."""
    from serverpeers import Front

    front = Front(print_project)
    try:
        headers, body = front.get("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Red%20box&DPI=50&FORMAT=" + fmt)
        assert headers["Content-Type"] == content_type
        assert_red_box_drawn(print_page(body, content_type, tmp_path, 50), 50)
    finally:
        front.stop()


@pytest.mark.parametrize("worker_class", ["sync", "gthread"])
def test_getprint_on_gunicorns_own_workers(print_project, tmp_path, worker_class):
    """The application under gunicorn's stock workers draws the layout too."""
    import time
    import urllib.request

    from serverpeers import free_port

    port = free_port()
    env = dict(os.environ, ORVO_SERVER_PROJECT_FILE=print_project, PYTHONPATH=os.pathsep.join(sys.path),
               QT_QPA_PLATFORM="offscreen")
    with open(tmp_path / "log", "w+") as log:
        proc = subprocess.Popen(["gunicorn", "--worker-class", worker_class, "--threads", "2", "--bind", "127.0.0.1:%d" % port,
                                 "orvo.server.wsgi"], env=env, stdout=log, stderr=log)
        try:
            deadline = time.monotonic() + 30
            while True:
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/?SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Red%%20box"
                                                "&DPI=50&FORMAT=png" % port, timeout=30) as r:
                        body = r.read()
                    break
                except OSError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.1)
        finally:
            proc.terminate()
            proc.wait(30)
    assert_red_box_drawn(print_page(body, "image/png", tmp_path, 50), 50)


def test_create_print_composition_from_python(print_project):
    from orvo import _core, _server

    parser = _server.OrvConfigCache.instance().wmsConfiguration(print_project, None)
    composition = parser.createPrintComposition("Red box", None, {"DPI": "72"})
    assert isinstance(composition, _core.OrvComposition)
    assert composition.printResolution() == 72 and composition.paperWidth() == PAPER[0]
    assert composition.getComposerItemById("box") is not None
    highlight = ["kept"]
    assert parser.createPrintComposition("Hidden", None, {}, highlight) is None
    assert highlight == ["kept"]
    renderer = _core.OrvMapRenderer()
    assert parser.createPrintComposition("Empty", renderer, {}, highlight).numPages() == 1
    del renderer
    with pytest.raises(TypeError):
        parser.createPrintComposition("Red box", None, {1: 2})


def test_project_layer_map_and_composer_elements(print_project):
    from orvo import _server

    parser = _server.OrvConfigCache.instance().serverConfiguration(print_project)
    layers = {}
    assert parser.projectLayerMap(layers) is None
    assert layers == {}
    layer = parser.mapLayerFromLayerId(parser.wfsLayers()[0])
    given = {"places": layer}
    parser.projectLayerMap(given)
    assert given == {"places": layer}
    with pytest.raises(TypeError):
        parser.projectLayerMap({"places": None})
    assert [e.attribute("title") for e in parser.publishedComposerElements()] == ["Red box", "Empty", "Map", "Kept", "Two pages"]
    assert parser.firstComposerLegendElement().isNull()


def test_selection_is_drawn_in_the_projects_colour(server, project_dir, qapp):
    from orvo import _core

    folder = os.path.join(project_dir, "selection")
    # The project's selection colour is kept among its "Gui" entries.
    write_project(folder, entries=[("Gui", "/SelectionColor%sPart" % part, value)
                                   for part, value in [("Red", 0), ("Green", 0), ("Blue", 255), ("Alpha", 255)]])
    places = _core.OrvVectorLayer(os.path.join(folder, "places.gpkg") + "|layername=places", "p", "ogr")
    fids = ",".join(str(f.id()) for f in places.getFeatures())
    query = ("SERVICE=WMS&MAP=selection/project.orvp&REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:4326&BBOX=-10,36.5,-6,42.5"
             "&WIDTH=200&HEIGHT=300&LAYERS=places&FORMAT=image/png&SELECTION=places:" + fids)
    image = QImage()
    assert image.loadFromData(server.handleRequest(query)[1])
    colours = {image.pixelColor(x, y).name() for x in range(200) for y in range(300)}
    assert "#0000ff" in colours and "#ffff00" not in colours


def map_image(server, extra):
    headers, body = get_print(server, "TEMPLATE=Map&FORMAT=png&DPI=96&" + extra)
    image = QImage()
    assert image.loadFromData(body), body[:300]
    return image


def drawn_near(image, x_mm, y_mm, radius=1.5):
    """True when a pixel within radius mm of the point is not white."""
    dpmm = 96 / 25.4
    for dx in range(-int(radius * dpmm), int(radius * dpmm) + 1):
        for dy in range(-int(radius * dpmm), int(radius * dpmm) + 1):
            if image.pixelColor(int(x_mm * dpmm) + dx, int(y_mm * dpmm) + dy) != QColor("white"):
                return True
    return False


def page_point(extent, lon, lat, rotated=False):
    """Where (lon, lat) falls on the page, in millimetres, for the map's extent."""
    x0, y0, w, h = MAP_BOX
    x = (lon - extent[0]) / (extent[2] - extent[0]) * w
    y = (extent[3] - lat) / (extent[3] - extent[1]) * h
    if rotated:
        x, y = w - x, h - y
    return x0 + x, y0 + y


SHIFTED = (-11.0, 36.5, -7.0, 42.5)


@pytest.mark.parametrize("extra, extent, rotated", [
    ("", EXTENT, False),
    ("VERSION=1.3.0&CRS=EPSG:4326&MAP0:EXTENT=36.5,-11,42.5,-7", SHIFTED, False),
    ("VERSION=1.1.1&SRS=EPSG:4326&MAP0:EXTENT=-11,36.5,-7,42.5", SHIFTED, False),
    ("VERSION=1.1.1&SRS=EPSG:4326&MAP0:EXTENT=-11,36.5,-7,42.5&MAP0:ROTATION=180", SHIFTED, True),
])
def test_getprint_map_shows_the_requested_extent(server, print_project, extra, extent, rotated):
    image = map_image(server, extra)
    assert drawn_near(image, *page_point(extent, *LISBON, rotated=rotated))
    # Where no place lies the map is blank; the hidden elevation model is not drawn.
    assert not drawn_near(image, *page_point(extent, -7.5, 42.0, rotated=rotated))
    assert not drawn_near(image, *page_point(extent, -8.0, 39.5, rotated=rotated))


def test_getprint_maps_draw_only_layers_the_request_may_read(server, print_project):
    # The "Kept" layout's map keeps both layers, the hidden one included.
    headers, body = get_print(server, "TEMPLATE=Kept&FORMAT=png&DPI=96")
    image = QImage()
    assert image.loadFromData(body)
    assert not drawn_near(image, *page_point(EXTENT, -8.0, 39.5))
    for extra in ("MAP0:LAYERS=dem", "LAYERS=places,dem"):
        headers, body = get_print(server, "TEMPLATE=Map&FORMAT=png&" + extra)
        assert exception_code(body) == "LayerNotDefined"


@pytest.mark.parametrize("parameters, check", [
    ({"MAP0:SCALE": "5000000"}, lambda m: m.scale() == pytest.approx(5e6, rel=1e-6)),
    ({"MAP0:ROTATION": "30"}, lambda m: m.mapRotation() == 30),
    ({"SRS": "EPSG:4326", "VERSION": "1.1.1", "MAP0:EXTENT": "-11,36.5,-7,42.5"},
     lambda m: (m.extent().xMinimum(), m.extent().yMaximum()) == (-11, 42.5)),
    ({"LAYERS": "places"}, lambda m: len(m.layerSet()) == 1 and m.keepLayerSet()),
    ({}, lambda m: len(m.layerSet()) == 1 and m.keepLayerSet()),
])
def test_print_parameters_reach_the_map(print_project, parameters, check):
    from orvo import _server

    parser = _server.OrvConfigCache.instance().wmsConfiguration(print_project, None)
    composition = parser.createPrintComposition("Map", None, parameters)
    maps = composition.composerMapItems()
    assert len(maps) == 1 and check(maps[0])


def test_grid_intervals_reach_a_maps_first_grid(print_project):
    from orvo import _server

    parser = _server.OrvConfigCache.instance().wmsConfiguration(print_project, None)
    intervals = {"MAP0:GRID_INTERVAL_X": "0.25", "MAP0:GRID_INTERVAL_Y": "0.5"}
    kept = parser.createPrintComposition("Kept", None, intervals)
    grid = kept.composerMapItems()[0].grid()
    assert (grid.intervalX(), grid.intervalY()) == (0.25, 0.5)
    # A map without a grid is given none.
    plain = parser.createPrintComposition("Map", None, intervals)
    assert plain.composerMapItems()[0].grids().size() == 0


@pytest.mark.parametrize("parameters, code", [
    ({"MAP0:EXTENT": "1,2,3"}, "InvalidParameterValue"),
    ({"MAP0:EXTENT": "3,2,1,4"}, "InvalidParameterValue"),
    ({"MAP0:SCALE": "-1"}, "InvalidParameterValue"),
    ({"MAP0:SCALE": "nan"}, "InvalidParameterValue"),
    ({"MAP0:GRID_INTERVAL_X": "0"}, "InvalidParameterValue"),
    ({"MAP0:LAYERS": "places", "MAP0:STYLES": "no such style"}, "StyleNotDefined"),
])
def test_print_parameters_are_checked(server, print_project, parameters, code):
    import urllib.parse

    headers, body = get_print(server, "TEMPLATE=Map&FORMAT=pdf&" + urllib.parse.urlencode(parameters))
    assert exception_code(body) == code


def test_layouts_without_a_widgets_application_raise(print_project):
    """A child interpreter with only a GUI application: the parser raises,
    and GetPrint answers with an exception report."""
    code = """
import sys
from PyQt5.QtGui import QGuiApplication
app = QGuiApplication([])
from orvo import _core, _server
parser = _server.OrvConfigCache.instance().wmsConfiguration(sys.argv[1], None)
try:
    parser.createPrintComposition("Red box", None, {})
except _core.OrvException as e:
    print("raised", e)
server = _server.OrvServer()
server.init()
server.serverInterface().setConfigFilePath(sys.argv[1])
print(server.handleRequest("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Red%20box&FORMAT=pdf")[1].decode())
"""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([sys.executable, "-c", code, print_project], capture_output=True, text=True, env=env, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith("raised ") and "QApplication" in out.stdout
    assert 'code="InternalServerError"' in out.stdout and "QApplication" in out.stdout.split("\n", 1)[1]


def test_getprint_follows_the_access_control(server, print_project):
    from orvo import _server

    state = {"hide": None, "expression": ""}

    class Control(_server.OrvAccessControlFilter):
        def layerPermissions(self, layer):
            p = _server.OrvAccessControlFilter.LayerPermissions()
            p.canRead = layer.name() != state["hide"]
            p.canUpdate = p.canInsert = p.canDelete = p.canRead
            return p

        def layerFilterExpression(self, layer):
            return state["expression"]

        def cacheKey(self):
            return repr(sorted(state.items()))

    server.init()
    iface = server.serverInterface()
    iface.registerAccessControl(Control(iface), 2)
    try:
        state["hide"] = "places"
        assert exception_code(get_print(server, "TEMPLATE=Map&FORMAT=png&MAP0:LAYERS=places")[1]) == "LayerNotDefined"
        assert not drawn_near(map_image(server, ""), *page_point(EXTENT, *LISBON))
        # Row filters by expression reach a layout's maps like the others.
        state["hide"], state["expression"] = None, "\"name\" = 'Porto'"
        filtered = map_image(server, "")
        assert not drawn_near(filtered, *page_point(EXTENT, *LISBON))
        assert drawn_near(filtered, *page_point(EXTENT, *PORTO))
    finally:
        state["hide"], state["expression"] = None, ""
    assert drawn_near(map_image(server, ""), *page_point(EXTENT, *LISBON))


def pdf_text(body, tmp_path):
    path = tmp_path / "out.pdf"
    path.write_bytes(body)
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True, capture_output=True, text=True).stdout


def labels_and_legends(composition):
    from orvo import _core

    for item_id, text, html in [("title", "Default title", 0), ("note", "Sum [% 1 + 1 %] here", 1)]:
        label = _core.OrvComposerLabel(composition)
        composition.addComposerLabel(label)
        label.setId(item_id)
        label.setText(text)
        label.setHtmlState(html)
        label.setSceneRect(QRectF(10, 5 if item_id == "title" else 15, 150, 8))
    # One legend follows the project's layer tree, the other keeps a copy of it.
    for title, x, auto in [("Followed", 10, True), ("Copied", 110, False)]:
        legend = _core.OrvComposerLegend(composition)
        composition.addComposerLegend(legend)
        legend.setTitle(title)
        legend.setItemPosition(x, 30)
        legend.setAutoUpdateModel(auto)
    html = _core.OrvComposerHtml(composition, False)
    frame = _core.OrvComposerFrame(composition, html, 10, 110, 150, 20)
    composition.addComposerHtmlFrame(html, frame)
    html.setContentMode(_core.OrvComposerHtml.ManualHtml)
    html.setHtml("<p>Frame words</p>")
    html.loadHtml()


@pytest.fixture(scope="module")
def legend_project(project_dir, qapp):
    """A project whose layer tree holds the places and, in the group
    "Relief", the elevation model; its layout "Legends" has two labels,
    two legends and an HTML frame."""
    from orvo import _core

    folder = os.path.join(project_dir, "legends")
    path = write_project(folder)
    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        layers = {l.name(): l for l in _core.OrvMapLayerRegistry.instance().mapLayers().values()}
        root = project.layerTreeRoot()
        root.addLayer(layers["places"])
        root.addGroup("Relief").addLayer(layers["dem"])
        assert project.write(QFileInfo(path)), project.error()
        add_layouts(path, [("Legends", labels_and_legends)])
    finally:
        project.clear()
    return path


def legend_print(server, extra=""):
    return server.handleRequest("SERVICE=WMS&MAP=legends/project.orvp&REQUEST=GetPrint&TEMPLATE=Legends&FORMAT=pdf&" + extra)


@pytest.mark.parametrize("hidden, shown", [
    (None, {"places", "Relief", "dem"}),
    ("places", {"Relief", "dem"}),
    # A group whose layers are all hidden goes with them.
    ("dem", {"places"}),
])
def test_getprint_legends_list_only_layers_the_request_may_read(server, legend_project, tmp_path, hidden, shown):
    from orvo import _server

    state = {"hidden": hidden}

    class Control(_server.OrvAccessControlFilter):
        def layerPermissions(self, layer):
            p = _server.OrvAccessControlFilter.LayerPermissions()
            p.canRead = layer.name() != state["hidden"]
            return p

        def cacheKey(self):
            return repr(state["hidden"])

    # The server keeps the access control it was given: it is made harmless afterwards.
    server.init()
    iface = server.serverInterface()
    iface.registerAccessControl(Control(iface), 2)
    try:
        headers, body = legend_print(server)
    finally:
        state["hidden"] = None
    assert headers.startswith(b"Content-Type: application/pdf"), body[:300]
    words = pdf_text(body, tmp_path).split()
    assert words.count("Followed") == 1 and words.count("Copied") == 1
    for name in ("places", "Relief", "dem"):
        # Each legend lists what is shown once.
        assert words.count(name) == (2 if name in shown else 0), (name, " ".join(words))


@pytest.mark.parametrize("extra, title, note", [
    ("", "Default title", "Sum 2 here"),
    # Parameters name labels in any case; other labels keep their text.
    ("TITLE=Lisbon%20and%20Porto", "Lisbon and Porto", "Sum 2 here"),
    ("title=x&Note=y", "x", "y"),
    # The request's text is shown as written: no expression or HTML of it is read.
    ("note=%5B%25%20@project_path%20%25%5D%20%3Cb%3Ebold%3C/b%3E", "Default title", "[% @project_path %] <b>bold</b>"),
])
def test_getprint_parameters_give_labels_their_text(server, legend_project, tmp_path, extra, title, note):
    headers, body = legend_print(server, extra)
    lines = [line.strip() for line in pdf_text(body, tmp_path).splitlines()]
    assert title in lines and note in lines, lines
    # The HTML frame is drawn with the page.
    assert "Frame words" in lines


def test_labels_of_print_compositions_from_python(legend_project):
    from orvo import _server

    parser = _server.OrvConfigCache.instance().wmsConfiguration(legend_project, None)
    composition = parser.createPrintComposition("Legends", None, {"Title": "[% 1 + 1 %]"})
    assert composition.getComposerItemById("title").displayText() == "[% 1 + 1 %]"
    assert composition.getComposerItemById("note").displayText() == "Sum 2 here"


def two_pages(composition):
    from orvo import _core

    composition.setNumPages(2)
    red_box(composition)
    second = _core.OrvComposerItem(BOX[0], BOX[1] + PAPER[1] + composition.spaceBetweenPages(), BOX[2], BOX[3], composition)
    composition.addItem(second)
    second.setBackgroundEnabled(True)
    second.setBackgroundColor(QColor(0, 0, 255))
    second.setFrameEnabled(False)
