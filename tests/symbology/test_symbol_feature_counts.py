"""Per-symbol feature counts of a layer, against counts taken by hand over
the same rows."""
import warnings

from orvo._core import OrvCategorizedSymbolRendererV2, OrvRendererCategoryV2

from renderer_helpers import marker, point_layer

ROWS = [(1, 1, "a", 1.0), (2, 2, "a", 2.0), (3, 3, "b", 3.0), (4, 4, None, 4.0), (5, 5, "z", 5.0)]


def symbols_of(layer):
    """The renderer's own symbols (the ones it counts with)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return layer.rendererV2().symbols()


def test_counts_per_category_follow_edits_and_renderer_changes():
    layer = point_layer(ROWS)
    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", [
        OrvRendererCategoryV2("a", marker("#ff0000"), "A"),
        OrvRendererCategoryV2("b", marker("#00ff00"), "B"),
        OrvRendererCategoryV2("", marker("#0000ff"), "other")]))
    a, b, other = symbols_of(layer)
    assert layer.featureCount(a) == -1  # not counted yet
    assert layer.countSymbolFeatures()
    hand = {"a": sum(r[2] == "a" for r in ROWS), "b": sum(r[2] == "b" for r in ROWS),
            "other": sum(r[2] not in ("a", "b") for r in ROWS)}
    assert [layer.featureCount(s) for s in (a, b, other)] == [hand["a"], hand["b"], hand["other"]]
    assert layer.featureCount(None) == 0
    assert layer.featureCount() == len(ROWS)
    layer.invalidateSymbolCountedFlag()
    assert layer.featureCount(a) == -1 and layer.countSymbolFeatures()

    # An edit makes the counts stale; counting again sees it.
    assert layer.startEditing()
    fid = next(f.id() for f in layer.getFeatures() if f["cls"] == "b")
    assert layer.changeAttributeValue(fid, 0, "a")
    assert layer.featureCount(a) == -1
    assert layer.countSymbolFeatures(showProgress=False)
    assert [layer.featureCount(s) for s in (a, b, other)] == [hand["a"] + 1, 0, hand["other"]]

    layer.setRendererV2(OrvCategorizedSymbolRendererV2("cls", [OrvRendererCategoryV2("a", marker("#ff0000"), "A")]))
    assert layer.featureCount(symbols_of(layer)[0]) == -1


def test_counting_needs_a_renderer():
    layer = point_layer(ROWS)
    layer.setRendererV2(None)
    assert not layer.countSymbolFeatures()
