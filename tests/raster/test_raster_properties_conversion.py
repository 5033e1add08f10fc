"""Older raster layer properties converted into a raster pipe: the renderer
each drawing style names, bands found by the names the layer gives them,
contrast limits, colour ramps and transparency; a layer element read with
only the older properties gets the same renderer."""
import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvContrastEnhancement, OrvProjectFileTransform, OrvRasterLayer

from test_raster_layer import write_tif


@pytest.fixture
def layer(tmp_path):
    path = write_tif(tmp_path / "three.tif", np.arange(3 * 4 * 5, dtype=np.float32).reshape(3, 4, 5))
    ds = gdal.Open(path, gdal.GA_Update)
    for i, name in enumerate(("red", "nir", "blue")):
        ds.GetRasterBand(i + 1).SetDescription(name)
    ds = None
    lyr = OrvRasterLayer(path, "three")
    assert lyr.isValid() and lyr.bandName(2) == "Band 2: nir"
    return lyr


def older_layer(doc, style, bands=None, invert=False, algorithm="StretchToMinimumMaximum", minmax=(),
                ramp=None, transparency=None):
    """A layer element with older raster properties, built by hand."""
    layer_elem = doc.createElement("maplayer")
    doc.appendChild(layer_elem)
    props = doc.createElement("rasterproperties")
    layer_elem.appendChild(props)

    def child(parent, name, text=None, **attrs):
        e = doc.createElement(name)
        if text is not None:
            e.appendChild(doc.createTextNode(str(text)))
        for k, v in attrs.items():
            e.setAttribute(k, str(v))
        parent.appendChild(e)
        return e

    child(props, "mDrawingStyle", style)
    for key, name in (bands or {}).items():
        child(props, "m%sBandName" % key, name)
    child(props, "mInvertColor", boolean="true" if invert else "false")
    child(props, "mContrastEnhancementAlgorithm", algorithm)
    values = child(props, "contrastEnhancementMinMaxValues")
    for lo, hi in minmax:
        entry = child(values, "minMaxEntry")
        child(entry, "min", lo)
        child(entry, "max", hi)
    if ramp is not None:
        kind, entries = ramp
        custom = child(props, "customColorRamp")
        child(custom, "colorRampType", kind)
        for value, (r, g, b), label in entries:
            child(custom, "colorRampEntry", value=value, red=r, green=g, blue=b, label=label)
    if transparency is not None:
        child(layer_elem, "transparencyLevelInt", transparency)
    return layer_elem, props


def converted(doc, layer_elem, props, layer):
    OrvProjectFileTransform.convertRasterProperties(doc, layer_elem, props, layer)
    pipe = layer_elem.firstChildElement("pipe")
    assert not pipe.isNull()
    return pipe.firstChildElement("rasterrenderer")


def test_multiband_colour_with_bands_by_name_limits_and_transparency(layer):
    doc = QDomDocument()
    elem, props = older_layer(doc, "MultiBandColor", {"Red": "Band 3: blue", "Green": "Band 2: nir", "Blue": "Band 1"},
                              minmax=[(1, 11), (2, 22), (3, 33)], transparency=51)
    r = converted(doc, elem, props, layer)
    assert r.attribute("type") == "multibandcolor"
    assert [r.attribute(k) for k in ("redBand", "greenBand", "blueBand")] == ["3", "2", "1"]
    assert float(r.attribute("opacity")) == pytest.approx(51 / 255)
    # The older element stays where it was.
    assert not elem.firstChildElement("rasterproperties").isNull()

    # Read by the layer, the pipe gives the renderer: each band its own limits.
    assert layer.readSymbology(elem, "")
    ren = layer.renderer()
    assert type(ren).__name__ == "OrvMultiBandColorRenderer"
    assert (ren.redBand(), ren.greenBand(), ren.blueBand()) == (3, 2, 1)
    assert ren.opacity() == pytest.approx(51 / 255)
    limits = [(ce.minimumValue(), ce.maximumValue()) for ce in
              (ren.redContrastEnhancement(), ren.greenContrastEnhancement(), ren.blueContrastEnhancement())]
    assert limits == [(3, 33), (2, 22), (1, 11)]
    assert ren.redContrastEnhancement().contrastEnhancementAlgorithm() == OrvContrastEnhancement.StretchToMinimumMaximum


@pytest.mark.parametrize("style, invert, gradient", [
    ("SingleBandGray", False, "BlackToWhite"),
    ("SingleBandGray", True, "WhiteToBlack"),
    ("MultiBandSingleBandGray", False, "BlackToWhite"),
])
def test_gray_styles(layer, style, invert, gradient):
    doc = QDomDocument()
    elem, props = older_layer(doc, style, {"Gray": "Band 2: nir"}, invert=invert, algorithm="ClipToMinimumMaximum",
                              minmax=[(0, 1), (5, 50)])
    r = converted(doc, elem, props, layer)
    assert (r.attribute("type"), r.attribute("grayBand"), r.attribute("gradient")) == ("singlebandgray", "2", gradient)
    assert layer.readSymbology(elem, "")
    ce = layer.renderer().contrastEnhancement()
    assert (ce.minimumValue(), ce.maximumValue()) == (5, 50)
    assert ce.contrastEnhancementAlgorithm() == OrvContrastEnhancement.ClipToMinimumMaximum


def test_pseudo_colour_ramp(layer):
    doc = QDomDocument()
    entries = [(40.0, (0, 0, 255), "high"), (0.0, (255, 0, 0), "low"), (20.0, (0, 255, 0), "mid")]
    elem, props = older_layer(doc, "SingleBandPseudoColor", {"Gray": "Band 1: red"}, ramp=("DISCRETE", entries))
    r = converted(doc, elem, props, layer)
    assert (r.attribute("type"), r.attribute("band")) == ("singlebandpseudocolor", "1")
    assert layer.readSymbology(elem, "")
    fn = layer.renderer().shader().rasterShaderFunction()
    assert fn.colorRampTypeAsQString() == "DISCRETE"
    items = [(i.value, i.color.getRgb()[:3], i.label) for i in fn.colorRampItemList()]
    assert items == [(0.0, (255, 0, 0), "low"), (20.0, (0, 255, 0), "mid"), (40.0, (0, 0, 255), "high")]
    # The classification spans the ramp.
    assert (layer.renderer().classificationMin(), layer.renderer().classificationMax()) == (0.0, 40.0)


def test_names_the_layer_does_not_know_and_unknown_styles(layer):
    doc = QDomDocument()
    elem, props = older_layer(doc, "SingleBandGray", {"Gray": "Not Set"})
    assert converted(doc, elem, props, layer).attribute("grayBand") == "-1"
    doc = QDomDocument()
    elem, props = older_layer(doc, "SingleBandGray", {"Gray": "band 07"})
    # Band 7 is past the layer's three bands.
    assert converted(doc, elem, props, layer).attribute("grayBand") == "-1"
    doc = QDomDocument()
    elem, props = older_layer(doc, "NoSuchStyle")
    OrvProjectFileTransform.convertRasterProperties(doc, elem, props, layer)
    assert elem.firstChildElement("pipe").isNull()


def test_a_layer_is_required(layer):
    doc = QDomDocument()
    elem, props = older_layer(doc, "SingleBandGray", {"Gray": "Band 1"})
    with pytest.raises(TypeError):
        OrvProjectFileTransform.convertRasterProperties(doc, elem, props, None)
    assert elem.firstChildElement("pipe").isNull()


def test_an_older_layer_element_reads_with_its_renderer(layer, tmp_path):
    doc = QDomDocument()
    assert layer.writeLayerXML(doc.appendChild(doc.createElement("maplayer")).toElement(), doc)
    elem = doc.documentElement()
    elem.removeChild(elem.firstChildElement("pipe"))
    _, props = older_layer(QDomDocument(), "SingleBandGray", {"Gray": "Band 3: blue"}, minmax=[(0, 0), (0, 0), (7, 8)])
    elem.appendChild(doc.importNode(props, True))
    copy = OrvRasterLayer()
    assert copy.readLayerXML(elem) and copy.isValid()
    ren = copy.renderer()
    assert type(ren).__name__ == "OrvSingleBandGrayRenderer" and ren.grayBand() == 3
    assert (ren.contrastEnhancement().minimumValue(), ren.contrastEnhancement().maximumValue()) == (7, 8)
