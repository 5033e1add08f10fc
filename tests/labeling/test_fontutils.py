"""Font utilities, checked against what Qt's font database (fontconfig) has
on this machine: no family or style name is taken for granted."""
import re
import subprocess
import sys
import textwrap

import pytest
from PyQt5.QtGui import QFont, QFontDatabase, QFontInfo
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvFontUtils


@pytest.fixture(scope="module")
def db():
    return QFontDatabase()


@pytest.fixture(scope="module")
def families(db):
    fams = db.families()
    if not fams:
        pytest.skip("no fonts on this machine")
    return fams


def styles_by_kind(db, family):
    """The family's styles as (bold, italic) -> names, by the database's own weight and slant."""
    kinds = {}
    for s in db.styles(family):
        # italic() of the font: true for italic and oblique letters alike.
        key = (db.weight(family, s) >= QFont.DemiBold, db.font(family, s, 12).italic())
        kinds.setdefault(key, []).append(s)
    return kinds


TEST_STYLES = {"Roman": (False, False), "Bold": (True, False), "Oblique": (False, True), "Bold Oblique": (True, True)}


def test_standard_family_is_on_the_system(db, families):
    fam = OrvFontUtils.standardTestFontFamily()
    assert fam in families
    assert OrvFontUtils().standardTestFontFamily() == fam
    assert OrvFontUtils.fontFamilyOnSystem(fam)


@pytest.mark.parametrize("args, kwargs, size", [
    ((), {}, 12),
    ((), {"pointsize": 8}, 8),
    (("Bold",), {}, 12),
    (("Bold", 20), {}, 20),
    ((), {"style": "Oblique", "pointsize": 9}, 9),
])
def test_standard_font_defaults_and_sizes(args, kwargs, size):
    f = OrvFontUtils.getStandardTestFont(*args, **kwargs)
    assert isinstance(f, QFont)
    assert f.family() == OrvFontUtils.standardTestFontFamily()
    assert f.pointSize() == size


@pytest.mark.parametrize("style", sorted(TEST_STYLES))
def test_standard_font_styles_resolve_by_weight_and_slant(db, style):
    family = OrvFontUtils.standardTestFontFamily()
    bold, italic = TEST_STYLES[style]
    available = (bold, italic) in styles_by_kind(db, family)
    assert OrvFontUtils.loadStandardTestFonts([style]) == available
    if not available:
        pytest.skip("%s has no %s style here" % (family, style))
    info = QFontInfo(OrvFontUtils.getStandardTestFont(style, 14))
    assert info.family() == family
    assert info.bold() == bold and info.italic() == italic


def test_loading_unknown_styles_fails():
    assert OrvFontUtils.loadStandardTestFonts([])
    assert not OrvFontUtils.loadStandardTestFonts(["Roman", "No Such Style 42"])
    with pytest.raises(TypeError):
        OrvFontUtils.loadStandardTestFonts(None)


def test_families_on_the_system(db, families):
    for fam in families:
        assert OrvFontUtils.fontFamilyOnSystem(fam), fam
        assert OrvFontUtils.fontFamilyOnSystem(fam.upper()), fam
        # A family fontconfig maps to another one (an alias like "Sans Serif") does not match.
        resolved = QFontInfo(QFont(fam)).family()
        assert OrvFontUtils.fontMatchOnSystem(QFont(fam)) == (resolved.lower() == fam.lower()), fam
    assert OrvFontUtils.fontMatchOnSystem(QFont(OrvFontUtils.standardTestFontFamily()))
    missing = "Orvo No Such Family 1234"
    assert missing not in families
    assert not OrvFontUtils.fontFamilyOnSystem(missing)
    assert not OrvFontUtils.fontFamilyOnSystem("")
    assert not OrvFontUtils.fontMatchOnSystem(QFont(missing))


def test_family_styles(db, families):
    for fam in families:
        for style in db.styles(fam):
            assert OrvFontUtils.fontFamilyHasStyle(fam, style), (fam, style)
        assert not OrvFontUtils.fontFamilyHasStyle(fam, "No Such Style 42")
        assert not OrvFontUtils.fontFamilyHasStyle(fam, "")
    assert not OrvFontUtils.fontFamilyHasStyle("Orvo No Such Family 1234", db.styles(families[0])[0])


def test_family_match_tuple_forms(families):
    # A family the system names without its foundry.
    plain = [f for f in families if not re.search(r" \[.+\]$", f)]
    if not plain:
        pytest.skip("every family here is named with its foundry")
    fam = plain[0]
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam) == (True, True)
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam, None) == (True, True)
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam, chosen=None) == (True, True)
    assert OrvFontUtils.fontFamilyMatchOnSystem("Orvo No Such Family 1234") == (False, False)
    assert OrvFontUtils.fontFamilyMatchOnSystem("") == (False, False)
    # The chosen family comes back between the result and the match flag.
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam.lower(), "") == (True, fam, True)
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam, chosen="x") == (True, fam, True)
    # The same family from a foundry the system does not name: found, no exact match.
    assert OrvFontUtils.fontFamilyMatchOnSystem(fam + " [Orvo Foundry]", "") == (True, fam, False)
    # Nothing found: the chosen text is what was given.
    assert OrvFontUtils.fontFamilyMatchOnSystem("Orvo No Such Family 1234", "keep") == (False, "keep", False)
    with pytest.raises(TypeError):
        OrvFontUtils.fontFamilyMatchOnSystem(fam, choice="")
    with pytest.raises(TypeError):
        OrvFontUtils.fontFamilyMatchOnSystem(fam, 42)


def test_foundry_names_of_the_system_match_the_plain_family(families):
    withFoundry = [f for f in families if re.search(r" \[.+\]$", f)]
    if not withFoundry:
        pytest.skip("no family here is named with its foundry")
    full = withFoundry[0]
    plain = full[:full.index(" [")]
    found, chosen, match = OrvFontUtils.fontFamilyMatchOnSystem(plain, "")
    assert found and chosen in (plain, full)


def test_update_font_via_style(db):
    family = OrvFontUtils.standardTestFontFamily()
    kinds = styles_by_kind(db, family)
    if (True, False) not in kinds:
        pytest.skip("no bold style here")
    f = QFont(family, 17)
    f.setUnderline(True)
    assert OrvFontUtils.updateFontViaStyle(f, kinds[(True, False)][0])
    assert f.bold() and not f.italic()
    # Only weight and slant change.
    assert f.pointSize() == 17 and f.underline() and f.family() == family
    assert QFontInfo(f).bold()

    g = QFont(family, 11)
    assert not OrvFontUtils.updateFontViaStyle(g, "Orvo Heavy Bold Italic")
    assert not g.bold() and not g.italic()
    assert OrvFontUtils.updateFontViaStyle(g, "Orvo Heavy Bold Italic", fallback=True)
    assert g.bold() and g.italic()
    assert not OrvFontUtils.updateFontViaStyle(g, "Wibble", True)
    assert not OrvFontUtils.updateFontViaStyle(g, "")


def test_named_style_translation_round_trips(db):
    for style in db.styles(OrvFontUtils.standardTestFontFamily()) + ["Bold Italic", "SemiBold", ""]:
        assert OrvFontUtils.untranslateNamedStyle(OrvFontUtils.translateNamedStyle(style)) == style


@pytest.mark.parametrize("style", sorted(TEST_STYLES))
def test_xml_round_trip(db, style):
    src = OrvFontUtils.getStandardTestFont(style, 15)
    src.setUnderline(True)
    src.setLetterSpacing(QFont.AbsoluteSpacing, 1.5)
    src.setWordSpacing(2.0)
    src.setCapitalization(QFont.SmallCaps)
    doc = QDomDocument()
    parent = doc.createElement("parent")
    doc.appendChild(parent)
    el = OrvFontUtils.toXmlElement(src, doc, "font")
    assert el.tagName() == "font"
    parent.appendChild(el)

    out = QFont()
    assert OrvFontUtils.setFromXmlElement(out, el)
    back = QFont()
    assert OrvFontUtils.setFromXmlChildNode(back, parent, "font")
    for f in (out, back):
        assert f.family() == src.family()
        assert f.pointSize() == 15
        assert f.underline()
        assert f.letterSpacing() == 1.5 and f.letterSpacingType() == QFont.AbsoluteSpacing
        assert f.wordSpacing() == 2.0 and f.capitalization() == QFont.SmallCaps
        assert QFontInfo(f).bold() == QFontInfo(src).bold()
        assert QFontInfo(f).italic() == QFontInfo(src).italic()


def test_xml_reading_refuses_what_is_not_a_font():
    doc = QDomDocument()
    parent = doc.createElement("parent")
    doc.appendChild(parent)
    f = QFont("keep", 9)
    assert not OrvFontUtils.setFromXmlChildNode(f, parent, "font")
    empty = doc.createElement("font")
    parent.appendChild(empty)
    assert not OrvFontUtils.setFromXmlElement(f, empty)
    empty.setAttribute("description", "")
    assert not OrvFontUtils.setFromXmlElement(f, empty)
    assert f.family() == "keep" and f.pointSize() == 9
    with pytest.raises(TypeError):
        OrvFontUtils.setFromXmlElement(f, None)
    with pytest.raises(TypeError):
        OrvFontUtils.toXmlElement(f, None, "font")


def css_items(css):
    return dict(item.split(": ", 1) for item in css.split(";") if item)


@pytest.mark.parametrize("weight, css_weight", [
    (QFont.Thin, 100), (QFont.Light, 300), (QFont.Normal, 400), (QFont.Medium, 500),
    (QFont.DemiBold, 600), (QFont.Bold, 700), (QFont.Black, 900), (52, 400), (80, 800),
])
def test_css_weights(weight, css_weight):
    f = QFont("Orvo Family", 10)
    f.setWeight(weight)
    assert css_items(OrvFontUtils.asCSS(f))["font-weight"] == str(css_weight)


def test_css_family_style_and_size():
    f = QFont("Orvo Family", 12)
    f.setItalic(True)
    items = css_items(OrvFontUtils.asCSS(f))
    assert items == {"font-family": "Orvo Family", "font-style": "italic", "font-weight": "400", "font-size": "12px"}
    assert css_items(OrvFontUtils.asCSS(f, pointToPixelMultiplier=2.5))["font-size"] == "30px"
    px = QFont("Orvo Family")
    px.setPixelSize(20)
    # A pixel size is already in pixels.
    assert css_items(OrvFontUtils.asCSS(px, 3.0))["font-size"] == "20px"
    with pytest.raises(TypeError):
        OrvFontUtils.asCSS(f, multiplier=2)


def test_without_a_gui_application_nothing_is_on_the_system():
    """Qt's font database needs a GUI application: without one the
    utilities answer "not there" instead of crashing."""
    code = textwrap.dedent("""
        from PyQt5.QtCore import QCoreApplication
        from PyQt5.QtGui import QFont
        from orvo._core import OrvFontUtils
        app = QCoreApplication([])
        fam = OrvFontUtils.standardTestFontFamily()
        f = QFont(fam)
        print(OrvFontUtils.fontFamilyOnSystem(fam), OrvFontUtils.fontMatchOnSystem(f),
              OrvFontUtils.fontFamilyHasStyle(fam, "Bold"), OrvFontUtils.fontFamilyMatchOnSystem(fam),
              OrvFontUtils.loadStandardTestFonts(["Roman"]), OrvFontUtils.updateFontViaStyle(f, "Bold"),
              OrvFontUtils.getStandardTestFont("Bold").bold())
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["False", "False", "False", "(False,", "False)", "False", "False", "True"]
