"""ColorBrewer palette text and ramps: the parsing rules on a small palette
of our own, and the shipped palette against published values."""
import pytest
from PyQt5.QtGui import QColor

from orvo._core import OrvColorBrewerPalette, OrvVectorColorBrewerColorRampV2

SAMPLE = "\n".join([
    "A-3-#000000 #ffffff #ff0000",
    "B-2-red blue",
    "A-5-x",
    "bad line",
    "C-1-2-3",
    "A-3-#00ff00",
    "D-3-#000000  #ffffff",
    "E-x-#000000",
    "",
])


def set_palette(text):
    OrvColorBrewerPalette.brewerString = text


@pytest.fixture
def sample_palette():
    saved = OrvColorBrewerPalette.brewerString
    set_palette(SAMPLE)
    yield
    set_palette(saved)


def names(colors):
    return [c.name() if c.isValid() else None for c in colors]


def test_palette_parsing_rules(sample_palette):
    assert OrvColorBrewerPalette.brewerString == SAMPLE
    assert OrvColorBrewerPalette.listSchemes() == ["A", "B", "D", "E"]
    assert OrvColorBrewerPalette.listSchemeVariants("A") == [3, 5, 3]
    assert OrvColorBrewerPalette.listSchemeVariants("a") == []
    assert OrvColorBrewerPalette.listSchemeVariants("E") == [0]
    assert names(OrvColorBrewerPalette.listSchemeColors("A", 3)) == ["#000000", "#ffffff", "#ff0000", "#00ff00"]
    assert names(OrvColorBrewerPalette.listSchemeColors("A", 5)) == [None]
    assert names(OrvColorBrewerPalette.listSchemeColors("B", 2)) == ["#ff0000", "#0000ff"]
    assert names(OrvColorBrewerPalette.listSchemeColors("D", 3)) == ["#000000", None, "#ffffff"]
    assert names(OrvColorBrewerPalette.listSchemeColors("E", 0)) == ["#000000"]


def test_empty_palette_and_bad_assignments(sample_palette):
    set_palette("")
    assert OrvColorBrewerPalette.listSchemes() == [] and OrvColorBrewerPalette.listSchemeColors("A", 3) == []
    with pytest.raises(TypeError):
        set_palette(5)
    with pytest.raises(UnicodeEncodeError):
        set_palette("\u20ac-3-#000000")
    assert OrvColorBrewerPalette.brewerString == ""


def test_assigned_text_is_a_copy(sample_palette):
    text = "".join(["Z-1-#123456"])
    set_palette(text)
    del text
    assert names(OrvColorBrewerPalette.listSchemeColors("Z", 1)) == ["#123456"]


# Published ColorBrewer values, for a few variants.
@pytest.mark.parametrize("scheme, count, expected", [
    ("Spectral", 5, ["#d7191c", "#fdae61", "#ffffbf", "#abdda4", "#2b83ba"]),
    ("Blues", 3, ["#deebf7", "#9ecae1", "#3182bd"]),
    ("RdYlGn", 11, ["#a50026", "#d73027", "#f46d43", "#fdae61", "#fee08b", "#ffffbf",
                    "#d9ef8b", "#a6d96a", "#66bd63", "#1a9850", "#006837"]),
    ("Set1", 4, ["#e41a1c", "#377eb8", "#4daf4a", "#984ea3"]),
    ("Paired", 12, ["#a6cee3", "#1f78b4", "#b2df8a", "#33a02c", "#fb9a99", "#e31a1c",
                    "#fdbf6f", "#ff7f00", "#cab2d6", "#6a3d9a", "#ffff99", "#b15928"]),
])
def test_shipped_palette(scheme, count, expected):
    assert names(OrvColorBrewerPalette.listSchemeColors(scheme, count)) == expected


def test_shipped_palette_has_every_scheme():
    schemes = OrvColorBrewerPalette.listSchemes()
    assert len(schemes) == 35
    for s in schemes:
        variants = OrvColorBrewerPalette.listSchemeVariants(s)
        assert variants[0] == 3 and variants == list(range(3, variants[-1] + 1))
        for v in variants:
            assert len(OrvColorBrewerPalette.listSchemeColors(s, v)) == v


def test_colorbrewer_ramp():
    r = OrvVectorColorBrewerColorRampV2()
    assert (r.schemeName(), r.colors(), r.count(), r.type()) == ("Spectral", 5, 5, "colorbrewer")
    assert [r.color(r.value(i)).name() for i in range(5)] == ["#d7191c", "#fdae61", "#ffffbf", "#abdda4", "#2b83ba"]
    # nearest class, not blended
    assert r.color(0.2).name() == "#fdae61" and r.color(0.1).name() == "#d7191c"
    r.setColors(7)
    assert r.count() == 7 and r.color(1.0).name() == "#3288bd"
    r.setColors(40)
    assert r.count() == 40 and not r.color(0.5).isValid()
    r.setSchemeName("NoSuchScheme")
    assert not r.color(0).isValid()
    assert "Blues" in OrvVectorColorBrewerColorRampV2.listSchemeNames()
    assert OrvVectorColorBrewerColorRampV2.listSchemeVariants("Blues") == list(range(3, 10))
