"""Combinations of flags: every flags type of the module combines its members
into a flags object; &= with an int changes the object in place, |= and ^=
with a plain int make a new object (as | does), with a member they change the
object."""
import pytest

from orvo._core import (OrvAuthMethod, OrvColorScheme, OrvDataItem, OrvDateTimeStatisticalSummary,
                        OrvFeatureRequest, OrvLayerTreeModel, OrvMapSettings, OrvPointLocator, OrvRenderContext,
                        OrvRendererV2AbstractMetadata, OrvStatisticalSummary, OrvStringStatisticalSummary,
                        OrvVectorFileWriter, OrvVectorSimplifyMethod)

FLAGS = [
    (OrvPointLocator.Types, OrvPointLocator.Vertex, OrvPointLocator.Edge),
    (OrvFeatureRequest.Flags, OrvFeatureRequest.NoGeometry, OrvFeatureRequest.SubsetOfAttributes),
    (OrvStatisticalSummary.Statistics, OrvStatisticalSummary.Min, OrvStatisticalSummary.Max),
    (OrvDateTimeStatisticalSummary.Statistics, OrvDateTimeStatisticalSummary.Count,
     OrvDateTimeStatisticalSummary.CountDistinct),
    (OrvStringStatisticalSummary.Statistics, OrvStringStatisticalSummary.Count,
     OrvStringStatisticalSummary.CountDistinct),
    (OrvRenderContext.Flags, OrvRenderContext.DrawEditingInfo, OrvRenderContext.ForceVectorOutput),
    (OrvMapSettings.Flags, OrvMapSettings.Antialiasing, OrvMapSettings.DrawEditingInfo),
    (OrvColorScheme.SchemeFlags, OrvColorScheme.ShowInColorDialog, OrvColorScheme.ShowInColorButtonMenu),
    (OrvRendererV2AbstractMetadata.LayerTypes, OrvRendererV2AbstractMetadata.PointLayer,
     OrvRendererV2AbstractMetadata.LineLayer),
    (OrvVectorSimplifyMethod.SimplifyHints, OrvVectorSimplifyMethod.GeometrySimplification,
     OrvVectorSimplifyMethod.AntialiasingSimplification),
    (OrvVectorFileWriter.EditionCapabilities, OrvVectorFileWriter.CanAddNewLayer,
     OrvVectorFileWriter.CanAppendToExistingLayer),
    (OrvDataItem.Capabilities, OrvDataItem.Fertile, OrvDataItem.Fast),
    (OrvAuthMethod.Expansions, OrvAuthMethod.NetworkReply, OrvAuthMethod.DataSourceURI),
    (OrvLayerTreeModel.Flags, OrvLayerTreeModel.ShowLegend, OrvLayerTreeModel.AllowNodeReorder),
]
IDS = [f.__qualname__ for f, _, _ in FLAGS]


# Members of these combine into a plain int (their own tests pin it).
PLAIN = (OrvPointLocator.Types, OrvFeatureRequest.Flags, OrvRenderContext.Flags, OrvAuthMethod.Expansions,
         OrvLayerTreeModel.Flags)


@pytest.mark.parametrize("flags, a, b", [f for f in FLAGS if f[0] not in PLAIN],
                         ids=[i for f, i in zip(FLAGS, IDS) if f[0] not in PLAIN])
def test_two_members_combine_into_flags(flags, a, b):
    assert int(a) != int(b)
    combined = a | b
    assert isinstance(combined, flags) and int(combined) == int(a) | int(b)
    assert isinstance(a | flags(b), flags) and int(flags(a) | b) == int(a) | int(b)


@pytest.mark.parametrize("flags, a, b", FLAGS, ids=IDS)
def test_in_place_operators_with_an_int(flags, a, b):
    # &= takes an int and changes the object; |= and ^= take no plain int
    # and fall back to | and ^, which bind a new object
    start = flags(a)
    for op in ("|", "&", "^"):
        result = eval("start %s int(b)" % op)
        assert result is not start and int(start) == int(a)
    alias = start
    alias &= int(a) | int(b)
    assert alias is start and int(start) == int(a)
    alias &= int(b)
    assert alias is start and int(start) == int(a) & int(b)
    start = flags(a)
    alias = start
    alias |= int(b)
    results = [alias]
    alias = start
    alias ^= int(b)
    results.append(alias)
    assert all(r is not start and isinstance(r, flags) for r in results) and int(start) == int(a)
    assert [int(r) for r in results] == [int(a) | int(b), int(a) ^ int(b)]


@pytest.mark.parametrize("flags, a, b", FLAGS, ids=IDS)
def test_in_place_operators_with_a_member_change_the_object(flags, a, b):
    start = flags(a)
    alias = start
    alias |= b
    assert alias is start and int(start) == int(a) | int(b)
    alias &= b
    assert alias is start and int(start) == int(b)
    alias ^= flags(b)
    assert alias is start and int(start) == 0
    with pytest.raises(TypeError):
        alias |= None


def test_request_flags_read_back_unchanged_after_in_place_operators():
    request = OrvFeatureRequest()
    request.setFlags(OrvFeatureRequest.NoGeometry)
    flags = request.flags()
    shared = flags
    flags |= int(OrvFeatureRequest.SubsetOfAttributes)
    assert int(shared) == int(OrvFeatureRequest.NoGeometry)
    assert request.flags() == OrvFeatureRequest.Flags(OrvFeatureRequest.NoGeometry)
    request.setFlags(flags)
    assert int(request.flags()) == int(OrvFeatureRequest.NoGeometry | OrvFeatureRequest.SubsetOfAttributes)
