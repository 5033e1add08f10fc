"""Memory layers drawn into DXF drawings at 1:1000 (a millimetre is one
drawing unit), for the DXF export tests."""
from PyQt5.QtCore import QFile

from orvo._core import OrvDxfExport, OrvFeature, OrvGeometry, OrvSingleSymbolRendererV2, OrvVectorLayer


def layer_of(geometry_type, wkts, name="things"):
    """A memory layer of the geometries, each with the attribute kind = "x"."""
    layer = OrvVectorLayer("%s?crs=EPSG:3857&field=kind:string" % geometry_type, name, "memory")
    features = []
    for wkt in wkts:
        f = OrvFeature(layer.fields())
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        f.setAttributes(["x"])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.updateExtents()
    return layer


def export(tmp_path, layer, symbol, mode=OrvDxfExport.SymbolLayerSymbology):
    """The layer drawn with the symbol into tmp_path/out.dxf."""
    layer.setRendererV2(OrvSingleSymbolRendererV2(symbol))
    e = OrvDxfExport()
    e.addLayers([OrvDxfExport.DxfLayer(layer)])
    e.setSymbologyExport(mode)
    e.setSymbologyScaleDenominator(1000)
    path = tmp_path / "out.dxf"
    assert e.writeToFile(QFile(str(path)), "UTF-8") == 0
    return path
