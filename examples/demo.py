"""Main example: what Orvo's Python layer can do today, on bundled data.

Starts the core library through the application object, reads the sample
places from data/places.gpkg through the ogr data provider (the GeoPackage
is built from data/places.csv by scripts/make_sample_data.py), orders them by population with the core's attribute
ordering (missing values first), prints the table with the module's reference
constants and a statistical summary of the populations, the convex hull of the
places with its area and centroid, Lisbon in the national grid and the
geodesic distance to Porto, filters the places with an expression and
labels them with another, writes a copy of the places with the vector file
writer and edits it (a field computed by an expression, committed through the
edit buffer), draws the edited places into a map image (out/map.png, or the
path given as the first argument) with a categorized renderer and labels
carrying the computed field over a shaded relief of the sample elevation
model (data/dem.tif: elevation tints from a colour ramp under a
half-transparent hillshade) through a parallel map render job, draws the
places layer's legend beside the map with the legend renderer, prints where
each place, label and legend entry was drawn, saves the map's layers as a
project (out/demo.orvp) and reads it back, puts the map on an A4 page with a
title and the date in a print layout exported as out/layout.pdf, and shuts
the core library down.
"""
import functools
import os
import sys

from PyQt5.QtCore import QVariant

from orvo import _core

HERE = os.path.dirname(os.path.abspath(__file__))


def open_places(path):
    """The layer "places" of the sample GeoPackage, through the ogr provider."""
    provider = _core.OrvProviderRegistry.instance().provider("ogr", path + "|layername=places")
    if not provider.isValid():
        raise SystemExit("cannot read %s: %s" % (path, provider.error().summary()))
    return provider


def load_places(provider):
    for feature in provider.getFeatures(_core.OrvFeatureRequest()):
        population = feature["population"]
        yield feature["name"], QVariant() if population is None else population


def core_order(a, b):
    if _core.orvVariantLessThan(a[1], b[1]):
        return -1
    return 1 if _core.orvVariantGreaterThan(a[1], b[1]) else 0


def print_summary(places):
    summary = _core.OrvStatisticalSummary()
    for _, population in places:
        summary.addVariant(population)
    summary.finalize()
    print("Population summary: %d places, %d without a figure, mean %.0f, median %.0f, range %.0f"
          % (summary.count(), summary.countMissing(), summary.mean(), summary.median(), summary.range()))


def print_geometry(provider):
    """The places as points: their convex hull and its centroid, on GEOS."""
    points = [f.geometry().asPoint() for f in provider.getFeatures(_core.OrvFeatureRequest()) if f.geometry()]
    places = _core.OrvGeometry.fromMultiPoint(points)
    hull = places.convexHull()
    print("Convex hull of the places: %s" % hull.exportToWkt(3))
    print("Hull area %.3f square degrees, centroid %s" % (hull.area(), hull.centroid().exportToWkt(3)))


def print_measurements(provider):
    """The places in the national grid (PROJ) and the geodesic distance
    between the two largest cities on the WGS 84 ellipsoid."""
    rows = {f["name"]: f.geometry().asPoint() for f in provider.getFeatures(_core.OrvFeatureRequest())}
    wgs84 = provider.crs()
    grid = _core.OrvCoordinateReferenceSystem("EPSG:3763")
    to_grid = _core.OrvCoordinateTransform(wgs84, grid)
    lisbon = to_grid.transform(rows["Lisbon"])
    print("Lisbon in %s (%s): %.1f, %.1f" % (grid.authid(), grid.description(), lisbon.x(), lisbon.y()))
    measure = _core.OrvDistanceArea()
    measure.setSourceCrs(wgs84)
    measure.setEllipsoid("WGS84")
    measure.setEllipsoidalMode(True)
    metres = measure.measureLine(rows["Lisbon"], rows["Porto"])
    print("Lisbon to Porto on the ellipsoid: %s" % measure.formatDistance(metres, 1, _core.Orvo.Meters, False))


def filter_places(places, filter_text, label_text):
    fields = _core.OrvFields()
    fields.append(_core.OrvField("name", QVariant.String))
    fields.append(_core.OrvField("population", QVariant.Int))
    request = _core.OrvFeatureRequest().setFilterExpression(filter_text)
    label = _core.OrvExpression(label_text)
    context = _core.OrvExpressionContext()
    context.appendScope(_core.OrvExpressionContextUtils.globalScope())
    context.setFields(fields)
    label.prepare(context)
    print("Places where %s:" % filter_text)
    for fid, (name, population) in enumerate(places):
        feature = _core.OrvFeature(fields, fid)
        feature.setAttributes([name, None if isinstance(population, QVariant) else population])
        if request.acceptFeature(feature):
            context.setFeature(feature)
            print("  " + label.evaluate(context))


# The map: one degree is 100 pixels across and down.
MAP_EXTENT = (-10.0, 36.5, -6.0, 42.5)
MAP_SIZE = (400, 600)
# The resolution of the layout's picture (out/layout.png, shown in the README).
LAYOUT_PNG_DPI = 80

# The layout's inset: the Iberian peninsula.
INSET_EXTENT = (-12.0, 35.0, -4.0, 44.5)
PLACE_COLOURS = {"Lisbon": "#e41a1c", "Porto": "#377eb8", "Coimbra": "#4daf4a",
                 "Faro": "#984ea3", "Braga": "#ff7f00", "Evora": "#a65628"}


# Elevation tints of the relief (metres), interpolated between the steps.
RELIEF_TINTS = [(0, "#4d9221"), (300, "#b8e186"), (700, "#fee08b"), (1200, "#d8a36b"), (2000, "#f7f7f7")]


def relief_layers(dem_path):
    """The sample elevation model twice: coloured by height through a colour
    ramp, and a hillshade (light from the north-west) drawn half transparent
    over it. The layers' names say which is which."""
    from PyQt5.QtGui import QColor

    tints = _core.OrvRasterLayer(dem_path, "elevation")
    shade = _core.OrvRasterLayer(dem_path, "hillshade")
    if not tints.isValid() or not shade.isValid():
        raise SystemExit("cannot read %s as a raster layer" % dem_path)
    ramp = _core.OrvColorRampShader()
    ramp.setColorRampType(_core.OrvColorRampShader.INTERPOLATED)
    ramp.setColorRampItemList([_core.OrvColorRampShader.ColorRampItem(v, QColor(c), "%d m" % v) for v, c in RELIEF_TINTS])
    shader = _core.OrvRasterShader(RELIEF_TINTS[0][0], RELIEF_TINTS[-1][0])
    shader.setRasterShaderFunction(ramp)
    tints.setRenderer(_core.OrvSingleBandPseudoColorRenderer(None, 1, shader))
    hillshade = _core.OrvHillshadeRenderer(None, 1, 315.0, 45.0)
    # Degrees across, metres up: about 90 km a degree at these latitudes,
    # and the relief exaggerated six times.
    hillshade.setZFactor(6.0 / 90000.0)
    hillshade.setOpacity(0.45)
    shade.setRenderer(hillshade)
    return tints, shade


def edit_places(path, out_dir):
    """A copy of the places, written to a new GeoPackage by the vector file
    writer, gains a field "pop_k" (the population in thousands, computed by an
    expression for each feature) through the layer's edit buffer, committed to
    the file. Returns the path of the copy."""
    source = _core.OrvVectorLayer(path + "|layername=places", "places", "ogr")
    # The writer names the layer after the file.
    copy_path = os.path.join(out_dir, "places.gpkg")
    if os.path.exists(copy_path):
        os.remove(copy_path)
    error, message, _ = _core.OrvVectorFileWriter.writeAsVectorFormat(
        source, copy_path, "UTF-8", source.crs(), "GPKG")
    if error != _core.OrvVectorFileWriter.NoError:
        raise SystemExit("cannot write %s: %s" % (copy_path, message))

    layer = _core.OrvVectorLayer(copy_path + "|layername=places", "places", "ogr")
    if not layer.isValid():
        raise SystemExit("cannot read back %s" % copy_path)
    expression = _core.OrvExpression("round(population / 1000.0, 1)")
    context = _core.OrvExpressionContext()
    context.appendScope(_core.OrvExpressionContextUtils.globalScope())
    context.setFields(layer.fields())
    expression.prepare(context)
    layer.startEditing()
    layer.addAttribute(_core.OrvField("pop_k", QVariant.Double, "double"))
    index = layer.fields().fieldNameIndex("pop_k")
    for feature in layer.getFeatures(_core.OrvFeatureRequest()):
        context.setFeature(feature)
        layer.changeAttributeValue(feature.id(), index, expression.evaluate(context))
    if not layer.commitChanges():
        raise SystemExit("cannot commit the edits: %s" % "; ".join(layer.commitErrors()))

    print("Edited copy: %s, field pop_k = %s committed:" % (copy_path, expression.expression()))
    reread = _core.OrvVectorLayer(copy_path + "|layername=places", "places", "ogr")
    for feature in reread.getFeatures(_core.OrvFeatureRequest()):
        value = feature["pop_k"]
        print("  %-8s pop_k %s" % (feature["name"], "-" if value is None else "%.1f" % value))
    return copy_path


def label_settings():
    """Each place labelled with its name and the computed field, in dark
    grey with a white buffer, around the point."""
    from PyQt5.QtGui import QColor, QFont

    settings = _core.OrvPalLayerSettings()
    settings.enabled = True
    settings.isExpression = True
    settings.fieldName = "name || coalesce(' ' || format_number(pop_k, 0) || 'k', '')"
    settings.placement = _core.OrvPalLayerSettings.AroundPoint
    settings.dist = 1.5
    font = QFont("DejaVu Sans")
    font.setPointSizeF(8)
    settings.textFont = font
    settings.textColor = QColor(LABEL_COLOUR)
    settings.bufferDraw = True
    settings.bufferSize = 0.8
    settings.bufferColor = QColor(255, 255, 255)
    return settings


LABEL_COLOUR = "#202020"


def draw_map(path, dem_path, out_path):
    """The places as markers, one colour per place (a categorized renderer
    on the name), labelled, over the shaded relief, drawn by a parallel
    render job into a PNG image. Returns the map's layers."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor

    layer = _core.OrvVectorLayer(path + "|layername=places", "places", "ogr")
    if not layer.isValid():
        raise SystemExit("cannot read %s as a layer" % path)
    label_settings().writeToLayer(layer)
    categories = []
    for name, colour in sorted(PLACE_COLOURS.items()):
        rgb = "%d,%d,%d" % QColor(colour).getRgb()[:3]
        symbol = _core.OrvMarkerSymbolV2.createSimple({"name": "circle", "color": rgb, "size": "4",
                                                       "outline_color": "0,0,0", "outline_width": "0.2"})
        categories.append(_core.OrvRendererCategoryV2(name, symbol, name))
    layer.setRendererV2(_core.OrvCategorizedSymbolRendererV2("name", categories))
    tints, shade = relief_layers(dem_path)
    _core.OrvMapLayerRegistry.instance().addMapLayers([layer, tints, shade])

    settings = _core.OrvMapSettings()
    settings.setOutputSize(QSize(*MAP_SIZE))
    settings.setDestinationCrs(layer.crs())
    settings.setExtent(_core.OrvRectangle(*MAP_EXTENT))
    settings.setBackgroundColor(QColor(255, 255, 255))
    # The first layer is drawn on top.
    settings.setLayers([layer.id(), shade.id(), tints.id()])
    job = _core.OrvMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    for error in job.errors():
        print("Map error in %s: %s" % (error.layerID, error.message))
    map_image = job.renderedImage()
    image, legend_entries = add_legend(map_image, layer)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    if not image.save(out_path, "PNG"):
        raise SystemExit("cannot write %s" % out_path)
    print("Map: %s (%dx%d pixels, %s, extent %s), places categorized by name over a shaded relief:"
          % (out_path, image.width(), image.height(), layer.crs().authid(),
             settings.visibleExtent().toString(2)))
    m2p = settings.mapToPixel()
    for feature in layer.getFeatures(_core.OrvFeatureRequest()):
        at = m2p.transform(feature.geometry().asPoint())
        x, y = int(round(at.x())), int(round(at.y()))
        drawn = QColor(image.pixel(x, y)).name()
        print("  %-8s at pixel (%d, %d) in %s" % (feature["name"], x, y, drawn))
    print("Labels placed:")
    labels = job.takeLabelingResults().labelsWithinRect(settings.visibleExtent())
    for label in sorted(labels, key=lambda position: position.labelText):
        top_left = m2p.transform(label.labelRect.xMinimum(), label.labelRect.yMaximum())
        bottom_right = m2p.transform(label.labelRect.xMaximum(), label.labelRect.yMinimum())
        print("  %-14s in pixels (%d, %d)-(%d, %d)" % (label.labelText, top_left.x(), top_left.y(),
                                                        bottom_right.x(), bottom_right.y()))
    print("Legend beside the map, top to bottom:")
    for label, (x, y), colour in legend_entries:
        print("  %-8s symbol at pixel (%d, %d) in %s" % (label, x, y, colour))
    return [layer, tints, shade]


def make_layout(project_path, pdf_path, png_path=None):
    """An A4 page with a title, a line with the date and the page number
    (expressions the label evaluates), a map item showing the layers of the
    saved project (read back from its file) with a graticule, an inset, a
    north arrow turning with the map, a legend, a scale bar and a table of the
    places, exported as a PDF in which the map stays vector (and, when
    png_path is given, as a picture of the page); prints its pages and size,
    the map's scale and what the items show."""
    from PyQt5.QtCore import QRectF, Qt
    from PyQt5.QtGui import QColor

    project = _core.OrvProject.instance()
    if not project.read(qfileinfo(project_path)):
        raise SystemExit("cannot read the project back: %s" % project.error())
    layers = {layer.name(): layer for layer in _core.OrvMapLayerRegistry.instance().mapLayers().values()}
    settings = _core.OrvMapSettings()
    settings.setDestinationCrs(layers["places"].crs())
    # The first layer is drawn on top.
    settings.setLayers([layers[name].id() for name in ("places", "hillshade", "elevation")])

    composition = _core.OrvComposition(settings)
    composition.setPaperSize(210, 297)
    title = add_label(composition, "Places of Portugal", 24, QRectF(20, 10, 170, 16))
    subtitle = add_label(composition, "Printed [% format_date(now(), 'd MMMM yyyy') %], page [% @layout_page %] of [% @layout_numpages %]", 10,
                         QRectF(20, 26, 170, 8))
    map_item = _core.OrvComposerMap(composition, 30, 40, 150, 190)
    composition.addComposerMap(map_item)
    map_item.zoomToExtent(_core.OrvRectangle(*MAP_EXTENT))
    map_item.setFrameEnabled(True)
    map_item.setFrameOutlineWidth(0.5)
    # A graticule every degree, in degrees and minutes on a zebra frame.
    graticule = _core.OrvComposerMapGrid("graticule", map_item)
    graticule.setIntervalX(1)
    graticule.setIntervalY(1)
    graticule.setGridLineColor(QColor(60, 60, 60, 160))
    graticule.setGridLineWidth(0.15)
    graticule.setFrameStyle(_core.OrvComposerMapGrid.Zebra)
    graticule.setFrameWidth(1.5)
    graticule.setAnnotationEnabled(True)
    graticule.setAnnotationFormat(_core.OrvComposerMapGrid.DegreeMinute)
    graticule.setAnnotationPrecision(0)
    graticule.setAnnotationDirection(_core.OrvComposerMapGrid.BoundaryDirection)
    map_item.grids().addGrid(graticule)
    # An inset of the whole peninsula showing where the map lies.
    inset = _core.OrvComposerMap(composition, 135, 180, 42, 47)
    composition.addComposerMap(inset)
    inset.zoomToExtent(_core.OrvRectangle(*INSET_EXTENT))
    inset.setFrameEnabled(True)
    overview = _core.OrvComposerMapOverview("map extent", inset)
    overview.setFrameMap(map_item.id())
    inset.overviews().addOverview(overview)
    north = add_north_arrow(composition, QRectF(163, 44, 13, 20))
    # A legend of the places and the relief (a tree of its own, without the
    # hillshade of the project's tree) over the ocean in the map's top left
    # corner; the scale bar below the map, in kilometres on the ground.
    legend = _core.OrvComposerLegend(composition)
    composition.addComposerLegend(legend)
    legend.setAutoUpdateModel(False)
    root = legend.modelV2().rootGroup()
    root.removeAllChildren()
    for name in ("places", "elevation"):
        root.addLayer(layers[name])
    legend.setTitle("Legend")
    legend.setFrameEnabled(True)
    legend.setItemPosition(33, 43)
    scale_bar = _core.OrvComposerScaleBar(composition)
    composition.addComposerScaleBar(scale_bar)
    scale_bar.setComposerMap(map_item)
    scale_bar.applyDefaultSize(_core.OrvComposerScaleBar.Meters)
    # Shorter segments leave room for the table of places beside the bar.
    scale_bar.setNumUnitsPerSegment(scale_bar.numUnitsPerSegment() / 2)
    scale_bar.setItemPosition(30, 239)
    table = add_places_table(composition, layers["places"], QRectF(112, 238, 68, 52))
    if not composition.exportAsPDF(pdf_path):
        raise SystemExit("cannot write %s" % pdf_path)
    if png_path:
        page = composition.printPageAsRaster(0, dpi=LAYOUT_PNG_DPI)
        # In true colour: a fixed palette would draw the relief and the
        # legend in colours that are in none of their ramps.
        if page.isNull() or not page.convertToFormat(page.Format_RGB32).save(png_path):
            raise SystemExit("cannot write %s" % png_path)
    print("Layout: %s, %d page(s) of %.0f x %.0f mm with %d items" % (
        os.path.basename(pdf_path), composition.numPages(), composition.paperWidth(),
        composition.paperHeight(), len(composition.itemsModel().zOrderList())))
    print("  map item: 1:%d, extent %s, graticule every %g degree" % (
        round(map_item.scale(), -3), map_item.extent().toString(2), graticule.intervalX()))
    print("  inset: 1:%d with the map's extent as an overview" % round(inset.scale(), -3))
    print("  north arrow: %s, turned %.1f degrees" % (
        os.path.basename(north.picturePath()) if north.mode() == _core.OrvComposerPicture.SVG else "missing",
        north.pictureRotation()))
    print("  title: %s; below it: %s" % (title.displayText(), subtitle.displayText()))
    print("  table of places: %s, %d rows" % (", ".join(c.heading() for c in table.columns()), len(table.contents())))
    print("  legend: %.0f x %.0f mm; scale bar: %d segments of %g %s, %.3f mm each, map %.3f mm wide" % (
        legend.rect().width(), legend.rect().height(), scale_bar.numSegments(), scale_bar.numUnitsPerSegment(),
        scale_bar.unitLabeling(), scale_bar.segmentMillimeters(), map_item.rect().width()))
    project.clear()


def add_label(composition, text, point_size, rect):
    """A centred label; its [% %] parts are expressions evaluated when it is drawn."""
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QColor, QFont
    label = _core.OrvComposerLabel(composition)
    composition.addComposerLabel(label)
    label.setText(text)
    font = QFont("DejaVu Sans")
    font.setPointSizeF(point_size)
    label.setFont(font)
    label.setFontColor(QColor(30, 30, 30))
    label.setHAlign(Qt.AlignHCenter)
    label.setVAlign(Qt.AlignVCenter)
    label.setSceneRect(rect)
    return label


def add_places_table(composition, layer, rect):
    """An attribute table of the places in one frame at rect: name,
    population and position, the largest first."""
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QFont
    table = _core.OrvComposerAttributeTableV2(composition, False)
    frame = _core.OrvComposerFrame(composition, table, rect.x(), rect.y(), rect.width(), rect.height())
    composition.addComposerTableFrame(table, frame)
    table.setVectorLayer(layer)
    columns = []
    for heading, expression in (("Place", "name"), ("Population", "population"),
                                ("Latitude", "format_number($y, 2)"), ("Longitude", "format_number($x, 2)")):
        column = _core.OrvComposerTableColumn(heading)
        column.setAttribute(expression)
        columns.append(column)
    columns[1].setSortByRank(1)
    columns[1].setSortOrder(Qt.DescendingOrder)
    table.setColumns(columns)
    table.setCellMargin(1)
    for setter, size, bold in ((table.setHeaderFont, 8, True), (table.setContentFont, 8, False)):
        font = QFont("DejaVu Sans")
        font.setPointSizeF(size)
        font.setBold(bold)
        setter(font)
    return table


def add_north_arrow(composition, rect):
    """An SVG north arrow at rect that turns with the layout's first map."""
    arrow = _core.OrvComposerPicture(composition)
    composition.addComposerPicture(arrow)
    arrow.setSceneRect(rect)
    arrow.setPictureAnchor(_core.OrvComposerItem.Middle)
    paths = [os.path.join(d, "arrows", "NorthArrow.svg") for d in _core.OrvApplication.svgPaths()]
    arrow.setPicturePath(next((p for p in paths if os.path.exists(p)), paths[0] if paths else ""))
    maps = composition.composerMapItems()
    if maps:
        arrow.setRotationMap(maps[0].id())
    return arrow


def save_project(layers, project_path):
    """The map's layers saved as a project file, the project cleared, and the
    file read back: the same layers with their renderers and labels."""
    project = _core.OrvProject.instance()
    project.setTitle("Orvo demo")
    # The map server (examples/server.py) offers the places as WFS features too.
    project.writeEntry("Server", "/WFS/Layers", [l.id() for l in layers if isinstance(l, _core.OrvVectorLayer)])
    if not project.write(qfileinfo(project_path)):
        raise SystemExit("cannot write the project: %s" % project.error())
    names = [l.name() for l in layers]
    project.clear()
    if _core.OrvMapLayerRegistry.instance().count():
        raise SystemExit("the project kept its layers after clear()")
    if not project.read(qfileinfo(project_path)):
        raise SystemExit("cannot read the project back: %s" % project.error())
    print("Project: %s saved with %s; read back:" % (project_path, ", ".join(names)))
    for layer in sorted(_core.OrvMapLayerRegistry.instance().mapLayers().values(), key=lambda l: l.name()):
        if isinstance(layer, _core.OrvVectorLayer):
            renderer = layer.rendererV2()
            what = "%d features, %s renderer with %d categories, labels %s" % (
                layer.featureCount(), renderer.type(), len(renderer.categories()),
                "on" if layer.customProperty("labeling/enabled") in (True, "true") else "off")
        else:
            what = "%dx%d cells, %s renderer" % (layer.width(), layer.height(), layer.renderer().type())
        print("  %-10s %s" % (layer.name(), what))
    project.clear()


def qfileinfo(path):
    from PyQt5.QtCore import QFileInfo
    return QFileInfo(path)


LEGEND_DPI = 96


def add_legend(map_image, layer):
    """The map with the layer's legend drawn to its right by the legend
    renderer (a layer tree, its model and legend settings), and where each
    legend entry's symbol was drawn: (label, pixel, colour) top to bottom."""
    from PyQt5.QtCore import Qt
    from PyQt5.QtGui import QColor, QImage, QPainter

    root = _core.OrvLayerTreeGroup()
    node_layer = root.addLayer(layer)
    model = _core.OrvLayerTreeModel(root)
    legend_settings = _core.OrvLegendSettings()
    legend_settings.setTitle("Places")
    legend_settings.setDpi(LEGEND_DPI)
    _core.OrvLegendRenderer.setNodeLegendStyle(node_layer, _core.OrvComposerLegendStyle.Hidden)
    renderer = _core.OrvLegendRenderer(model, legend_settings)
    size = renderer.minimumSize()  # millimetres
    px_per_mm = LEGEND_DPI / 25.4
    legend_width = int(size.width() * px_per_mm) + 2
    legend_height = int(size.height() * px_per_mm) + 2

    image = QImage(map_image.width() + legend_width, max(map_image.height(), legend_height),
                   QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    painter.drawImage(0, 0, map_image)
    painter.setRenderHint(QPainter.Antialiasing)
    painter.translate(map_image.width(), 0)
    painter.scale(px_per_mm, px_per_mm)
    renderer.drawLegend(painter)
    painter.end()

    # Where the entries went: the middle of each symbol's colour in the legend.
    entries = []
    for legend_node in model.layerLegendNodes(node_layer):
        colour = legend_node.symbol().color()
        xs, ys = [], []
        for y in range(image.height()):
            for x in range(map_image.width(), image.width()):
                if image.pixel(x, y) == colour.rgb():
                    xs.append(x)
                    ys.append(y)
        at = (sum(xs) // len(xs), sum(ys) // len(ys)) if xs else (-1, -1)
        entries.append((legend_node.data(Qt.DisplayRole), at, colour.name()))
    entries.sort(key=lambda e: e[1][1])
    return image, entries


def main():
    app = _core.OrvApplication(list(sys.argv), False)
    _core.OrvApplication.initOrvo()
    print("Default CRS:", _core.GEO_EPSG_CRS_AUTHID, "(internal id %d)" % _core.GEOCRS_ID)
    print("Project scales:", _core.PROJECT_SCALES)
    provider = open_places(os.path.join(HERE, "..", "data", "places.gpkg"))
    places = sorted(load_places(provider), key=functools.cmp_to_key(core_order))
    print("%-12s %12s" % ("place", "population"))
    for name, population in places:
        shown = "-" if isinstance(population, QVariant) else population
        print("%-12s %12s" % (name, shown))
    print_summary(places)
    print_geometry(provider)
    print_measurements(provider)
    filter_places(places, "population > 100000 AND name NOT LIKE 'L%'",
                  "upper(name) || ': ' || format_number(population / 1000.0, 1) || 'k'")
    del provider
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "out", "map.png")
    out_dir = os.path.dirname(os.path.abspath(out_path))
    os.makedirs(out_dir, exist_ok=True)
    edited = edit_places(os.path.join(HERE, "..", "data", "places.gpkg"), out_dir)
    layers = draw_map(edited, os.path.join(HERE, "..", "data", "dem.tif"), os.path.normpath(out_path))
    save_project(layers, os.path.join(out_dir, "demo.orvp"))
    make_layout(os.path.join(out_dir, "demo.orvp"), os.path.join(out_dir, "layout.pdf"),
                os.path.join(out_dir, "layout.png"))
    _core.OrvApplication.exitOrvo()
    del app


if __name__ == "__main__":
    main()
