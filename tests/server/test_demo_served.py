"""The README's one command: the example front serves the project the main
example writes, as WMS and WFS."""
import os
import subprocess
import sys

import pytest
from PyQt5.QtGui import QImage

from serverpeers import REPO, Front


@pytest.fixture(scope="module")
def demo_front(tmp_path_factory):
    out = tmp_path_factory.mktemp("demo")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PYTHONPATH=os.pathsep.join(sys.path),
               XDG_DATA_HOME=str(out / "data"), XDG_CONFIG_HOME=str(out / "config"))
    run = subprocess.run([sys.executable, os.path.join(REPO, "examples", "demo.py"), str(out / "map.png")],
                         env=env, capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    front = Front(str(out / "demo.orvp"))
    yield front, out
    front.stop()


def test_the_demo_project_is_served_as_wms_and_wfs(demo_front, qapp):
    from osgeo import ogr
    from owslib.wfs import WebFeatureService
    from owslib.wms import WebMapService

    front, out = demo_front
    wms = WebMapService(front.url, version="1.3.0")
    assert {"places", "hillshade", "elevation"} <= set(wms.contents)
    # OWSLib turns the box into the axis order of WMS 1.3.0.
    body = wms.getmap(layers=["places", "elevation"], styles=["", ""], srs="EPSG:4326", bbox=(-10, 36.5, -6, 42.5),
                      size=(100, 150), format="image/png").read()
    image = QImage()
    assert image.loadFromData(body), body[:300]
    assert len({image.pixel(x, y) for x in range(0, 100, 5) for y in range(0, 150, 5)}) > 10

    # The features read through WFS are those of the example's edited copy.
    assert list(WebFeatureService(front.url, version="1.1.0").contents) == ["places"]
    source = ogr.Open(str(out / "places.gpkg"))
    expected = {f.GetField("name"): f.GetField("population") for f in source.GetLayer("places")}
    served = ogr.Open("WFS:" + front.url + "?SERVICE=WFS&VERSION=1.0.0")
    assert {f.GetField("name"): f.GetField("population") for f in served.GetLayerByName("places")} == expected
