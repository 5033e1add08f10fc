"""HTML frames: HTML from text or a URL laid out by the web engine over
frames with smart page breaks, user stylesheets and expressions; the text is
checked in the exported PDF with poppler. URLs are served on the loopback
interface by the test itself."""
import http.server
import json
import re
import socket
import subprocess
import sys
import textwrap
import threading
import time

import pytest
from PyQt5.QtCore import QEventLoop, QRectF, QSize, QTimer, QUrl
from PyQt5.QtGui import QColor
from PyQt5.QtNetwork import QNetworkReply, QNetworkRequest
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerFrame, OrvComposerHtml, OrvComposerMultiFrame, OrvComposerObject, OrvComposition,
                        OrvMapSettings, OrvNetworkAccessManager)

import httppeer
from composer_helpers import template_of

pypdf = pytest.importorskip("pypdf")


def html_frame(composition, height=60, content=None, url=None, top=20):
    html = OrvComposerHtml(composition, False)
    frame = OrvComposerFrame(composition, html, 20, top, 120, height)
    composition.addComposerHtmlFrame(html, frame)
    html.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    if content is not None:
        html.setContentMode(OrvComposerHtml.ManualHtml)
        html.setHtml(content)
        html.loadHtml()
    if url is not None:
        html.setUrl(QUrl(url))
    return html


def pdf_pages_text(path):
    pages = len(pypdf.PdfReader(path).pages)
    return [subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), path, "-"], capture_output=True, text=True,
                           check=True).stdout for p in range(1, pages + 1)]


LINES = "".join("<p>Line %03d is [%% %d * 2 %%] long</p>" % (i, i) for i in range(90))


@pytest.mark.parametrize("smart", [True, False])
def test_content_flows_over_frames_and_smart_breaks_cut_no_line(composition, tmp_path, smart):
    html = html_frame(composition, content="<body style='font-size: 12pt'>%s</body>" % LINES)
    html.setUseSmartBreaks(smart)
    assert html.errors() == []
    assert html.frameCount() > 2 and composition.numPages() == html.frameCount()
    pdf = str(tmp_path / "html.pdf")
    assert composition.exportAsPDF(pdf)
    pages = pdf_pages_text(pdf)
    found = [re.findall(r"Line (\d{3}) is (\d+) long", text) for text in pages]
    whole = [(int(n), int(v)) for page in found for n, v in page]
    if smart:
        # Every line whole on exactly one page, in order, its expression evaluated.
        assert whole == [(i, 2 * i) for i in range(90)]
    # Frames end where the page has nothing but background with smart breaks.
    breaks = [html.frame(i).extent().bottom() for i in range(html.frameCount() - 1)]
    at_break = [html.findNearbyPageBreak(y) for y in breaks]
    assert (at_break == breaks) if smart else all(abs(b - 60 * (i + 1)) < 1e-6 for i, b in enumerate(breaks))


class Server(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/big":
            # Says it sends 50 MB and starts to.
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(50 * 1024 * 1024))
            self.end_headers()
            try:
                for _ in range(50):
                    self.wfile.write(b"<p>" + b"x" * (1024 * 1024 - 7) + b"</p>")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        body = b"<html><body><h1>Served [% 20 + 22 %]</h1><p>from the test server</p></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def server():
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Server)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield "http://127.0.0.1:%d" % httpd.server_address[1]
    httpd.shutdown()
    httpd.server_close()


@pytest.fixture
def silent():
    """A port that takes connections and never answers."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    yield "http://127.0.0.1:%d/" % sock.getsockname()[1]
    sock.close()


@pytest.fixture
def short_timeout():
    before = OrvComposerHtml.fetchTimeout()
    OrvComposerHtml.setFetchTimeout(1500)
    yield
    OrvComposerHtml.setFetchTimeout(before)


def test_html_from_a_url(composition, server, tmp_path):
    html = html_frame(composition, url=server + "/page")
    assert html.errors() == []
    pdf = str(tmp_path / "url.pdf")
    assert composition.exportAsPDF(pdf)
    text = " ".join(pdf_pages_text(pdf)[0].split())
    assert "Served 42" in text and "from the test server" in text


@pytest.mark.parametrize("where, message", [("silent", "did not answer"), ("big", "larger than")])
def test_a_url_that_never_answers_or_is_too_large_is_an_error(composition, server, silent, short_timeout, tmp_path, where, message):
    url = silent if where == "silent" else server + "/big"
    html = html_frame(composition, url=url)
    assert any(message in e for e in html.errors()), html.errors()
    assert html.totalSize().height() < 20
    assert composition.exportAsPDF(str(tmp_path / "failed.pdf"))


# A host that only the proxy knows: what the frame shows from it came through the proxy.
ASSETS = "http://assets.invalid"


class Gateway(httppeer.ProxyHandler):
    """A forwarding proxy that answers for the assets host itself: what it
    has slowly, so that its refusals come while a page waits for the rest."""
    assets = {
        "/style.css": (b".box { background: rgb(0, 0, 255); width: 300px; height: 150px; }", "text/css"),
        "/red.png": (httppeer.png_body(QColor(255, 0, 0), 30, 15), "image/png"),
    }

    def do_GET(self):
        if not self.path.startswith(ASSETS + "/"):
            return super().do_GET()
        self.server.log.append(self.path)
        body, ctype = self.assets.get(self.path[len(ASSETS):], (b"not here", "text/plain"))
        if ctype != "text/plain":
            time.sleep(0.3)
        self.send_response(200 if ctype != "text/plain" else 404)
        self.send_header("Content-Type", ctype)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@pytest.fixture
def through_proxy(qapp):
    """The application's network settings send every request through a forwarding proxy."""
    with httppeer.application_proxy(Gateway) as proxy:
        yield proxy


def test_html_from_a_url_goes_through_the_applications_network_settings(composition, server, through_proxy):
    html = html_frame(composition, url=server + "/page")
    assert html.errors() == []
    assert through_proxy.log == [server + "/page"]


def colour_at(image, x_mm, y_mm, dpi):
    return QColor(image.pixel(round(x_mm / 25.4 * dpi), round(y_mm / 25.4 * dpi))).getRgb()[:3]


def test_stylesheets_and_images_of_the_page_go_through_the_applications_network_settings(composition, through_proxy):
    manager = OrvNetworkAccessManager.instance()
    # Another user of the manager fails while the page loads, and again after.
    elsewhere = manager.get(QNetworkRequest(QUrl(ASSETS + "/elsewhere")))
    shown = html_frame(composition, height=150, content=(
        "<html><head><link rel='stylesheet' href='%s/style.css'></head>"
        "<body style='margin: 0'><div class='box'></div><img src='%s/red.png' width='300' height='150'></body></html>"
        % (ASSETS, ASSETS)))
    failed_while_loading = elsewhere.isFinished() and elsewhere.error() == QNetworkReply.ContentNotFoundError
    # A second frame's page fails to read its image through the same manager.
    broken = html_frame(composition, content="<img src='%s/missing.png'>" % ASSETS, top=200)
    later = manager.get(QNetworkRequest(QUrl(ASSETS + "/elsewhere-later")))
    loop = QEventLoop()
    later.finished.connect(loop.quit)
    QTimer.singleShot(10000, loop.quit)
    loop.exec_()
    assert later.isFinished()

    assert sorted(through_proxy.log) == sorted(ASSETS + p for p in (
        "/elsewhere", "/style.css", "/red.png", "/missing.png", "/elsewhere-later"))
    # The box of the stylesheet, then the image: 300 x 150 pixels of 1/96 inch each, from (20, 20) mm.
    image = composition.printPageAsRaster(0, dpi=50)
    assert colour_at(image, 50, 40, 50) == (0, 0, 255)
    assert colour_at(image, 50, 80, 50) == (255, 0, 0)
    assert colour_at(image, 50, 110, 50) == (255, 255, 255)
    assert failed_while_loading and shown.errors() == []
    assert [e.startswith("HTML: cannot read %s/missing.png: " % ASSETS) for e in broken.errors()] == [True]


def test_user_stylesheets_apply_and_a_missing_import_is_an_error(composition, tmp_path):
    missing = (tmp_path / "missing.css").as_uri()
    html = html_frame(composition, content="<p>Styled text</p>")
    html.setUserStylesheet("@import url('%s');\np { color: rgb(255, 0, 0); font-size: 30pt; }" % missing)
    html.setUserStylesheetEnabled(True)
    assert any("missing.css" in e for e in html.errors()), html.errors()
    image = composition.printPageAsRaster(0, QSize(420, 594))
    reds = sum(1 for x in range(40, 280) for y in range(40, 120)
               if QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 80)
    assert reds > 100
    pdf = str(tmp_path / "styled.pdf")
    assert composition.exportAsPDF(pdf)
    assert "Styled text" in pdf_pages_text(pdf)[0]


def test_html_frames_come_back_from_xml(composition, qapp):
    html = html_frame(composition, content="<p>Kept [% 1 + 1 %]</p>")
    html.setMaxBreakDistance(4)
    html.setUserStylesheet("p { margin: 0 }")
    frame = html.frame(0)
    with pytest.warns(DeprecationWarning):
        assert composition.getComposerHtmlByItem(frame) is html
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    frames = [f for f in copy.itemsModel().zOrderList() if isinstance(f, OrvComposerFrame)]
    again = frames[0].multiFrame()
    assert isinstance(again, OrvComposerHtml)
    assert (again.html(), again.contentMode(), again.maxBreakDistance(), again.userStylesheet()) == (
        "<p>Kept [% 1 + 1 %]</p>", OrvComposerHtml.ManualHtml, 4, "p { margin: 0 }")
    assert again.totalSize().height() > 0
    with pytest.raises(TypeError):
        html.setUrl("http://not.a.qurl")


# Frames used from several threads, each case in a child interpreter (a
# crash fails the case, not the run) for several rounds. Every round records
# what the layout shows at the page's box and beside it on the paper.
THREADS_CHILD = r"""
import gc, json, threading
from PyQt5.QtCore import QThread
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import OrvComposerFrame, OrvComposerHtml, OrvComposition, OrvMapSettings

PAGE = ("<body style='margin: 0'><div style='background: rgb(0, 0, 255); width: 300px; height: 150px'></div>"
        "<script>document.body.appendChild(document.createElement('p')).textContent = 'written by a script';</script>"
        "</body>")

def layout():
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    html = OrvComposerHtml(c, False)
    c.addComposerHtmlFrame(html, OrvComposerFrame(c, html, 20, 20, 120, 60))
    html.setContentMode(OrvComposerHtml.ManualHtml)
    html.setHtml(PAGE)
    html.loadHtml()
    return c, html

def shown(c):
    # The box is 300 x 150 pixels of 1/96 inch from (20, 20) mm.
    image = c.printPageAsRaster(0, dpi=50)
    return [QColor(image.pixel(round(x / 25.4 * 50), round(y / 25.4 * 50))).getRgb()[:3] for x, y in ((50, 40), (150, 40))]

def laid_out_and_shown():
    c, html = layout()
    return c, html, shown(c)

def in_python_thread(work):
    out = []
    thread = threading.Thread(target=lambda: out.append(work()))
    thread.start()
    thread.join()
    return out[0]

class Worker(QThread):
    def __init__(self, work):
        super().__init__()
        self.work = work

    def run(self):
        self.out = self.work()

def in_qthread(work):
    worker = Worker(work)
    worker.start()
    worker.wait()
    return worker.out

seen = []
for _ in range(8):
%s
    gc.collect()
print(json.dumps(seen))
"""

THREAD_CASES = [
    ("laid out in a Python thread, drawn and loaded again in the main thread",
     "c, html = in_python_thread(layout)\nseen.append(shown(c))\nhtml.loadHtml()\nseen.append(shown(c))"),
    ("laid out and exported in a QThread, then exported and loaded again in the main thread",
     "c, html, there = in_qthread(laid_out_and_shown)\nseen.append(there)\n"
     "seen.append(shown(c))\nhtml.loadHtml()\nseen.append(shown(c))"),
    ("made, exported and deleted in a thread, then a new frame in the main thread",
     "seen.append(in_python_thread(lambda: shown(layout()[0])))\nseen.append(shown(layout()[0]))"),
    ("made in the main thread, loaded again and exported in a thread, then exported in the main thread",
     "c, html = layout()\nseen.append(shown(c))\nseen.append(in_python_thread(lambda: (html.loadHtml(), shown(c))[1]))\n"
     "seen.append(shown(c))"),
    ("laid out in a thread, deleted in the main thread",
     "c, html = in_python_thread(layout)\nc.removeMultiFrame(html)\ndel html, c\ngc.collect()\nseen.append(shown(layout()[0]))"),
]


@pytest.mark.parametrize("code", [c[1] for c in THREAD_CASES], ids=[c[0] for c in THREAD_CASES])
def test_frames_work_from_whichever_thread_uses_them(run_py, code):
    proc = run_py(THREADS_CHILD % textwrap.indent(code, "    "), env={"MALLOC_PERTURB_": "165"}, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    seen = json.loads(proc.stdout.strip().splitlines()[-1])
    assert seen and all(s == [[0, 0, 255], [255, 255, 255]] for s in seen), seen


class CountingImages(http.server.BaseHTTPRequestHandler):
    """Serves a small PNG that no cache keeps and notes, for each request,
    which call of the module the main thread was in when it arrived."""

    def do_GET(self):
        self.server.arrivals.append((self.path, self.server.running[-1][0] if self.server.running else None))
        body = httppeer.png_body(QColor(0, 0, 255), 4, 4)
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def test_calls_that_reach_a_page_let_a_python_server_answer_it(composition, towns):
    """The page's image comes from a server in this process, which runs only
    while the main thread has given up the interpreter lock. The calls of
    the module made in the ways a script reaches a page (the frame's own
    setters, reading XML and templates, atlas steps, refreshing, exporting)
    are traced, and each one during which the page fetched is found: the
    fetch must arrive during that call and the call take much less than the
    fetch time-out, which it would wait out if it kept the lock."""
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CountingImages)
    httpd.arrivals, httpd.running = [], []
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    timeout = OrvComposerHtml.fetchTimeout()
    OrvComposerHtml.setFetchTimeout(4000)
    durations = {}

    def trace(frame, event, call):
        if event == "c_call" and type(getattr(call, "__self__", None)).__module__.startswith("orvo."):
            httpd.running.append((call.__qualname__, time.monotonic()))
        elif event in ("c_return", "c_exception") and httpd.running and httpd.running[-1][0] == call.__qualname__:
            name, start = httpd.running.pop()
            durations.setdefault(name, []).append(time.monotonic() - start)

    image = "http://127.0.0.1:%d/dot.png" % httpd.server_address[1]
    try:
        sys.setprofile(trace)
        html = html_frame(composition, content="<p>[%% @atlas_featurenumber %%] <img src='%s'></p>" % image)
        html.setEvaluateExpressions(True)
        html.setUserStylesheet("p { margin: 1px }")
        html.setUserStylesheetEnabled(True)
        html.setUrl(QUrl(image))
        html.setContentMode(OrvComposerHtml.ManualHtml)
        html.loadHtml()
        doc = template_of(composition)
        elem = doc.documentElement()
        OrvComposition(OrvMapSettings()).loadFromTemplate(doc)
        other = OrvComposition(OrvMapSettings())
        other.addItemsFromXML(elem, doc)
        atlas = composition.atlasComposition()
        atlas.setCoverageLayer(towns)
        atlas.setEnabled(True)
        atlas.beginRender()
        atlas.prepareForFeature(1)
        atlas.nextFeature()
        atlas.endRender()
        html.refreshExpressionContext()
        composition.refreshItems()
        html.refreshDataDefinedProperty(OrvComposerObject.AllProperties)
    finally:
        sys.setprofile(None)
        OrvComposerHtml.setFetchTimeout(timeout)
        httpd.shutdown()
        httpd.server_close()
    found = {name for _, name in httpd.arrivals}
    # the scripted ways in reach the page: the finder sees them
    assert {"OrvComposerHtml.loadHtml", "OrvComposition.addItemsFromXML", "OrvComposition.loadFromTemplate",
            "OrvAtlasComposition.prepareForFeature"} <= found
    assert None not in found, httpd.arrivals
    slow = {name: max(durations[name]) for name in found if max(durations[name]) > 2.0}
    assert not slow
