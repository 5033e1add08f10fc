"""No exception leaves a render thread: a feature that cannot be drawn (its
coordinates outside what the transform takes) is left out and counted in
the job's errors, the other features are drawn, and the interpreter lives.
Each render runs in a child interpreter, since the fault aborted it."""
import pytest

# A memory layer in EPSG:4326 drawn into EPSG:3857 (x 0..3e6, y 4e6..7e6 on
# 100 x 100 pixels): a line that transforms, then the feature under test.
CHILD = """
    import json, sys
    from PyQt5.QtCore import QCoreApplication, QSize
    from PyQt5.QtGui import QColor, QImage, QPainter
    from orvo._core import *
    app = QCoreApplication([])
    inf, nan = float("inf"), float("nan")
    kind, bad, levels = %r, %r, %r
    vl = OrvVectorLayer("LineString?crs=EPSG:4326", "lines", "memory")
    feats = []
    for pts in [[(10, 45), (20, 50)], bad]:
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromPolyline([OrvPoint(x, y) for x, y in pts]))
        feats.append(f)
    assert vl.dataProvider().addFeatures(feats)[0]
    symbol = OrvLineSymbolV2.createSimple({"color": "255,0,0,255", "width": "1"})
    vl.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    vl.rendererV2().setUsingSymbolLevels(levels)
    OrvMapLayerRegistry.instance().addMapLayer(vl)
    ms = OrvMapSettings()
    ms.setLayers([vl.id()])
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setCrsTransformEnabled(True)
    ms.setExtent(OrvRectangle(0, 4000000, 3000000, 7000000))
    ms.setOutputSize(QSize(100, 100))
    ms.setBackgroundColor(QColor(255, 255, 255))
    if kind == "painter":
        image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
        painter = QPainter(image)
        job = OrvMapRendererCustomPainterJob(ms, painter)
    elif kind == "parallel":
        job = OrvMapRendererParallelJob(ms)
    else:
        job = OrvMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    if kind == "painter":
        painter.end()
    else:
        image = job.renderedImage()
    # The good line runs from pixel (37, 46) to (74, 18).
    drawn = sum(QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 100
                for x in range(100) for y in range(100))
    red = lambda x, y: QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 100
    print(json.dumps({"errors": [[e.layerID == vl.id(), e.message] for e in job.errors()], "drawn": drawn,
                      "on_line": any(red(x, y) for x in (54, 55, 56, 57) for y in (31, 32, 33, 34)),
                      # where the line to latitude 95 would go up from (37, 46)
                      "above": any(red(x, y) for x in range(34, 41) for y in range(0, 36))}))
"""

BAD = {
    "outside the domain": [(10, 45), (10, 95)],
    "nan": [(float("nan"), 45), (12, 46)],
    "infinite": [(float("inf"), 45), (12, 46)],
}


@pytest.mark.parametrize("kind", ["sequential", "parallel", "painter"])
@pytest.mark.parametrize("bad", BAD)
def test_a_feature_that_cannot_be_drawn_is_left_out_and_counted(run_py, kind, bad):
    result = run_py(CHILD % (kind, BAD[bad], False))
    # The good line alone: about 46 pixels long, some wide.
    assert result["on_line"] and not result["above"] and 40 < result["drawn"] < 400
    assert len(result["errors"]) == 1
    own_layer, message = result["errors"][0]
    assert own_layer and message.startswith("1 feature(s) could not be drawn"), message


def test_symbol_levels_leave_out_the_feature_too(run_py):
    result = run_py(CHILD % ("parallel", BAD["outside the domain"], True))
    assert result["on_line"] and not result["above"]
    assert [e[1][:30] for e in result["errors"]] == ["1 feature(s) could not be draw"]
