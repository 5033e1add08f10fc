"""Shared helpers of the vector layer tests: memory layers and a plain
Python oracle of what a layer should show."""
from orvo._core import OrvFeature, OrvFeatureRequest, OrvGeometry, OrvVectorLayer

URI = "Point?crs=EPSG:4326&field=name:string(20)&field=pop:integer&field=ratio:double(10,3)"


def memory_layer(uri=URI, name="pts", rows=()):
    """A memory layer holding rows of (attributes, WKT or None)."""
    layer = OrvVectorLayer(uri, name, "memory")
    assert layer.isValid()
    features = []
    for attrs, wkt in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes(list(attrs))
        if wkt:
            f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    if features:
        assert layer.dataProvider().addFeatures(features)[0]
    return layer


def shown(layer, request=None):
    """What the layer shows: {fid: (attributes, WKT or None)}."""
    return {f.id(): (f.attributes(), f.geometry().exportToWkt() if f.geometry() and not f.geometry().isEmpty() else None)
            for f in layer.getFeatures(request or OrvFeatureRequest())}


def provider_rows(layer):
    return {f.id(): (f.attributes(), f.geometry().exportToWkt() if f.geometry() and not f.geometry().isEmpty() else None)
            for f in layer.dataProvider().getFeatures(OrvFeatureRequest())}
