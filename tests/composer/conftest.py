import pytest
from PyQt5.QtWidgets import QApplication

# A composition is a graphics scene: it needs the widgets application, made
# once for the process (other test folders may make other kinds later).
if not isinstance(QApplication.instance(), QApplication):
    _app = QApplication([])


@pytest.fixture
def qapp():
    app = QApplication.instance()
    assert isinstance(app, QApplication)
    return app


@pytest.fixture
def composition(qapp):
    from orvo._core import OrvComposition, OrvMapSettings
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    return c


TOWNS = [("Braga", 193), ("Faro", 64), ("Porto", 232), ("Evora", None), ("Lisbon", 545)]


@pytest.fixture
def towns():
    """A memory layer of five towns (unit squares side by side), in the layer registry."""
    from orvo._core import OrvFeature, OrvGeometry, OrvMapLayerRegistry, OrvVectorLayer
    layer = OrvVectorLayer("Polygon?crs=EPSG:4326&field=name:string&field=pop:integer", "towns", "memory")
    features = []
    for i, (name, pop) in enumerate(TOWNS):
        f = OrvFeature(layer.fields())
        f.setAttributes([name, pop])
        f.setGeometry(OrvGeometry.fromWkt("POLYGON((%d 0, %d 0, %d 1, %d 1, %d 0))" % (i, i + 1, i + 1, i, i)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    OrvMapLayerRegistry.instance().addMapLayer(layer)
    layer_id = layer.id()
    yield layer
    if OrvMapLayerRegistry.instance().mapLayer(layer_id):
        OrvMapLayerRegistry.instance().removeMapLayer(layer_id)
