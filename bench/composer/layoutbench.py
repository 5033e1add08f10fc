"""What the layout benchmarks share: one style written for both sides (ours
in millimetres and points, Mapnik's Cairo output in points), the pages of a
PDF as images for checking that both drew the same thing, and the folder the
synthetic data goes to."""
import argparse
import glob
import os
import subprocess
import tempfile

from benchtools import image_array, rgb

PT_PER_MM = 72 / 25.4


def arguments(doc, *counts):
    """Parses [--data DIR] and the positional counts (name, default, help) of a benchmark."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--data", help="folder for the synthetic data and the outputs (default: a new temporary folder)")
    for name, default, text in counts:
        parser.add_argument(name, nargs="?", type=int, default=default, help="%s (default %d)" % (text, default))
    args = parser.parse_args()
    if args.data:
        os.makedirs(args.data, exist_ok=True)
    else:
        args.data = tempfile.mkdtemp(prefix="orvo-layout-bench-")
    return args


def ours_fill(fill, outline, width_mm):
    from orvo._core import OrvFillSymbolV2
    return OrvFillSymbolV2.createSimple({"color": rgb(fill), "outline_color": rgb(outline), "outline_style": "solid",
                                         "outline_width": "%g" % width_mm, "outline_width_unit": "MM"})


def ours_line(color, width_mm):
    from orvo._core import OrvLineSymbolV2
    return OrvLineSymbolV2.createSimple({"line_color": rgb(color), "line_width": "%g" % width_mm, "line_width_unit": "MM",
                                         "capstyle": "round", "joinstyle": "round"})


def ours_labels(layer, field, font_pt, color, curved=False):
    """Labels of field in DejaVu Sans of font_pt points, placed over the
    polygon's centre or along the line, never hidden by features (as Mapnik's)."""
    from PyQt5.QtGui import QColor, QFont
    from orvo._core import OrvPalLayerSettings
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = field
    s.obstacle = False
    font = QFont("DejaVu Sans")
    font.setPointSizeF(font_pt)
    s.textFont = font
    s.textColor = QColor(*color)
    if curved:
        s.placement = OrvPalLayerSettings.Curved
        s.placementFlags = OrvPalLayerSettings.OnLine
    else:
        s.placement = OrvPalLayerSettings.OverPoint
    s.writeToLayer(layer)


def mapnik_polygon_rule(fill, outline, width_mm):
    return ('<PolygonSymbolizer fill="rgb(%s)"/><LineSymbolizer stroke="rgb(%s)" stroke-width="%g"/>'
            % (rgb(fill), rgb(outline), width_mm * PT_PER_MM))


def mapnik_line_rule(color, width_mm):
    return ('<LineSymbolizer stroke="rgb(%s)" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>'
            % (rgb(color), width_mm * PT_PER_MM))


def mapnik_text_rule(field, font_pt, color, curved=False):
    return ('<TextSymbolizer face-name="DejaVu Sans Book" size="%g" fill="rgb(%s)" allow-overlap="false" '
            'avoid-edges="true" placement="%s">[%s]</TextSymbolizer>'
            % (font_pt, rgb(color), "line" if curved else "point", field))


def mapnik_layer(name, path, layer, rules):
    """A Mapnik style and layer over the GeoPackage layer at path, drawn by the rules."""
    from xml.sax.saxutils import escape
    return ('<Style name="%(n)s"><Rule>%(rules)s</Rule></Style>'
            '<Layer name="%(n)s" srs="epsg:3857"><StyleName>%(n)s</StyleName>'
            '<Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%(path)s</Parameter>'
            '<Parameter name="layer">%(layer)s</Parameter></Datasource></Layer>'
            % {"n": name, "rules": rules, "path": escape(path), "layer": layer})


def pdf_page(pdf, page, dpi):
    """Page (counted from 1) of the PDF as an array of RGB pixels, rendered by poppler."""
    from PyQt5.QtGui import QImage
    out = tempfile.mkdtemp(prefix="orvo-pdf-page-")
    subprocess.run(["pdftoppm", "-png", "-r", str(dpi), "-f", str(page), "-l", str(page), pdf, os.path.join(out, "p")],
                   check=True)
    return image_array(QImage(glob.glob(os.path.join(out, "p*.png"))[0]))
