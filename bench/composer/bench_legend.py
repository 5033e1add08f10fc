"""A legend of 200 categories drawn by the layout legend item against the
legend renderer drawing the same legend alone (same layer tree, same
settings: four columns with the layer split over them; each into a new
image of the legend's size at 300 DPI), in interleaved pairs, and whether
the two drew the same pixels; target ratio at most 1.2:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/composer/bench_legend.py [categories] [pairs]
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from benchtools import compare  # noqa: E402

DPI = 300
DRAWS = 5


def categorized_layer(count):
    """A memory point layer with count categories of a field, each its own colour and marker."""
    from PyQt5.QtGui import QColor
    from orvo._core import (OrvCategorizedSymbolRendererV2, OrvMarkerSymbolV2, OrvRendererCategoryV2, OrvVectorLayer)
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=kind:string", "Land cover", "memory")
    shapes = ["square", "circle", "triangle", "diamond", "star"]
    categories = []
    for i in range(count):
        colour = QColor.fromHsv(i * 360 // count, 200, 220)
        symbol = OrvMarkerSymbolV2.createSimple({"name": shapes[i % len(shapes)], "size": "3",
                                                 "color": "%d,%d,%d" % (colour.red(), colour.green(), colour.blue()),
                                                 "outline_color": "40,40,40", "outline_width": "0.2"})
        categories.append(OrvRendererCategoryV2("kind %03d" % i, symbol, "Land cover class %03d" % i))
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("kind", categories))
    return layer


def image_for(size_mm):
    from PyQt5.QtGui import QImage
    px = DPI / 25.4
    image = QImage(int(size_mm.width() * px) + 1, int(size_mm.height() * px) + 1, QImage.Format_ARGB32_Premultiplied)
    image.fill(0xffffffff)
    return image


def painter_on(image):
    from PyQt5.QtGui import QPainter
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.scale(DPI / 25.4, DPI / 25.4)
    return painter


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("categories", nargs="?", type=int, default=200)
    parser.add_argument("pairs", nargs="?", type=int, default=15)
    args = parser.parse_args()

    from PyQt5.QtWidgets import QApplication
    app = QApplication([])  # noqa: F841
    from orvo._core import (OrvComposerLegend, OrvComposition, OrvLayerTreeModel, OrvLegendRenderer, OrvLegendSettings,
                            OrvMapLayerRegistry, OrvMapSettings, OrvProject)
    root = OrvProject.instance().layerTreeRoot()
    layer = categorized_layer(args.categories)
    OrvMapLayerRegistry.instance().addMapLayers([layer], True)
    assert root.findLayers(), "the project's layer tree did not take the layer"

    composition = OrvComposition(OrvMapSettings())
    composition.setPaperSize(1000, 2000)
    composition.setPrintResolution(DPI)
    legend = OrvComposerLegend(composition)
    composition.addComposerLegend(legend)
    legend.setTitle("Land cover")
    legend.setColumnCount(4)
    legend.setSplitLayer(True)
    size = legend.rect().size()

    model = OrvLayerTreeModel(root)
    settings = OrvLegendSettings()
    settings.setTitle(legend.title())
    settings.setColumnCount(legend.columnCount())
    settings.setSplitLayer(True)
    settings.setDpi(DPI)
    settings.setUseAdvancedEffects(composition.useAdvancedEffects())

    def ours():
        for _ in range(DRAWS):
            image = image_for(size)
            painter = painter_on(image)
            legend.paint(painter, None, None)
            painter.end()
        return image

    def peer():
        for _ in range(DRAWS):
            image = image_for(size)
            painter = painter_on(image)
            renderer = OrvLegendRenderer(model, settings)
            renderer.setLegendSize(renderer.minimumSize())
            renderer.drawLegend(painter)
            painter.end()
        return image

    result = compare(ours, peer, pairs=args.pairs)
    a, b = result.ours_result, result.peer_result
    same = a.size() == b.size() and a == b
    print("Legend of %d categories, %.0f x %.0f mm at %d DPI, %d draws a side per pair" % (
        args.categories, size.width(), size.height(), DPI, DRAWS))
    print("  layout legend item against the legend renderer alone: %s" % result)
    print("  the two images are %s" % ("the same" if same else "different"))


if __name__ == "__main__":
    main()
