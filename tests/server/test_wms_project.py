"""What the map service reads of a project beyond its layers: the groups of
its layer tree, published as group layers a WMS client reads, and joined
and value-relation fields shown in GetFeatureInfo."""
import os
import shutil
import xml.etree.ElementTree as ET

import pytest

from serverpeers import REPO, write_project
from test_wms import EXTENT, image_of, lisbon_pixel, same_pixels

WMS = "{http://www.opengis.net/wms}"


def grouped(project, places, dem):
    """A layer tree with a group "all": places over dem."""
    group = project.layerTreeRoot().addGroup("all")
    group.addLayer(places)
    group.addLayer(dem)


@pytest.fixture(scope="module")
def groups(project_dir, qapp):
    write_project(os.path.join(project_dir, "groups"), build=grouped)
    return "SERVICE=WMS&MAP=groups/project.orvp&"


def children(layer, ns):
    return [l for l in layer.findall(ns + "Layer")]


@pytest.mark.parametrize("version", ["1.1.1", "1.3.0"])
def test_groups_are_layers_with_the_crs_and_extent_of_their_children(server, groups, version):
    from owslib.wms import WebMapService

    body = server.handleRequest(groups + "REQUEST=GetCapabilities&VERSION=" + version)[1]
    ns = WMS if version == "1.3.0" else ""
    group = [l for l in ET.fromstring(body).iter(ns + "Layer") if l.findtext(ns + "Name") == "all"][0]
    assert [l.findtext(ns + "Name") for l in children(group, ns)] == ["places", "dem"]
    # The group's own elements come before its child layers, as the schema wants them.
    tags = [e.tag for e in group]
    assert tags.index(ns + "BoundingBox") < tags.index(ns + "Layer")
    wms = WebMapService("http://127.0.0.1:1/", version=version, xml=body)
    layers = {name: wms.contents[name] for name in ("all", "places", "dem")}
    assert set(layers["all"].crsOptions) == set(layers["places"].crsOptions) & set(layers["dem"].crsOptions)
    boxes = [layers[name].boundingBoxWGS84 for name in ("places", "dem")]
    union = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    assert layers["all"].boundingBoxWGS84 == pytest.approx(union)
    assert [c.name for c in layers["all"].children] == ["places", "dem"]


def test_a_group_draws_its_layers(server, groups):
    query = (groups + "REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:4326&BBOX=%s,%s,%s,%s&WIDTH=200&HEIGHT=300&FORMAT=image/png&LAYERS=" % EXTENT)
    group = image_of(server.handleRequest(query + "all")[1])
    assert same_pixels(group, image_of(server.handleRequest(query + "dem,places")[1]))
    assert not same_pixels(group, image_of(server.handleRequest(query + "dem")[1]))


@pytest.mark.parametrize("base", ["groups", "plain"])
def test_the_top_layer_draws_every_layer(server, groups, base):
    """The capabilities name their top layer (root): asking for it draws the
    whole tree, as a group draws its layers, with or without groups."""
    prefix = groups if base == "groups" else "SERVICE=WMS&MAP=project.orvp&"
    body = server.handleRequest(prefix + "REQUEST=GetCapabilities&VERSION=1.3.0")[1]
    top = ET.fromstring(body).find(WMS + "Capability/" + WMS + "Layer")
    assert top.findtext(WMS + "Name") == "root"
    query = (prefix + "REQUEST=GetMap&VERSION=1.1.1&SRS=EPSG:4326&BBOX=%s,%s,%s,%s&WIDTH=200&HEIGHT=300&FORMAT=image/png&LAYERS=" % EXTENT)
    answer = server.handleRequest(query + "root")[1]
    assert answer.startswith(b"\x89PNG"), answer[:300]
    assert same_pixels(image_of(answer), image_of(server.handleRequest(query + "dem,places")[1]))


def test_a_group_is_queried_through_its_queryable_layers(server, groups, project):
    i, j, fid = lisbon_pixel(project)
    box = "%s,%s,%s,%s" % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2])
    body = server.handleRequest(groups + "REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326&BBOX=%s&WIDTH=200&HEIGHT=300"
                                "&LAYERS=all&QUERY_LAYERS=all&INFO_FORMAT=text/xml&I=%d&J=%d" % (box, i, j))[1]
    layers = ET.fromstring(body).findall("Layer")
    assert [(l.get("name"), [f.get("id") for f in l.findall("Feature")]) for l in layers] == [("places", [str(fid)])]


def add_related_tables(path):
    """Towns (to be joined to places by name) and districts (the values of
    places' new district codes), as tables of the places' GeoPackage."""
    from osgeo import ogr

    ds = ogr.Open(path, 1)
    towns = ds.CreateLayer("towns", geom_type=ogr.wkbNone)
    towns.CreateField(ogr.FieldDefn("town", ogr.OFTString))
    towns.CreateField(ogr.FieldDefn("mayor", ogr.OFTString))
    districts = ds.CreateLayer("districts", geom_type=ogr.wkbNone)
    districts.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    districts.CreateField(ogr.FieldDefn("label", ogr.OFTString))
    places = ds.GetLayerByName("places")
    places.CreateField(ogr.FieldDefn("district", ogr.OFTInteger))
    for n, f in enumerate(list(places)):
        f.SetField("district", 10 + n)
        places.SetFeature(f)
        for table, values in ((towns, (f.GetField("name"), "Mayor of " + f.GetField("name"))),
                              (districts, (10 + n, "District of " + f.GetField("name")))):
            row = ogr.Feature(table.GetLayerDefn())
            row.SetField(0, values[0])
            row.SetField(1, values[1])
            table.CreateFeature(row)
    ds = None


def join_and_relate(project, places, dem):
    """Joins towns to places by name and shows districts' labels for places' district codes."""
    from orvo import _core

    path = places.source().split("|")[0]
    made = [_core.OrvVectorLayer(path + "|layername=" + name, name, "ogr") for name in ("towns", "districts")]
    assert all(layer.isValid() for layer in made)
    _core.OrvMapLayerRegistry.instance().addMapLayers(made, False)
    join = _core.OrvVectorJoinInfo()
    join.targetFieldName, join.joinLayerId, join.joinFieldName = "name", made[0].id(), "town"
    assert places.addJoin(join)
    index = places.fields().fieldNameIndex("district")
    places.setEditorWidgetV2(index, "ValueRelation")
    places.setEditorWidgetV2Config(index, {"Layer": made[1].id(), "Key": "code", "Value": "label", "AllowNull": False, "OrderByValue": False})
    return made


def related_project(folder):
    """A project in folder whose places have towns joined and districts related."""
    os.makedirs(folder)
    shutil.copy(os.path.join(REPO, "data", "places.gpkg"), folder)
    add_related_tables(os.path.join(folder, "places.gpkg"))
    return write_project(folder, build=join_and_relate)


@pytest.fixture(scope="module")
def related(project_dir, qapp):
    return related_project(os.path.join(project_dir, "related"))


@pytest.mark.parametrize("cleared", [False, True], ids=["served", "after the process's project was cleared"])
def test_feature_info_shows_joined_and_related_values(server, related, cleared):
    """Also once a script of the process cleared its project, which takes
    every layer out of the layer registry, those of the served project
    (which joins and value relations find there) among them."""
    from orvo import _core
    from osgeo import ogr

    i, j, fid = lisbon_pixel(related)
    box = "%s,%s,%s,%s" % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2])
    query = ("SERVICE=WMS&MAP=related/project.orvp&REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326"
             "&BBOX=%s&WIDTH=200&HEIGHT=300&LAYERS=places&QUERY_LAYERS=places&INFO_FORMAT=text/xml"
             "&I=%d&J=%d" % (box, i, j))
    if cleared:
        server.handleRequest(query)
        _core.OrvProject.instance().clear()
    body = server.handleRequest(query)[1]
    feature = ET.fromstring(body).find("Layer").find("Feature")
    got = {a.get("name"): a.get("value") for a in feature.findall("Attribute")}
    ds = ogr.Open(os.path.join(os.path.dirname(related), "places.gpkg"))
    code = ds.GetLayerByName("places").GetFeature(fid).GetField("district")
    districts = ds.GetLayerByName("districts")
    districts.SetAttributeFilter("code = %d" % code)
    towns = ds.GetLayerByName("towns")
    towns.SetAttributeFilter("town = 'Lisbon'")
    assert got["name"] == "Lisbon"
    assert got["towns_mayor"] == next(iter(towns)).GetField("mayor")
    assert got["district"] == next(iter(districts)).GetField("label")
