"""Directory and archive items against what GDAL/OGR see in the same files."""
import os

import pytest
from osgeo import gdal, ogr, osr

from orvo._core import (OrvMapLayer, OrvDataCollectionItem, OrvDataItem, OrvDirectoryItem, OrvErrorItem, OrvLayerItem,
                        OrvProjectItem, OrvRasterLayer, OrvVectorLayer, OrvZipItem)

from browser_helpers import wait_for


def tree(item):
    """{name: (Python type, uri or None, children tree)} of the populated item."""
    out = {}
    for c in item.children():
        if c.state() != OrvDataItem.Populated:
            c.populate(True)
        out[c.name()] = (type(c).__name__, c.uri() if isinstance(c, OrvLayerItem) else None,
                         tree(c) if c.children() else {})
    return out


def ogr_layers(path):
    ds = ogr.Open(path)
    return {ds.GetLayer(i).GetName(): ds.GetLayer(i).GetGeomType() for i in range(ds.GetLayerCount())}


@pytest.mark.parametrize("items", ["extension", "contents"])
def test_directory_lists_what_gdal_reads(app, gisdir, scan, items):
    scan(items=items)
    d = OrvDirectoryItem(None, "data", str(gisdir))
    d.populate(True)
    t = tree(d)
    # Sidecars, hidden files and other files are left out; the rest is one item each.
    assert sorted(t) == ["bundle.zip", "dem.tif", "owners.dbf", "plan.orvp", "roads.shp", "sub", "towns.gpkg", "wells.geojson"]
    assert t["sub"][0] == "OrvDirectoryItem" and t["plan.orvp"][0] == "OrvProjectItem"
    assert t["bundle.zip"][0] == "OrvZipItem"
    for single in ("roads.shp", "wells.geojson", "dem.tif", "owners.dbf"):
        assert t[single][:2] == ("OrvLayerItem", str(gisdir / single))
    # The GeoPackage's layers, as OGR lists them, each opening that layer.
    towns = t["towns.gpkg"]
    assert towns[0] == "OrvDataCollectionItem"
    assert set(towns[2]) == set(ogr_layers(str(gisdir / "towns.gpkg")))
    for name, (_, uri, _) in towns[2].items():
        layer = OrvVectorLayer(uri, name, "ogr")
        assert layer.isValid()
        assert layer.featureCount() == ogr.Open(str(gisdir / "towns.gpkg")).GetLayerByName(name).GetFeatureCount()


def test_full_scan_knows_geometry_types(app, gisdir, scan):
    scan(items="contents")
    d = OrvDirectoryItem(None, "data", str(gisdir))
    d.populate(True)
    kinds = {c.name(): c for c in d.children()}
    assert kinds["wells.geojson"].mapLayerType() == OrvMapLayer.VectorLayer
    assert kinds["dem.tif"].mapLayerType() == OrvMapLayer.RasterLayer
    assert kinds["roads.shp"].icon().cacheKey() == OrvLayerItem.iconLine().cacheKey() or not OrvLayerItem.iconLine().isNull() and \
        kinds["roads.shp"].icon().pixmap(16).toImage() == OrvLayerItem.iconLine().pixmap(16).toImage()
    assert gdal.Open(kinds["dem.tif"].uri()).RasterCount == 1
    towns = {c.name(): c for c in kinds["towns.gpkg"].children()}
    assert kinds["towns.gpkg"].state() == OrvDataItem.Populated  # read at once
    icons = {n: c.icon().cacheKey() for n, c in towns.items()}
    assert icons["towns"] != icons["parks"]  # point and polygon layers


def peer_description(path, layer=None):
    """What GDAL says of a file: ([authority id of the layer's (or raster's)
    reference system] or [] without one, [driver short name], driver long name)."""
    ds = gdal.OpenEx(path)
    srs = ds.GetLayerByName(layer).GetSpatialRef() if layer else ds.GetSpatialRef()
    crs = ["%s:%s" % (srs.GetAuthorityName(None), srs.GetAuthorityCode(None))] if srs and srs.GetAuthorityCode(None) else []
    driver = ds.GetDriver()
    return crs, [driver.ShortName], driver.LongName


@pytest.mark.parametrize("items", ["extension", "contents"])
def test_opened_layers_know_their_crs_and_format(app, tmp_path, scan, items):
    scan(items=items)
    srs = {code: osr.SpatialReference() for code in (3857, 32633, 4326)}
    for code, s in srs.items():
        s.ImportFromEPSG(code)
    ds = gdal.GetDriverByName("GPKG").Create(str(tmp_path / "towns.gpkg"), 0, 0, 0, gdal.GDT_Unknown)
    ds.CreateLayer("towns", srs[3857], ogr.wkbPoint)
    ds.CreateLayer("plain", None, ogr.wkbPolygon)
    ds = None
    # A SpatiaLite file lists its tables as ogr layers too.
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(str(tmp_path / "lite.sqlite"), ["SPATIALITE=YES"])
    ds.CreateLayer("rivers", srs[4326], ogr.wkbLineString)
    ds.CreateLayer("lakes", srs[32633], ogr.wkbPolygon)
    ds = None
    ds = gdal.GetDriverByName("GTiff").Create(str(tmp_path / "dem.tif"), 4, 4, 1)
    ds.SetProjection(srs[32633].ExportToWkt())
    ds.SetGeoTransform((500000, 10, 0, 5000000, 0, -10))
    ds = None
    d = OrvDirectoryItem(None, "data", str(tmp_path))
    d.populate(True)
    kinds = {c.name(): c for c in d.children()}
    opened = {}
    for collection in ("towns.gpkg", "lite.sqlite"):
        kinds[collection].populate(True)
        for c in kinds[collection].children():
            assert c.providerKey() == "ogr"
            opened[c.name()] = (c, OrvVectorLayer(c.uri(), c.name(), "ogr"), str(tmp_path / collection), c.name())
    assert sorted(opened) == ["lakes", "plain", "rivers", "towns"]
    if items == "contents":
        dem = kinds["dem.tif"]
        opened["dem"] = (dem, OrvRasterLayer(dem.uri(), "dem", "gdal"), dem.uri(), None)
    for name, (item, layer, path, layer_name) in opened.items():
        crs, formats, description = peer_description(path, layer_name)
        assert (item.supportedFormats(), item.comments()) == (formats, description), name
        # The reference system the layer opened from the item has (none for a
        # table of the undefined system); GDAL's where the file names an authority.
        assert item.supportedCRS() == ([layer.crs().authid()] if layer.crs().isValid() else []), name
        assert item.supportedCRS() == crs or not crs, name
    assert opened["towns"][0].supportedCRS() == ["EPSG:3857"]
    # A lone file's item in the basic scan is not opened and knows nothing more.
    if items == "extension":
        assert (kinds["dem.tif"].supportedCRS(), kinds["dem.tif"].supportedFormats(), kinds["dem.tif"].comments()) == ([], [], "")


def test_hidden_paths_are_left_out(app, gisdir, scan):
    scan(hidden=[str(gisdir / "sub"), str(gisdir / "roads.shp")])
    d = OrvDirectoryItem(None, "data", str(gisdir))
    names = [c.name() for c in d.createChildren()]
    assert "sub" not in names and "roads.shp" not in names and "towns.gpkg" in names
    assert OrvDirectoryItem.hiddenPath(str(gisdir / "sub"))
    assert not OrvDirectoryItem.hiddenPath(str(gisdir / "towns.gpkg"))


@pytest.mark.parametrize("archives", ["basic", "full"])
def test_zip_archive_with_nested_folders(app, gisdir, scan, archives):
    scan(archives=archives)
    z = OrvZipItem(None, "bundle.zip", str(gisdir / "bundle.zip"))
    assert OrvZipItem.vsiPrefix(str(gisdir / "bundle.zip")) == "/vsizip/"
    z.populate(True)
    files = z.getZipFileList()
    assert sorted(files) == sorted(["a/rivers.shp", "a/rivers.shx", "a/rivers.dbf", "a/b/pois.gpkg"])
    items = {c.path(): c for c in z.children()}
    root = "/vsizip/" + str(gisdir / "bundle.zip")
    assert set(items) == {root + "/a/rivers.shp", root + "/a/b/pois.gpkg"}
    rivers = items[root + "/a/rivers.shp"]
    assert isinstance(rivers, OrvLayerItem)
    layer = OrvVectorLayer(rivers.uri(), "rivers", rivers.providerKey())
    assert layer.isValid() and layer.featureCount() == 2
    pois = items[root + "/a/b/pois.gpkg"]
    if isinstance(pois, OrvDataCollectionItem) and not isinstance(pois, OrvLayerItem):
        pois.populate(True)
        uris = [c.uri() for c in pois.children()]
    else:
        uris = [pois.uri()]
    assert [OrvVectorLayer(u, "p", "ogr").featureCount() for u in uris] == [3]


def test_archives_hidden_when_not_scanned(app, gisdir, scan):
    scan(archives="no")
    assert OrvZipItem.itemFromPath(None, str(gisdir / "bundle.zip"), "bundle.zip") is None
    names = [c.name() for c in OrvDirectoryItem(None, "data", str(gisdir)).createChildren()]
    assert "bundle.zip" not in names
    scan(archives="basic")
    z = OrvZipItem.itemFromFilePath(None, str(gisdir / "bundle.zip"), "b", "item/path")
    assert isinstance(z, OrvZipItem) and z.path() == "item/path" and z.name() == "b"
    assert len(z.createChildren()) == 2


def test_zip_entries_are_bounded(app, tmp_path, scan):
    import zipfile
    path = tmp_path / "many.zip"
    with zipfile.ZipFile(path, "w") as z:
        for i in range(OrvZipItem_MAX + 50):
            z.writestr("f%05d.csv" % i, "")
    item = OrvZipItem(None, "many", str(path))
    assert len(item.getZipFileList()) == OrvZipItem_MAX
    children = item.createChildren()
    assert any(isinstance(c, OrvErrorItem) for c in children)


OrvZipItem_MAX = 10000


def test_hostile_names_and_links(app, tmp_path, scan):
    d = tmp_path / "odd"
    d.mkdir()
    (d / "new\nline.geojson").write_text('{"type":"FeatureCollection","features":[]}')
    os.symlink(str(d), str(d / "loop"))           # a folder that contains itself
    os.symlink(str(d / "nowhere"), str(d / "broken.shp"))
    os.symlink(str(d / "self"), str(d / "self"))   # a link to itself
    bad = os.path.join(os.fsencode(str(d)), b"caf\xe9.geojson")
    with open(bad, "w") as f:
        f.write("{}")
    os.mkfifo(str(d / "pipe.shp"))
    item = OrvDirectoryItem(None, "odd", str(d))
    item.populate(True)
    kids = {c.name(): c for c in item.children()}
    assert isinstance(kids["new\nline.geojson"], OrvLayerItem)
    assert isinstance(kids["loop"], OrvDirectoryItem)
    errors = [c for c in kids.values() if isinstance(c, OrvErrorItem)]
    assert len(errors) == 1 and "not valid text" in errors[0].name()
    assert "broken.shp" not in kids and "self" not in kids and "pipe.shp" not in kids
    # The loop goes only as deep as it is expanded.
    loop = kids["loop"]
    loop.populate(True)
    assert "loop" in [c.name() for c in loop.children()]


def test_unreadable_directory_gives_an_error_item(run_py, tmp_path, build_reachable_by_others):
    if os.getuid() == 0 and not build_reachable_by_others:
        pytest.skip("the build is not readable by the user who cannot read the folder")
    locked = tmp_path / "locked"
    locked.mkdir()
    os.chmod(str(locked), 0)
    os.chmod(str(tmp_path), 0o755)
    out = run_py('''
        import os, json
        os.setgid(65534); os.setuid(65534)  # root reads everything; nobody does not
        from orvo._core import OrvDirectoryItem, OrvErrorItem
        item = OrvDirectoryItem(None, "locked", %r)
        item.populate(True)
        print(json.dumps([(type(c).__name__, c.name()) for c in item.children()]))
    ''' % str(locked)) if os.getuid() == 0 else None
    if out is None:
        pytest.skip("needs root to switch to a user who cannot read the folder")
    assert len(out) == 1 and out[0][0] == "OrvErrorItem" and "cannot be listed" in out[0][1]


def test_background_population_and_watching(app, gisdir, scan):
    from orvo._core import OrvBrowserModel
    from PyQt5.QtCore import QSettings
    model = OrvBrowserModel(initialize=False)
    d = OrvDirectoryItem(None, "data", str(gisdir))
    # An item made by the core populates on a worker: the directory's sub-folder.
    d.populate(True)
    sub = [c for c in d.children() if c.name() == "sub"][0]
    states = []
    sub.stateChanged.connect(lambda item, old: states.append((old, item.state())))
    sub.populate()
    assert sub.state() == OrvDataItem.Populating
    assert wait_for(lambda: sub.state() == OrvDataItem.Populated)
    assert states == [(OrvDataItem.NotPopulated, OrvDataItem.Populating), (OrvDataItem.Populating, OrvDataItem.Populated)]
    assert [c.name() for c in sub.children()] == ["lakes.gpkg"]
    # The populated folder is watched: a new file shows up, a removed one goes.
    (gisdir / "sub" / "more.geojson").write_text('{"type":"FeatureCollection","features":[]}')
    assert wait_for(lambda: "more.geojson" in [c.name() for c in sub.children()])
    os.remove(str(gisdir / "sub" / "lakes.gpkg"))
    assert wait_for(lambda: [c.name() for c in sub.children()] == ["more.geojson"])


def test_directory_deleted_while_populating(app, tmp_path, scan):
    import shutil
    d = tmp_path / "big"
    (d / "inner").mkdir(parents=True)
    for i in range(3000):
        (d / "inner" / ("f%04d.geojson" % i)).write_text("{}")
    # No watched parent: a parent's refresh would delete the item under test.
    inner = OrvDirectoryItem(None, "inner", str(d / "inner"))
    inner.populate()
    shutil.rmtree(str(d))
    assert wait_for(lambda: inner.state() == OrvDataItem.Populated)
    # Either the listing came first or an error item says the folder is gone.
    assert all(isinstance(c, (OrvLayerItem, OrvErrorItem)) for c in inner.children())
    inner.refresh()
    assert wait_for(lambda: inner.state() == OrvDataItem.Populated)
    assert [type(c) for c in inner.children()] == [OrvErrorItem]
