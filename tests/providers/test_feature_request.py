import pytest

from orvo._core import OrvFeature, OrvField, OrvFields, OrvFeatureRequest, OrvRectangle, OrvSimplifyMethod

R = OrvFeatureRequest


def test_constructors():
    assert R().filterType() == R.FilterNone
    r = R(42)
    assert (r.filterType(), r.filterFid()) == (R.FilterFid, 42)
    r = R(OrvRectangle(0, 0, 1, 1))
    assert r.filterType() == R.FilterRect
    assert r.filterRect() == OrvRectangle(0, 0, 1, 1)
    copy = R(r.setLimit(3))
    assert (copy.filterType(), copy.limit()) == (R.FilterRect, 3)
    with pytest.raises(TypeError):
        R(None)


def test_setters_chain_on_the_same_object():
    r = R()
    method = OrvSimplifyMethod()
    method.setMethodType(OrvSimplifyMethod.OptimizeForRendering)
    result = (r.setFilterRect(OrvRectangle(0, 0, 5, 5)).setFilterFid(3).setFilterFids([1, 2])
              .setFlags(R.NoGeometry).setLimit(10).setSimplifyMethod(method)
              .setSubsetOfAttributes([0, 2]).disableFilter())
    assert result is r
    assert r.simplifyMethod().methodType() == OrvSimplifyMethod.OptimizeForRendering
    assert r.subsetOfAttributes() == [0, 2]
    assert int(r.flags()) == R.NoGeometry | R.SubsetOfAttributes


def test_disable_filter_keeps_a_stored_rectangle():
    r = R(OrvRectangle(0, 0, 1, 1)).disableFilter()
    assert r.filterType() == R.FilterRect
    r = R(7).disableFilter()
    assert r.filterType() == R.FilterNone
    assert r.filterFid() == 7


def test_values_are_copies():
    r = R().setFilterFids({3, 1, 2})
    ids = r.filterFids()
    assert sorted(ids) == [1, 2, 3]
    ids.append(9)
    assert sorted(r.filterFids()) == [1, 2, 3]
    assert r.filterType() == R.FilterFids
    assert type(R(2 ** 40).filterFid()) is int
    rect = r.setFilterRect(OrvRectangle(0, 0, 1, 1)).filterRect()
    rect.setXMaximum(50)
    assert r.filterRect().xMaximum() == 1


@pytest.mark.parametrize("fids", [[1, 2], (1, 2), {1, 2}, iter([1, 2])])
def test_filter_fids_take_any_iterable_of_ints(fids):
    assert sorted(R().setFilterFids(fids).filterFids()) == [1, 2]


@pytest.mark.parametrize("fids", [[1, "2"], "12", None, [1.5]])
def test_filter_fids_refuse_other_values(fids):
    with pytest.raises(TypeError):
        R().setFilterFids(fids)


def test_subset_by_names():
    fields = OrvFields()
    for name in ("a", "b", "c"):
        fields.append(OrvField(name))
    r = R().setSubsetOfAttributes(["c", "A", "missing"], fields)
    assert r.subsetOfAttributes() == [2, 0]
    assert r.flags() & R.SubsetOfAttributes
    r.setSubsetOfAttributes([R.AllAttributes], fields)
    assert not (r.flags() & R.SubsetOfAttributes)


def test_accept_feature():
    assert R(5).acceptFeature(OrvFeature(5))
    assert not R(5).acceptFeature(OrvFeature(6))
    assert R().setFilterFids([1, 2]).acceptFeature(OrvFeature(2))
    assert not R().setFilterFids([1, 2]).acceptFeature(OrvFeature(3))
    assert R().acceptFeature(OrvFeature(3))


def test_flags_conversions_and_operators():
    both = R.NoGeometry | R.SubsetOfAttributes
    assert type(both) is int and both == 3
    with pytest.raises(TypeError):
        R().setFlags(both)
    assert int(R().setFlags(R.Flags(3)).flags()) == 3
    assert int(R().setFlags(R.ExactIntersect).flags()) == 4
    assert not R.Flags()
    assert int(~R.Flags()) == -1
    assert int(R.Flags(1) | R.SubsetOfAttributes) == 3
    assert int(R.Flags(3) & 1) == 1
    assert int(R.Flags(3) ^ R.NoGeometry) == 2
    assert R.Flags(1) == R.NoGeometry
    assert R.Flags(R.NoGeometry) == R.Flags(1)
    with pytest.raises(TypeError):
        1 | R.Flags(1)
    f = R.Flags(1)
    g = f
    f |= R.SubsetOfAttributes
    assert f is g and int(f) == 3


def test_all_attributes_constant():
    assert isinstance(R.AllAttributes, str) and R.AllAttributes
    assert R.AllAttributes == R.AllAttributes


def test_simplify_method():
    m = OrvSimplifyMethod()
    assert m.methodType() == OrvSimplifyMethod.NoSimplification
    m.setThreshold(0.1)
    assert m.threshold() == 0.10000000149011612
    m.setTolerance(0.1)
    assert m.tolerance() == 0.1
    m.setForceLocalOptimization(False)
    assert not m.forceLocalOptimization()
    copy = OrvSimplifyMethod(m)
    assert (copy.tolerance(), copy.forceLocalOptimization()) == (0.1, False)
    assert int(OrvSimplifyMethod.PreserveTopology) == 2


def test_accept_feature_by_rectangle():
    from orvo._core import OrvGeometry
    line = OrvFeature(1)
    line.setGeometry(OrvGeometry.fromWkt("LINESTRING(0 0, 10 10)"))
    corner = R(OrvRectangle(8, 0, 10, 2))
    assert corner.acceptFeature(line)
    assert not R(OrvRectangle(8, 0, 10, 2)).setFlags(R.ExactIntersect).acceptFeature(line)
    assert R(OrvRectangle(4, 4, 6, 6)).setFlags(R.ExactIntersect).acceptFeature(line)
    assert not R(OrvRectangle(20, 20, 30, 30)).acceptFeature(line)
    assert not corner.acceptFeature(OrvFeature(2))


@pytest.mark.parametrize("method_type, kind", [
    (OrvSimplifyMethod.NoSimplification, None),
    (OrvSimplifyMethod.OptimizeForRendering, "MapToPixel"),
    (OrvSimplifyMethod.PreserveTopology, "TopologyPreserving"),
])
def test_create_geometry_simplifier(method_type, kind):
    from orvo._core import OrvGeometry
    m = OrvSimplifyMethod()
    m.setMethodType(method_type)
    m.setTolerance(2.0)
    s = OrvSimplifyMethod.createGeometrySimplifier(m)
    if kind is None:
        assert s is None
        return
    assert s is not None
    line = OrvGeometry.fromWkt("LINESTRING(0 0, 1 0.1, 2 0, 3 0.1, 10 0)")
    simplified = s.simplify(line)
    assert len(simplified.asPolyline()) < len(line.asPolyline())
