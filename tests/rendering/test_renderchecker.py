import os

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage

from orvo._core import OrvDartMeasurement, OrvMultiRenderChecker, OrvRenderChecker

from render_helpers import ShapeLayer, rect, register, settings, unregister_all


@pytest.fixture
def controls(tmp_path, monkeypatch):
    """A control image folder with one control, "square": a red square on white."""
    root = tmp_path / "controls"
    (root / "square").mkdir(parents=True)
    monkeypatch.setenv("ORVO_CONTROL_IMAGES", str(root))
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    (tmp_path / "tmp").mkdir()
    image = QImage(100, 100, QImage.Format_ARGB32)
    image.fill(QColor("white"))
    for x in range(10, 30):
        for y in range(70, 90):
            image.setPixelColor(x, y, QColor("red"))
    image.save(str(root / "square" / "square.png"))
    yield root, image
    unregister_all()


def shifted(image, dx, colour="red"):
    out = QImage(image)
    for y in range(100):
        for x in range(100):
            out.setPixelColor(x, y, QColor("white"))
    for x in range(10 + dx, 30 + dx):
        for y in range(70, 90):
            out.setPixelColor(x, y, QColor(colour))
    return out


def test_rendered_map_matches_its_control(controls):
    from PyQt5.QtCore import QCoreApplication
    app = QCoreApplication.instance() or QCoreApplication([])  # noqa: F841
    root, _ = controls
    checker = OrvRenderChecker()
    checker.setControlName("square")
    assert checker.expectedImageFile() == str(root / "square" / "square.png")
    checker.setMapSettings(settings(register(ShapeLayer([(rect(10, 10, 30, 30), "red")]))))
    assert checker.runTest("square", 0), checker.report()
    assert checker.mismatchCount() == 0 and checker.matchTarget() == 10000 and checker.matchPercent() == 0
    assert os.path.exists(checker.renderedImage()) and checker.elapsedTime() >= 0


@pytest.mark.parametrize("dx, tolerance, allowed, passes, mismatched", [
    (0, 0, 0, True, 0),
    (1, 0, 0, False, 40),        # one column more on the right, one less on the left
    (1, 0, 40, True, 40),
    (2, 0, 39, False, 80),
])
def test_compare_images_counts_and_writes_a_difference(controls, tmp_path, dx, tolerance, allowed, passes, mismatched):
    _, control = controls
    rendered = str(tmp_path / "rendered.png")
    shifted(control, dx).save(rendered)
    checker = OrvRenderChecker()
    checker.setControlName("square")
    checker.setColorTolerance(tolerance)
    checker.enableDashBuffering(True)
    assert checker.compareImages("shift", allowed, rendered) == passes
    assert checker.mismatchCount() == mismatched
    diff = QImage(str(tmp_path / "tmp" / "shift_result_diff.png"))
    reds = sum(1 for x in range(100) for y in range(100) if diff.pixelColor(x, y) == QColor("red"))
    assert reds == mismatched
    assert ("are mismatched" in checker.report()) != passes


def test_colour_and_size_tolerance(controls, tmp_path):
    _, control = controls
    near = str(tmp_path / "near.png")
    shifted(control, 0, QColor(250, 4, 3)).save(near)
    checker = OrvRenderChecker()
    checker.setControlName("square")
    assert not checker.compareImages("near", 0, near) and checker.mismatchCount() == 400
    checker.setColorTolerance(5)
    assert checker.compareImages("near", 0, near)
    bigger = str(tmp_path / "bigger.png")
    control.copy(0, 0, 102, 100).save(bigger)
    assert not checker.compareImages("bigger", 1000, bigger)
    checker.setSizeTolerance(2, 0)
    assert checker.compareImages("bigger", 0, bigger)


def test_missing_control_and_hostile_names(controls, tmp_path):
    checker = OrvRenderChecker()
    assert not checker.compareImages("nothing")     # no control set
    checker.setControlName("absent")
    assert not checker.compareImages("x", 0, str(tmp_path / "none.png"))
    assert "missing" in checker.report()
    # A test name cannot put files outside the temporary folder.
    _, control = controls
    rendered = str(tmp_path / "r.png")
    control.save(rendered)
    checker = OrvRenderChecker()
    checker.setControlName("square")
    assert checker.compareImages("../../escape/x", 0, rendered)
    assert not (tmp_path / "escape").exists() and not (tmp_path.parent / "escape").exists()
    assert any(n.endswith("_result_diff.png") for n in os.listdir(tmp_path / "tmp"))


def test_known_anomaly_passes(controls, tmp_path):
    root, control = controls
    odd = shifted(control, 3)
    odd.save(str(root / "square" / "square_anomaly.png"))
    rendered = str(tmp_path / "odd.png")
    odd.save(rendered)
    checker = OrvRenderChecker()
    checker.setControlName("square")
    assert checker.imageToHash(rendered) == checker.imageToHash(str(root / "square" / "square_anomaly.png"))
    assert checker.compareImages("odd", 0, rendered) and checker.mismatchCount() > 0
    assert "Anomaly" in checker.report()


def test_multi_checker_takes_any_variant(controls, tmp_path):
    root, control = controls
    for name, dx in (("a", 5), ("b", 0)):
        (root / "square" / name).mkdir()
        shifted(control, dx).save(str(root / "square" / name / "square.png"))
    rendered = str(tmp_path / "r.png")
    control.save(rendered)
    multi = OrvMultiRenderChecker()
    multi.setControlName("square")
    multi.setRenderedImage(rendered)
    assert multi.runTest("multi") and multi.report().count("<table>") == 2
    shifted(control, 9).save(rendered)
    assert not OrvMultiRenderChecker(multi).runTest("multi")


def test_prefix_and_suffix_paths(controls):
    root, _ = controls
    checker = OrvRenderChecker()
    checker.setControlPathPrefix("ctl")
    assert checker.controlImagePath() == str(root) + "/ctl/"
    checker.setControlPathPrefix("ctl/")
    assert checker.controlImagePath() == str(root) + "/ctl//"
    checker.setControlPathSuffix("variant")
    checker.setControlName("n")
    assert checker.expectedImageFile() == str(root) + "/ctl//n/variant/n.png"


def test_match_percent_in_single_precision(controls, tmp_path):
    _, control = controls
    rendered = str(tmp_path / "r.png")
    control.save(rendered)
    checker = OrvRenderChecker()
    checker.setControlName("square")
    checker.compareImages("p", 0, rendered)
    assert checker.matchPercent() == 0.0 and isinstance(checker.matchTarget(), int)


def test_draw_background_refuses_none():
    with pytest.raises(TypeError):
        OrvRenderChecker.drawBackground(None)
    with pytest.raises(TypeError):
        OrvMultiRenderChecker.drawBackground(None)
    image = QImage(20, 20, QImage.Format_ARGB32)
    image.fill(0)
    OrvRenderChecker.drawBackground(image)
    assert image.pixelColor(0, 0) != image.pixelColor(10, 0) and image.pixelColor(0, 0).alpha() == 255
    OrvRenderChecker.drawBackground(QImage())


def test_dashboard_measurements(capfd):
    m = OrvDartMeasurement()
    assert m.toString() == '<DartMeasurement name="" type="text/text"></DartMeasurement>'
    m = OrvDartMeasurement("count <a>", OrvDartMeasurement.Integer, "5 & 6")
    assert m.toString() == '<DartMeasurement name="count &lt;a&gt;" type="numeric/integer">5 &amp; 6</DartMeasurement>'
    OrvDartMeasurement("img", OrvDartMeasurement.ImagePng, "/tmp/x.png").send()
    assert capfd.readouterr().out == '<DartMeasurementFile name="img" type="image/png">/tmp/x.png</DartMeasurementFile>\n'
    assert OrvDartMeasurement.typeToString(OrvDartMeasurement.Text) == "text/text"
    assert OrvDartMeasurement(m).toString() == m.toString()
