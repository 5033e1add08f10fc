"""Labels: plain and HTML text with "[% expression %]" parts evaluated in the
item's context (atlas feature, page), margins, alignment and XML; the text is
checked in the exported PDF with poppler."""
import subprocess
import warnings

import pytest
from PyQt5.QtCore import QRectF, QSize, Qt
from PyQt5.QtGui import QColor, QFont, QImage
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvComposerItem, OrvComposerLabel, OrvComposition, OrvExpression, OrvFeature, OrvMapSettings)

from composer_helpers import export_atlas, template_of


def pdf_text(path, page=None):
    args = ["pdftotext", "-layout"]
    if page is not None:
        args += ["-f", str(page), "-l", str(page)]
    return subprocess.run(args + [path, "-"], capture_output=True, text=True, check=True).stdout


def add_label(composition, text, rect=QRectF(20, 20, 150, 30)):
    label = OrvComposerLabel(composition)
    composition.addComposerLabel(label)
    label.setText(text)
    label.setSceneRect(rect)
    return label


@pytest.mark.parametrize("html, text, expected", [
    (False, "Page [% @layout_page %] of [% @layout_numpages %]: [% upper('abc') || (1 + 2) %]", "Page 2 of 2: ABC3"),
    (True, "<p><b>Bold</b> and <i>[% 'it' || 'alic' %]</i></p><p>on page [% @layout_page %]</p>", "Bold and italic"),
])
def test_expressions_are_evaluated_in_the_exported_text(composition, tmp_path, html, text, expected):
    composition.setNumPages(2)
    label = add_label(composition, text, QRectF(20, 317, 150, 30))
    label.setHtmlState(int(html))
    path = str(tmp_path / "label.pdf")
    assert composition.exportAsPDF(path)
    printed = " ".join(pdf_text(path, 2).split())
    assert expected in printed and "[%" not in printed
    if html:
        assert "on page 2" in printed


def test_the_atlas_feature_reaches_the_label(composition, towns, tmp_path):
    add_label(composition, 'Town: [% "name" %] ([% @atlas_featurenumber %]/[% @atlas_totalfeatures %])')
    path = export_atlas(composition, towns, "pop > 100", str(tmp_path / "atlas.pdf"))
    pages = [" ".join(pdf_text(path, p).split()) for p in (1, 2, 3)]
    assert pages == ["Town: Braga (1/3)", "Town: Porto (2/3)", "Town: Lisbon (3/3)"]


class Failing(OrvExpression.Function):
    """Fails the way the caller asks: by raising, or by setting the expression's error."""

    def __init__(self):
        super().__init__("py_label_fails", 1, "Custom", "Fails.")

    def funcV2(self, values, context, parent):
        if values[0] == "raise":
            raise RuntimeError("the label function failed")
        parent.setEvalErrorString("no value for the label")


@pytest.fixture
def failing_function():
    function = Failing()
    assert OrvExpression.registerFunction(function)
    yield function
    OrvExpression.unregisterFunction("py_label_fails")


@pytest.mark.parametrize("bad", ["[% py_label_fails('error') %]", "[% 1 + %]", "[% \"no_such_field\" %]"])
def test_an_expression_that_fails_is_reported_and_the_layout_still_exports(composition, tmp_path, failing_function, bad):
    label = add_label(composition, "before %s after [%% 40 + 2 %%]" % bad)
    assert label.displayText() == "before %s after 42" % bad
    assert len(label.expressionErrors()) == 1 and "failed" in label.expressionErrors()[0]
    path = str(tmp_path / "failed.pdf")
    assert composition.exportAsPDF(path)
    assert "after 42" in pdf_text(path)


def test_an_expression_function_that_raises_is_reported_and_the_layout_still_exports(composition, tmp_path, failing_function, capsys):
    # The exception is the expression's error, as an error the function sets is.
    label = add_label(composition, "before [% py_label_fails('raise') %] after")
    assert label.displayText() == "before [% py_label_fails('raise') %] after"
    assert len(label.expressionErrors()) == 1
    assert "RuntimeError: the label function failed" in label.expressionErrors()[0]
    path = str(tmp_path / "raised.pdf")
    assert composition.exportAsPDF(path)
    assert "the label function failed" in capsys.readouterr().err
    assert "before [% py_label_fails('raise') %] after" in " ".join(pdf_text(path).split())


def test_substitutions_take_the_place_of_expressions(composition):
    label = add_label(composition, "[% who %] has [% n %] and [% 1 + 1 %]")
    label.setSubstitutions({"who": "Ana", "n": 3})
    assert label.displayText() == "Ana has 3 and 2"
    label.setSubstitutions()
    assert label.displayText().startswith("[% who %]")
    layer_fields = pytest.importorskip("orvo._core").OrvFields()
    feature = OrvFeature(layer_fields)
    with pytest.warns(DeprecationWarning):
        label.setExpressionContext(None, None)
    with pytest.warns(DeprecationWarning):
        label.setExpressionContext(feature, None, substitutions={"who": "Rui"})
    assert label.displayText().startswith("Rui has")


def ink_box(image):
    """(left, top, right, bottom) of the pixels that are not white."""
    xs, ys = [], []
    for y in range(image.height()):
        for x in range(image.width()):
            if QColor(image.pixel(x, y)).lightness() < 128:
                xs.append(x)
                ys.append(y)
    return min(xs), min(ys), max(xs), max(ys)


@pytest.mark.parametrize("halign, valign, where", [
    (Qt.AlignLeft, Qt.AlignTop, ("left", "top")),
    (Qt.AlignRight, Qt.AlignBottom, ("right", "bottom")),
    (Qt.AlignHCenter, Qt.AlignVCenter, ("centre", "centre")),
])
def test_alignment_and_margins_place_the_text(qapp, halign, valign, where):
    composition = OrvComposition(OrvMapSettings())
    composition.setPaperSize(100, 40)
    label = add_label(composition, "Ink", QRectF(0, 0, 100, 40))
    label.setBackgroundEnabled(False)
    font = QFont("DejaVu Sans")
    font.setPointSizeF(24)
    label.setFont(font)
    label.setMarginX(10)
    label.setMarginY(5)
    label.setHAlign(halign)
    label.setVAlign(valign)
    image = composition.printPageAsRaster(0, QSize(500, 200))
    left, top, right, bottom = ink_box(image)
    # 5 pixels a millimetre: the margins keep the ink 50 px (x) and 25 px (y) from the edges.
    assert left >= 50 and right <= 450 and top >= 25 and bottom <= 175
    centre_x, centre_y = (left + right) / 2, (top + bottom) / 2
    expect_x = {"left": lambda: left < 70, "right": lambda: right > 430, "centre": lambda: abs(centre_x - 250) < 10}
    expect_y = {"top": lambda: top < 45, "bottom": lambda: bottom > 155, "centre": lambda: abs(centre_y - 100) < 15}
    assert expect_x[where[0]]() and expect_y[where[1]](), (left, top, right, bottom)


@pytest.mark.parametrize("html", [False, True])
def test_adjust_size_to_text_fits_the_text(composition, html):
    label = add_label(composition, "A rather long line of text\nand a second one", QRectF(20, 20, 5, 5))
    label.setHtmlState(int(html))
    if html:
        label.setText("<p>A rather long line of text</p><p>and a second one</p>")
    label.setMarginX(2)
    label.adjustSizeToText()
    width, height = label.rect().width(), label.rect().height()
    assert 40 < width < 120 and 8 < height < 40
    label.setFont(QFont("DejaVu Sans", 20))
    label.adjustSizeToText()
    assert label.rect().width() > width and label.rect().height() > height


def test_labels_come_back_from_xml(composition, qapp):
    label = add_label(composition, "Title [% 2 * 3 %]")
    label.setId("title")
    label.setHtmlState(1)
    label.setFont(QFont("DejaVu Serif", 17))
    label.setFontColor(QColor(10, 20, 30))
    label.setHAlign(Qt.AlignRight)
    label.setVAlign(Qt.AlignBottom)
    label.setMarginX(3.5)
    label.setMarginY(1.25)
    copy = OrvComposition(OrvMapSettings())
    assert copy.loadFromTemplate(template_of(composition))
    again = copy.getComposerItemById("title")
    assert isinstance(again, OrvComposerLabel) and again.type() == OrvComposerItem.ComposerLabel
    assert (again.text(), again.htmlState(), again.font().family(), again.font().pointSize()) == ("Title [% 2 * 3 %]", 1, "DejaVu Serif", 17)
    assert (again.fontColor(), again.hAlign(), again.vAlign(), again.marginX(), again.marginY()) == (
        QColor(10, 20, 30), Qt.AlignRight, Qt.AlignBottom, 3.5, 1.25)
    assert again.displayText() == "Title 6"


def test_binding_of_the_label(composition):
    added = []
    composition.composerLabelAdded.connect(added.append)
    label = add_label(composition, "x")
    assert added == [label]
    label.setMargin(4)
    with pytest.warns(DeprecationWarning):
        assert label.margin() == label.marginX() == label.marginY() == 4
    with pytest.raises(TypeError):
        label.setFont(None)
    with pytest.raises(TypeError):
        OrvComposerLabel(composition=composition)
    document = QDomDocument()
    with pytest.raises(TypeError):
        label.readXML(None, document)
    label.setFontColor(Qt.red)
    assert label.fontColor() == QColor(255, 0, 0)
    assert OrvComposerLabel.type(label) == OrvComposerItem.ComposerLabel
    assert label.displayName() == "x"


def test_a_python_label_is_drawn_through_its_override(composition):
    class Stamped(OrvComposerLabel):
        def paint(self, painter, option, widget):
            painter.fillRect(QRectF(0, 0, 10, 10), QColor(0, 200, 0))
            super().paint(painter, option, widget)

    label = Stamped(composition)
    composition.addComposerLabel(label)
    label.setSceneRect(QRectF(0, 0, 40, 40))
    label.setBackgroundEnabled(False)
    image = composition.printPageAsRaster(0, QSize(210, 297))
    assert QColor(image.pixel(5, 5)).getRgb()[:3] == (0, 200, 0)
