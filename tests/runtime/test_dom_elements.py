"""An element that an XML writer builds with the document passed in keeps
that document alive: Python may pass a temporary document, drop it, and
still change and write the element."""

# Drops every other reference to the element's document, churns the heap over
# what a freed document would have held, then changes the element and writes
# it out through a document of its own.
PRELUDE = """
import gc
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QFont, QGuiApplication
app = QGuiApplication([])

def changed(element):
    if isinstance(element, tuple):
        element = element[0]
    gc.collect()
    churn = [QDomDocument().createElement("x" * (i % 50 + 1)) for i in range(2000)]
    del churn
    element.setAttribute("changed", "yes")
    element.appendChild(element.ownerDocument().createElement("added"))
    out = QDomDocument()
    out.appendChild(out.importNode(element, True))
    text = out.toString(-1)
    return (element.tagName(), 'changed="yes"' in text and "<added/>" in text)
"""

CASES = [
    ("changed(OrvSingleSymbolRendererV2(OrvMarkerSymbolV2.createSimple({})).save(QDomDocument()))", "renderer-v2"),
    ("changed(OrvCategorizedSymbolRendererV2('name', []).save(QDomDocument()))", "renderer-v2"),
    ("changed(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({})).writeSld(QDomDocument(), 'l'))", "UserStyle"),
    ("changed(OrvSymbolLayerV2Utils.saveSymbol('s', OrvLineSymbolV2.createSimple({}), QDomDocument()))", "symbol"),
    ("changed(OrvSymbolLayerV2Utils.saveColorRamp('r', OrvVectorGradientColorRampV2(), QDomDocument()))", "colorramp"),
    ("changed(OrvPalLayerSettings().writeXml(QDomDocument()))", "settings"),
    ("changed(OrvFontUtils.toXmlElement(QFont(), QDomDocument(), 'font'))", "font"),
    ("changed(OrvDataDefined(True, True, '1 + 1').toXmlElement(QDomDocument(), 'dd'))", "dd"),
    ("changed(OrvOgcUtils.geometryToGML(OrvGeometry.fromWkt('POINT(1 2)'), QDomDocument()))", "Point"),
    ("changed(OrvOgcUtils.expressionToOgcFilter(OrvExpression('a = 1'), QDomDocument()))", "Filter"),
]


def test_an_element_outlives_the_document_it_was_built_with(run_cases, monkeypatch):
    # Freed memory is overwritten at once, so a read of it shows.
    monkeypatch.setenv("MALLOC_PERTURB_", "165")
    results = run_cases([expr for expr, _ in CASES], PRELUDE)
    expected = {expr: repr((tag, True)) for expr, tag in CASES}
    assert results == expected
