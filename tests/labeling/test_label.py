"""The old-style label: field bindings, scale range, its XML, the label it
draws (pixels against positions worked out by hand) and the vector layer's
label members."""
import math
import warnings

import numpy as np
import pytest
from PyQt5.QtCore import QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvFields, OrvFontUtils, OrvGeometry, OrvLabel, OrvLabelAttributes,
                        OrvMapLayerRegistry, OrvMapRendererParallelJob, OrvMapRendererSequentialJob, OrvMapSettings,
                        OrvPalLayerSettings, OrvPoint, OrvRectangle, OrvRenderContext, OrvVectorLayer)

from labeling_helpers import EXTENT, MUPP, SIZE, coloured, is_red, make_layer, point, to_pixel

FIELDS = "field=name:string&field=v:double&field=colour:string&field=size:double&field=x:double&field=y:double"


@pytest.fixture(autouse=True)
def empty_registry():
    yield
    OrvMapLayerRegistry.instance().removeAllMapLayers()


def layer_of(kind, geometries, values):
    return make_layer(kind, geometries, fields=FIELDS, values=values)


def idx(layer, name):
    return layer.fields().indexFromName(name)


def is_blue(r, g, b):
    return (b > 150) & (r < 100) & (g < 100)


def is_yellow(r, g, b):
    return (r > 200) & (g > 200) & (b < 80)


def map_settings(layers=(), size=SIZE):
    ms = OrvMapSettings()
    ms.setOutputSize(QSize(size, size))
    ms.setOutputDpi(96)
    ms.setExtent(OrvRectangle(0, 0, EXTENT, EXTENT))
    ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
    ms.setLayers([vl.id() for vl in layers])
    return ms


def draw(label, features, selected=False, classAttributes=None):
    """Renders the labels of the features straight through renderLabel()."""
    image = QImage(SIZE, SIZE, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    ctx = OrvRenderContext.fromMapSettings(map_settings())
    ctx.setPainter(painter)
    for f in features:
        if classAttributes is None:
            label.renderLabel(ctx, f, selected)
        else:
            label.renderLabel(ctx, f, selected, classAttributes=classAttributes)
    painter.end()
    return image


def bbox(pixels):
    assert pixels, "nothing drawn"
    xs = [p[0] for p in pixels]
    ys = [p[1] for p in pixels]
    return min(xs), min(ys), max(xs), max(ys)


def red_label(layer, size=10.0, units=OrvLabelAttributes.PointUnits, text="Hello"):
    label = layer.label()
    a = label.labelAttributes()
    a.setText(text)
    a.setColor(QColor(255, 0, 0))
    a.setSize(size, units)
    a.setFamily(OrvFontUtils.standardTestFontFamily())
    return label


# The record and the enumeration.

def test_labelpoint_record():
    lp = OrvLabel.labelpoint()
    assert lp.angle == 0.0 and (lp.p.x(), lp.p.y()) == (0.0, 0.0)
    held = lp.p
    lp.p = OrvPoint(3, 4)
    assert (held.x(), held.y()) == (3.0, 4.0)
    lp.angle = 30
    copy = OrvLabel.labelpoint(lp)
    lp.angle = 1.0
    assert copy.angle == 30.0 and copy.p.x() == 3.0
    with pytest.raises(TypeError):
        lp.p = None
    with pytest.raises(TypeError):
        lp.angle = "steep"
    assert lp.angle == 1.0


def test_label_field_members():
    names = ["Text", "Family", "Size", "SizeType", "Bold", "Italic", "Underline", "Color", "XCoordinate", "YCoordinate",
             "XOffset", "YOffset", "Angle", "Alignment", "BufferEnabled", "BufferSize", "BufferColor", "BufferBrush",
             "BorderWidth", "BorderColor", "BorderStyle", "MultilineEnabled", "StrikeOut", "LabelFieldCount"]
    assert [int(getattr(OrvLabel, n)) for n in names] == list(range(24))


# Bindings, required fields and scales.

def test_bindings_by_member_or_int_and_out_of_range():
    vl = layer_of("Point", [point(1, 1)], [["A", 1.5, "red", 3.0, None, None]])
    label = OrvLabel(vl.fields())
    label.setLabelField(OrvLabel.Color, idx(vl, "colour"))
    assert label.labelField(OrvLabel.Color) == label.labelField(7) == "colour"
    label.setLabelField(7, idx(vl, "v"))
    assert label.labelField(OrvLabel.Color) == "v"
    for bad in (-1, 23, 99, 2 ** 31 - 1):
        label.setLabelField(bad, 0)
        assert label.labelField(bad) == ""
    f = next(vl.getFeatures())
    assert label.fieldValue(OrvLabel.Color, f) == "1.5"
    assert label.fieldValue(OrvLabel.Text, f) == ""      # unbound
    assert label.fieldValue(99, f) == ""
    label.setLabelField(OrvLabel.XCoordinate, idx(vl, "x"))
    assert label.fieldValue(OrvLabel.XCoordinate, f) == ""  # null
    # A binding past the fields reads nothing.
    label.setLabelField(OrvLabel.Size, 50)
    assert label.fieldValue(OrvLabel.Size, f) == "" and label.labelField(OrvLabel.Size) == ""
    with pytest.raises(TypeError):
        label.fieldValue(OrvLabel.Text, None)
    with pytest.raises(TypeError):
        OrvLabel(None)


def test_required_fields_come_back_in_a_new_list():
    fields = make_layer("Point", [], fields=FIELDS).fields()
    label = OrvLabel(fields)
    given = [1, 2]
    assert label.addRequiredFields(given) == [1, 2]
    label.setLabelField(OrvLabel.Text, 0)
    label.setLabelField(OrvLabel.Size, 3)
    label.setLabelField(OrvLabel.Color, 2)
    assert sorted(label.addRequiredFields(given)) == [0, 1, 2, 3]
    assert given == [1, 2]
    assert sorted(label.addRequiredFields([])) == [0, 2, 3]
    with pytest.raises(TypeError):
        label.addRequiredFields(None)


def test_scale_range_in_single_precision():
    label = OrvLabel(OrvFields())
    label.setMaxScale(0.1)
    assert label.maxScale() == float(np.float32(0.1)) != 0.1
    label.setMinScale(1000)
    label.setMaxScale(5000)
    assert label.isInScaleRange(1e9)           # no scale-based visibility yet
    label.setScaleBasedVisibility(True)
    assert label.scaleBasedVisibility()
    assert [label.isInScaleRange(s) for s in (999, 1000, 4999, 5000)] == [False, True, True, False]


# XML.

def configured_label(fields):
    label = OrvLabel(fields)
    a = label.labelAttributes()
    a.setText("Town")
    a.setFamily("Orvo Family")
    a.setSize(7.5, OrvLabelAttributes.MapUnits)
    a.setBold(True)
    a.setUnderline(False)
    a.setColor(QColor(1, 2, 3, 4))
    a.setOffset(1.25, -2.5, OrvLabelAttributes.MapUnits)
    a.setAngle(12.5)
    a.setAutoAngle(True)
    a.setAlignment(int(Qt.AlignLeft | Qt.AlignTop))
    a.setBufferEnabled(True)
    a.setBufferSize(0.75, OrvLabelAttributes.PointUnits)
    a.setBufferColor(QColor(9, 8, 7))
    a.setBufferStyle(Qt.Dense3Pattern)
    a.setBorderWidth(2)
    a.setBorderColor(QColor("green"))
    a.setBorderStyle(Qt.DotLine)
    a.setMultilineEnabled(True)
    a.setSelectedOnly(True)
    label.setLabelField(OrvLabel.Text, 0)
    label.setLabelField(OrvLabel.SizeType, 1)
    label.setLabelField(OrvLabel.YOffset, 5)
    label.setLabelField(OrvLabel.BufferBrush, 3)
    label.setMinScale(100)
    label.setMaxScale(25000)
    label.setScaleBasedVisibility(True)
    return label


ATTRIBUTE_GETTERS = ["text", "family", "size", "sizeType", "bold", "italic", "underline", "strikeOut", "color", "xOffset",
                     "yOffset", "offsetType", "angle", "angleIsAuto", "alignment", "bufferEnabled", "bufferSize",
                     "bufferSizeType", "bufferColor", "bufferStyle", "borderWidth", "borderColor", "borderStyle",
                     "multilineEnabled", "selectedOnly", "textIsSet", "familyIsSet", "sizeIsSet", "boldIsSet",
                     "italicIsSet", "underlineIsSet", "strikeOutIsSet", "colorIsSet", "offsetIsSet", "angleIsSet",
                     "alignmentIsSet", "bufferSizeIsSet", "bufferColorIsSet", "bufferStyleIsSet", "borderWidthIsSet",
                     "borderColorIsSet", "borderStyleIsSet"]


def label_state(label):
    a = label.labelAttributes()
    return ({g: getattr(a, g)() for g in ATTRIBUTE_GETTERS},
            [label.labelField(i) for i in range(OrvLabel.LabelFieldCount)],
            (label.minScale(), label.maxScale(), label.scaleBasedVisibility()))


def test_xml_round_trip_keeps_values_flags_bindings_and_scales():
    fields = make_layer("Point", [], fields=FIELDS).fields()
    src = configured_label(fields)
    # Values left unset stay unset: the italic flag was never set.
    src.labelAttributes().italicIsSet()
    doc = QDomDocument()
    layer_el = doc.createElement("maplayer")
    doc.appendChild(layer_el)
    src.writeXML(layer_el, doc)
    src.writeXML(layer_el, doc)   # written again: replaced, not doubled
    assert layer_el.elementsByTagName("labelattributes").count() == 1

    text = doc.toString()
    parsed = QDomDocument()
    assert parsed.setContent(text)[0]
    dst = OrvLabel(fields)
    dst.readXML(parsed.documentElement())
    assert label_state(dst) == label_state(src)
    # The labelattributes element itself reads too.
    dst2 = OrvLabel(fields)
    dst2.readXML(parsed.documentElement().firstChildElement("labelattributes"))
    assert label_state(dst2) == label_state(src)


def test_plain_attribute_set_round_trips_as_unset():
    fields = OrvFields()
    src = OrvLabel(fields)
    # Replace the defaults with a set that has nothing set.
    doc = QDomDocument()
    el = doc.createElement("maplayer")
    doc.appendChild(el)
    parsed = QDomDocument()
    assert parsed.setContent('<maplayer><labelattributes/></maplayer>')[0]
    src.readXML(parsed.documentElement())
    assert not any(v for k, v in label_state(src)[0].items() if k.endswith("IsSet"))
    src.writeXML(el, doc)
    dst = OrvLabel(fields)
    dst.readXML(el)
    assert label_state(dst) == label_state(src)


@pytest.mark.parametrize("xml", [
    '<maplayer/>',
    '<maplayer><other/></maplayer>',
])
def test_reading_a_node_without_label_changes_nothing(xml):
    fields = make_layer("Point", [], fields=FIELDS).fields()
    label = configured_label(fields)
    before = label_state(label)
    doc = QDomDocument()
    assert doc.setContent(xml)[0]
    label.readXML(doc.documentElement())
    assert label_state(label) == before


def test_reading_bad_values_keeps_them_unset():
    fields = make_layer("Point", [], fields=FIELDS).fields()
    label = OrvLabel(fields)
    doc = QDomDocument()
    assert doc.setContent(
        '<maplayer><labelattributes minScale="lots" maxScale="nan" scaleBasedVisibility="perhaps">'
        '<size value="big" units="pt"/><color color="not-a-colour"/><offset x="1" units="mu"/>'
        '<angle value="inf"/><bufferstyle value="999"/><borderstyle value="-3"/><borderwidth value="1e300"/>'
        '<bold on="maybe"/><label text="ok" field="no_such_field"/><family field="name"/>'
        '</labelattributes></maplayer>')[0]
    label.readXML(doc.documentElement())
    state, bindings, scales = label_state(label)
    assert state["text"] == "ok" and state["textIsSet"]
    for flag in ("sizeIsSet", "colorIsSet", "offsetIsSet", "angleIsSet", "bufferStyleIsSet", "borderStyleIsSet",
                 "borderWidthIsSet", "boldIsSet"):
        assert not state[flag], flag
    assert bindings[OrvLabel.Text] == "" and bindings[OrvLabel.Family] == "name"
    assert scales == (0.0, 1e8, False)


def test_xml_arguments_refuse_none():
    label = OrvLabel(OrvFields())
    with pytest.raises(TypeError):
        label.readXML(None)
    with pytest.raises(TypeError):
        label.writeXML(QDomDocument().createElement("x"), None)


# Drawing, against positions worked out by hand.

ALIGNMENTS = ["right", "left", "above", "below", "center", "aboveright", "belowleft"]


@pytest.mark.parametrize("alignment", ALIGNMENTS)
def test_alignment_places_the_text_around_the_point(alignment):
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, None, None]])
    label = red_label(vl)
    label.labelAttributes().setAlignment(OrvLabelAttributes.alignmentCode(alignment))
    img = draw(label, vl.getFeatures())
    x0, y0, x1, y1 = bbox(coloured(img, is_red))
    px, py = to_pixel(500, 500)   # (200, 200)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    assert 15 < x1 - x0 < 80 and 5 < y1 - y0 < 25
    checks = {
        "right": x0 >= px - 2 and abs(cy - py) < 4,
        "left": x1 <= px + 2 and abs(cy - py) < 4,
        "above": y1 <= py + 2 and abs(cx - px) < 3,
        "below": y0 >= py - 2 and abs(cx - px) < 3,
        "center": abs(cx - px) < 3 and abs(cy - py) < 4,
        "aboveright": x0 >= px - 2 and y1 <= py + 2,
        "belowleft": x1 <= px + 2 and y0 >= py - 2,
    }
    assert checks[alignment], (alignment, (x0, y0, x1, y1))


@pytest.mark.parametrize("units, dx, dy, shift", [
    (OrvLabelAttributes.MapUnits, 100.0, 50.0, (40.0, -20.0)),                 # 2.5 map units a pixel, y up
    (OrvLabelAttributes.PointUnits, 30.0, -15.0, (40.0, 20.0)),               # 96 dpi: 4/3 pixels a point
])
def test_offset_in_map_units_and_points(units, dx, dy, shift):
    vl = layer_of("Point", [point(400, 400)], [["A", 1, None, None, None, None]])
    label = red_label(vl)
    plain = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    label.labelAttributes().setOffset(dx, dy, units)
    moved = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    assert abs(moved[0] - plain[0] - shift[0]) <= 1 and abs(moved[1] - plain[1] - shift[1]) <= 1


def test_size_in_map_units_and_points():
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, None, None]])
    heights = {}
    for units, size in ((OrvLabelAttributes.PointUnits, 12.0), (OrvLabelAttributes.MapUnits, 40.0),
                        (OrvLabelAttributes.MapUnits, 80.0)):
        label = red_label(vl, size, units, text="HH")
        x0, y0, x1, y1 = bbox(coloured(draw(label, vl.getFeatures()), is_red))
        heights[(units, size)] = y1 - y0 + 1
    # Cap height of DejaVu-like faces is about 0.73 of the pixel size: 16, 16 and 32 pixels.
    assert heights[(OrvLabelAttributes.PointUnits, 12.0)] == pytest.approx(16 * 0.73, abs=2)
    assert heights[(OrvLabelAttributes.MapUnits, 40.0)] == pytest.approx(16 * 0.73, abs=2)
    assert heights[(OrvLabelAttributes.MapUnits, 80.0)] == pytest.approx(32 * 0.73, abs=2)


def test_angle_and_multiline():
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, None, None]])
    label = red_label(vl, text="Horizontal")
    x0, y0, x1, y1 = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    assert x1 - x0 > 3 * (y1 - y0)
    label.labelAttributes().setAngle(90)
    x0, y0, x1, y1 = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    assert y1 - y0 > 3 * (x1 - x0)
    label.labelAttributes().setAngle(0)
    label.labelAttributes().setText("One\nTwo")
    single = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    label.labelAttributes().setMultilineEnabled(True)
    double = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    assert (double[3] - double[1]) > 1.8 * (single[3] - single[1])
    assert (double[2] - double[0]) < (single[2] - single[0])


def test_buffer_surrounds_the_text():
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, None, None]])
    label = red_label(vl, 14.0)
    a = label.labelAttributes()
    a.setBufferColor(QColor(255, 255, 0))
    a.setBufferSize(2.25, OrvLabelAttributes.PointUnits)   # 3 pixels
    assert not coloured(draw(label, vl.getFeatures()), is_yellow)
    a.setBufferEnabled(True)
    img = draw(label, vl.getFeatures())
    text = bbox(coloured(img, is_red))
    halo = bbox(coloured(img, is_yellow))
    for i, sign in enumerate((-1, -1, 1, 1)):
        assert 1 <= sign * (halo[i] - text[i]) <= 5, (text, halo)


def test_lines_and_polygons():
    diagonal = OrvGeometry.fromWkt("LINESTRING(100 100, 900 900)")
    vl = layer_of("LineString", [diagonal], [["A", 1, None, None, None, None]])
    label = red_label(vl, text="Along the way")
    x0, y0, x1, y1 = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    px, py = to_pixel(500, 500)
    assert abs((x0 + x1) / 2 - px) < 3 and abs((y0 + y1) / 2 - py) < 3
    assert (x1 - x0) > 3 * (y1 - y0)   # horizontal
    label.labelAttributes().setAutoAngle(True)
    x0, y0, x1, y1 = bbox(coloured(draw(label, vl.getFeatures()), is_red))
    assert abs((x1 - x0) - (y1 - y0)) < 8      # along the 45 degree line
    assert abs((x0 + x1) / 2 - px) < 3 and abs((y0 + y1) / 2 - py) < 3

    # A U-shaped polygon: the label goes inside it, not at its centroid (outside).
    u = OrvGeometry.fromWkt("POLYGON((100 100, 900 100, 900 900, 700 900, 700 300, 300 300, 300 900, 100 900, 100 100))")
    pl = layer_of("Polygon", [u], [["A", 1, None, None, None, None]])
    label = red_label(pl, text="U")
    x0, y0, x1, y1 = bbox(coloured(draw(label, pl.getFeatures()), is_red))
    inside = OrvGeometry.fromPoint(OrvPoint(((x0 + x1) / 2) * MUPP, EXTENT - ((y0 + y1) / 2) * MUPP))
    assert inside.within(u)


def test_data_defined_text_colour_size_and_position():
    values = [["Red", 1, "#ff0000", 10.0, None, None],
              ["Blue", 2, "0,0,255", 20.0, 800.0, 200.0],
              ["Bad", 3, "no colour", -5.0, None, None]]
    vl = layer_of("Point", [point(200, 800), point(500, 500), point(800, 800)], values)
    label = vl.label()
    a = label.labelAttributes()
    a.setColor(QColor(0, 0, 0))
    a.setText("default")
    label.setLabelField(OrvLabel.Text, idx(vl, "name"))
    label.setLabelField(OrvLabel.Color, idx(vl, "colour"))
    label.setLabelField(OrvLabel.Size, idx(vl, "size"))
    label.setLabelField(OrvLabel.XCoordinate, idx(vl, "x"))
    label.setLabelField(OrvLabel.YCoordinate, idx(vl, "y"))
    img = draw(label, vl.getFeatures())
    red = bbox(coloured(img, is_red))
    blue = bbox(coloured(img, is_blue))
    assert abs((red[0] + red[2]) / 2 - to_pixel(200, 800)[0]) < 3
    # The second feature sits at its x/y fields, not its geometry.
    assert abs((blue[0] + blue[2]) / 2 - to_pixel(800, 200)[0]) < 4
    assert abs((blue[1] + blue[3]) / 2 - to_pixel(800, 200)[1]) < 4
    assert (blue[3] - blue[1]) > 1.6 * (red[3] - red[1])
    # The third: a bad colour falls back to black and a negative size hides it.
    dark = coloured(img, lambda r, g, b: (r < 60) & (g < 60) & (b < 60))
    assert not dark


def test_selected_only_and_class_attributes():
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, None, None]])
    label = red_label(vl)
    label.labelAttributes().setSelectedOnly(True)
    assert not coloured(draw(label, vl.getFeatures()), is_red)
    assert coloured(draw(label, vl.getFeatures(), selected=True), is_red)
    label.labelAttributes().setSelectedOnly(False)
    cls = OrvLabelAttributes(False)
    cls.setColor(QColor(0, 0, 255))
    img = draw(label, vl.getFeatures(), classAttributes=cls)
    assert coloured(img, is_blue) and not coloured(img, is_red)
    img = draw(label, vl.getFeatures(), classAttributes=None)
    assert coloured(img, is_red)


@pytest.mark.parametrize("case", ["zero size", "negative size", "huge size", "nan offset", "empty text", "no geometry",
                                  "nan coordinates", "no painter"])
def test_hostile_input_draws_nothing_and_never_crashes(case):
    vl = layer_of("Point", [point(500, 500)], [["A", 1, None, None, float("nan"), float("nan")]])
    label = red_label(vl)
    a = label.labelAttributes()
    f = next(vl.getFeatures())
    if case == "zero size":
        a.setSize(0, OrvLabelAttributes.PointUnits)
    elif case == "negative size":
        a.setSize(-12, OrvLabelAttributes.MapUnits)
    elif case == "huge size":
        a.setSize(1e12, OrvLabelAttributes.MapUnits)
    elif case == "nan offset":
        a.setOffset(float("nan"), 0, OrvLabelAttributes.PointUnits)
    elif case == "empty text":
        a.setText("   ")
    elif case == "no geometry":
        f.setGeometry(OrvGeometry())
    elif case == "nan coordinates":
        label.setLabelField(OrvLabel.XCoordinate, idx(vl, "x"))
        label.setLabelField(OrvLabel.YCoordinate, idx(vl, "y"))
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(float("nan"), float("nan"))))
    if case == "no painter":
        label.renderLabel(OrvRenderContext(), f, False)
        return
    assert not coloured(draw(label, [f]), is_red)


# The vector layer's label members and the render jobs.

def test_layer_label_members():
    vl = layer_of("Point", [point(1, 1)], [["A", 1, None, None, None, None]])
    label = vl.label()
    assert isinstance(label, OrvLabel)
    assert vl.label() is label
    assert label.fields() == vl.fields() and label.fields().count() == 6
    with pytest.warns(DeprecationWarning):
        assert not vl.hasLabelsEnabled()
    with pytest.warns(DeprecationWarning):
        vl.enableLabels(True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert vl.hasLabelsEnabled()
    # labelsEnabled() answers for the layer's label settings.
    assert not vl.labelsEnabled()
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = "name"
    s.writeToLayer(vl)
    assert vl.labelsEnabled()
    s.enabled = False
    s.writeToLayer(vl)
    assert not vl.labelsEnabled()


def test_label_is_kept_in_the_layer_style():
    src = layer_of("Point", [point(1, 1)], [["A", 1, None, None, None, None]])
    src.label().labelAttributes().setText("styled")
    src.label().labelAttributes().setBufferEnabled(True)
    src.label().setLabelField(OrvLabel.Color, idx(src, "colour"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        src.enableLabels(True)
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    ok, err = src.writeSymbology(node, doc, "")
    assert ok, err
    dst = layer_of("Point", [], [])
    ok, err = dst.readSymbology(node, "")
    assert ok, err
    assert label_state(dst.label()) == label_state(src.label())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        assert dst.hasLabelsEnabled()


@pytest.mark.parametrize("parallel", [False, True])
def test_render_jobs_draw_old_style_labels(parallel):
    pts = [(150, 150), (500, 800), (850, 400)]
    vl = layer_of("Point", [point(*p) for p in pts], [["N%d" % i, i, None, None, None, None] for i in range(3)])
    label = red_label(vl)
    label.setLabelField(OrvLabel.Text, idx(vl, "name"))
    OrvMapLayerRegistry.instance().addMapLayer(vl, False)
    ms = map_settings([vl])
    job_type = OrvMapRendererParallelJob if parallel else OrvMapRendererSequentialJob

    def render():
        job = job_type(ms)
        job.start()
        job.waitForFinished()
        return job.renderedImage()

    assert not coloured(render(), is_red)   # labels off
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        vl.enableLabels(True)
    reds = np.array(coloured(render(), is_red))
    centres = np.array([to_pixel(*p) for p in pts])
    # Every red pixel is near a point, and every point has its label.
    dist = np.hypot(reds[:, None, 0] - centres[None, :, 0], reds[:, None, 1] - centres[None, :, 1])
    assert dist.min(axis=1).max() < 30
    assert set(dist.argmin(axis=1)) == {0, 1, 2}
    # Out of the label's scale range: nothing.
    label.setScaleBasedVisibility(True)
    label.setMinScale(ms.scale() * 2)
    assert not coloured(render(), is_red)


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_python_layer_draw_labels_override_is_called_by_the_job():
    calls = []

    class Layer(OrvVectorLayer):
        def drawLabels(self, context):
            calls.append(context.painter() is not None)
            OrvVectorLayer.drawLabels(self, context)

    vl = Layer("Point?crs=EPSG:3857&field=name:string", "py", "memory")
    f = OrvFeature(vl.fields())
    f.setAttributes(["P"])
    f.setGeometry(point(500, 500))
    assert vl.dataProvider().addFeatures([f])[0]
    red_label(vl)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        vl.enableLabels(True)
    OrvMapLayerRegistry.instance().addMapLayer(vl, False)
    job = OrvMapRendererSequentialJob(map_settings([vl]))
    job.start()
    job.waitForFinished()
    assert calls == [True]
    assert coloured(job.renderedImage(), is_red)
