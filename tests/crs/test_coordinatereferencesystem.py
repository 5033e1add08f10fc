import concurrent.futures
import warnings

import pytest
from PyQt5.QtCore import QCoreApplication, QSettings
from PyQt5.QtXml import QDomDocument

from orvo._core import (GEO_EPSG_CRS_AUTHID, GEOCRS_ID, GEOPROJ4, GEOWKT, USER_CRS_START_ID,
                        OrvCoordinateReferenceSystem, OrvCRSCache)

pyproj = pytest.importorskip("pyproj")

CRS = OrvCoordinateReferenceSystem


def first_axis_is_north(proj_crs):
    name = proj_crs.axis_info[0].name.lower()
    return "northing" in name or "southing" in name or "latitude" in name


@pytest.mark.parametrize("authid", [
    "EPSG:4326", "EPSG:3857", "EPSG:32633", "EPSG:2180", "EPSG:27700", "EPSG:2263", "ESRI:102100", "EPSG:4269",
    "EPSG:3031", "EPSG:32661", "OGC:CRS84",
])
def test_database_crs_agrees_with_pyproj(authid):
    crs = CRS(authid)
    peer = pyproj.CRS.from_user_input(authid)
    assert crs.isValid()
    assert crs.authid() == authid
    assert crs.description() == peer.name
    assert crs.geographicFlag() == peer.is_geographic
    assert crs.axisInverted() == first_axis_is_north(peer)
    assert 0 < crs.srsid() < USER_CRS_START_ID
    # What the CRS writes out describes the same system as the peer's texts.
    assert pyproj.CRS.from_wkt(crs.toWkt()).equals(pyproj.CRS.from_wkt(peer.to_wkt("WKT1_GDAL")))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert crs.toProj4() == peer.to_proj4().replace(" +type=crs", "")
        assert crs.projectionAcronym() == peer.to_dict()["proj"]


def test_wgs84_has_the_fixed_internal_id():
    crs = CRS(GEOCRS_ID, CRS.InternalCrsId)
    assert crs.authid() == GEO_EPSG_CRS_AUTHID
    assert crs.srsid() == GEOCRS_ID
    assert crs.postgisSrid() == 4326
    assert crs.ellipsoidAcronym() == "WGS84"
    assert crs.projectionAcronym() == "longlat"
    for road in (lambda c: c.createFromProj4(GEOPROJ4), lambda c: c.createFromWkt(GEOWKT),
                 lambda c: c.createFromSrid(4326), lambda c: c.createFromOgcWmsCrs("urn:ogc:def:crs:EPSG::4326")):
        other = CRS()
        assert road(other)
        assert other.srsid() == GEOCRS_ID
        assert other == crs


@pytest.mark.parametrize("make, authid", [
    (lambda: CRS(4326), "EPSG:4326"),                                    # PostGIS SRID by default
    (lambda: CRS(3857, CRS.EpsgCrsId), "EPSG:3857"),
    (lambda: CRS(3857, theType=CRS.EpsgCrsId), "EPSG:3857"),
    (lambda: CRS(GEOCRS_ID, CRS.InternalCrsId), "EPSG:4326"),
    (lambda: CRS("EPSG:32633"), "EPSG:32633"),
    (lambda: CRS("postgis:27700"), "EPSG:27700"),
    (lambda: CRS("PROJ4:+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs"), "EPSG:32633"),
    (lambda: CRS("WKT:" + pyproj.CRS("EPSG:2180").to_wkt()), "EPSG:2180"),
    (lambda: CRS(CRS("EPSG:3035")), "EPSG:3035"),
])
def test_constructors(make, authid):
    crs = make()
    assert crs.isValid()
    assert crs.authid() == authid


@pytest.mark.parametrize("method, text, authid", [
    ("createFromOgcWmsCrs", "EPSG:3857", "EPSG:3857"),
    ("createFromOgcWmsCrs", "CRS:84", "OGC:CRS84"),
    ("createFromOgcWmsCrs", "urn:ogc:def:crs:EPSG:6.3:2180", "EPSG:2180"),
    ("createFromOgcWmsCrs", "http://www.opengis.net/def/crs/EPSG/0/3035", "EPSG:3035"),
    ("createFromOgcWmsCrs", "urn:ogc:def:crs:EPSG:3035", "EPSG:3035"),
    ("createFromOgcWmsCrs", "urn:x-ogc:def:crs:EPSG:3035", "EPSG:3035"),
    ("createFromOgcWmsCrs", "http://www.opengis.net/gml/srs/epsg.xml#3035", "EPSG:3035"),
    ("createFromProj4", "+proj=utm +zone=33 +datum=WGS84", "EPSG:32633"),
    ("createFromUserInput", "WGS 84 / UTM zone 32N", "EPSG:32632"),
    ("createFromUserInput", "urn:ogc:def:crs:EPSG::31370", "EPSG:31370"),
    ("createFromUserInput", "+proj=longlat +datum=WGS84 +no_defs", "EPSG:4326"),
    ("createFromString", "epsg:2056", "EPSG:2056"),
    ("createFromString", "ESRI:102100", "ESRI:102100"),
])
def test_create_from_text(method, text, authid):
    crs = CRS()
    assert getattr(crs, method)(text) is True
    assert crs.authid() == authid


def pyproj_code(text):
    """The EPSG code of the CRS PROJ holds the same as the text's, datum included, or ''."""
    theirs = pyproj.CRS(text + " +type=crs")
    for match in theirs.list_authority(min_confidence=0):
        if match.auth_name == "EPSG" and theirs.equals(pyproj.CRS.from_authority("EPSG", match.code), ignore_axis_order=True):
            return "EPSG:" + match.code
    return ""


@pytest.mark.parametrize("text, authid", [
    # An ellipsoid and no datum: "Unknown based on ... ellipsoid" to PROJ, whatever codes share the parameters.
    ("+proj=utm +zone=36 +ellps=GRS80", ""),
    ("+proj=utm +zone=32 +ellps=intl +units=m +no_defs", ""),
    ("+proj=longlat +ellps=GRS80", ""),
    ("+proj=longlat +ellps=WGS84 +no_defs", ""),
    ("+proj=lcc +lat_0=46.5 +lon_0=3 +lat_1=49 +lat_2=44 +x_0=700000 +y_0=6600000 +ellps=GRS80 +units=m +no_defs", ""),
    ("+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
     "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +units=m +no_defs", ""),
    # A datum named: the CRS of that datum.
    ("+proj=utm +zone=33 +datum=WGS84", "EPSG:32633"),
    ("+proj=longlat +datum=WGS84", "EPSG:4326"),
    ("+proj=longlat +datum=NAD83 +no_defs", "EPSG:4269"),
    ("+proj=utm +zone=18 +datum=NAD27 +units=m +no_defs", "EPSG:26718"),
])
def test_proj_text_takes_a_code_only_where_proj_holds_it_that_crs(text, authid):
    assert pyproj_code(text) == authid
    crs = CRS()
    assert crs.createFromProj4(text)
    assert crs.authid() == authid
    assert OrvCRSCache().crsByProj4(text).authid() == authid
    assert pyproj.CRS.from_wkt(crs.toWkt()).equals(pyproj.CRS(text + " +type=crs"), ignore_axis_order=True)
    if not authid:
        assert crs.srsid() == 0 and crs.toProj4() == text


def test_a_users_crs_on_an_ellipsoid_alone_is_found_by_its_parameters():
    text = "+proj=utm +zone=35 +ellps=GRS80 +units=m +no_defs"
    crs = CRS()
    assert crs.createFromProj4(text) and crs.authid() == ""
    assert crs.saveAsUserCRS("zone 35 on GRS80")
    again = CRS()
    assert again.createFromProj4(text)
    assert again.authid() == crs.authid() == "USER:%d" % crs.srsid()


def test_ogc_crs84_is_longitude_first():
    crs = CRS()
    assert crs.createFromOgcWmsCrs("CRS:84")
    assert not crs.axisInverted()
    assert CRS("EPSG:4326").axisInverted()


OGC_NAMES = [
    ("OGC:CRS84", "OGC:CRS84"), ("OGC:CRS83", "OGC:CRS83"), ("OGC:CRS27", "OGC:CRS27"), ("OGC:CRS84h", "OGC:CRS84h"),
    ("CRS:84", "OGC:CRS84"), ("CRS:83", "OGC:CRS83"), ("CRS:27", "OGC:CRS27"), ("ogc:crs84", "OGC:CRS84"),
    ("urn:ogc:def:crs:OGC:1.3:CRS84", "OGC:CRS84"), ("urn:ogc:def:crs:OGC::CRS84h", "OGC:CRS84h"),
    ("http://www.opengis.net/def/crs/OGC/1.3/CRS84", "OGC:CRS84"), ("http://www.opengis.net/def/crs/OGC/0/CRS83", "OGC:CRS83"),
]


@pytest.mark.parametrize("name, authid", OGC_NAMES)
@pytest.mark.parametrize("make", ["createFromOgcWmsCrs", "createFromString", "createFromUserInput", "constructor"])
def test_the_ogcs_crss_are_projs_records_of_them(make, name, authid):
    """Each of the OGC's CRSs, by any of its names, is PROJ's record of it:
    its name, WKT (read back by pyproj and osr, longitude first) and axis
    flag agree, and none of them is EPSG's latitude-first CRS of the datum."""
    from osgeo import osr

    if make == "constructor":
        crs = CRS(name)
    else:
        crs = CRS()
        assert getattr(crs, make)(name) is True
    peer = pyproj.CRS(authid)
    assert crs.isValid()
    assert (crs.authid(), crs.description(), crs.axisInverted(), crs.geographicFlag()) == (authid, peer.name, False, True)
    assert 0 < crs.srsid() < USER_CRS_START_ID and crs.srsid() != GEOCRS_ID
    back = pyproj.CRS.from_wkt(crs.toWkt())
    assert back.equals(peer)
    assert [a.abbrev for a in back.axis_info][:2] == ["Lon", "Lat"]
    srs = osr.SpatialReference()
    assert srs.ImportFromWkt(crs.toWkt()) == 0
    assert srs.GetAxisOrientation(None, 0) == osr.OAO_East and not srs.EPSGTreatsAsLatLong()
    assert crs != CRS("EPSG:4326")


@pytest.mark.parametrize("dest, authid", [(n, a) for n, a in OGC_NAMES if a != "OGC:CRS84h"])
def test_transforms_into_the_ogcs_crss_take_projs_operation(dest, authid):
    from orvo._core import OrvCoordinateTransform, OrvGeometry, OrvPoint

    lon, lat = -116.54, 50.685
    want = pyproj.Transformer.from_crs("EPSG:4326", authid, always_xy=True).transform(lon, lat)
    transform = OrvCoordinateTransform(CRS("EPSG:4326"), CRS(dest))
    got = transform.transform(OrvPoint(lon, lat))
    assert (got.x(), got.y()) == pytest.approx(want, abs=1e-9)
    line = OrvGeometry.fromWkt("LINESTRING (%r %r, %r %r)" % (lon, lat, lon, lat))
    assert line.transform(transform) == 0
    assert [(p.x(), p.y()) for p in line.asPolyline()] == [pytest.approx(want, abs=1e-9)] * 2
    back = transform.transform(got, OrvCoordinateTransform.ReverseTransform)
    assert (back.x(), back.y()) == pytest.approx((lon, lat), abs=1e-7)


@pytest.mark.parametrize("method, text", [
    ("createFromOgcWmsCrs", "EPSG:999999"),
    ("createFromOgcWmsCrs", "EPSG:4326' OR '1'='1"),
    ("createFromOgcWmsCrs", "CRS:99"),
    ("createFromOgcWmsCrs", ""),
    ("createFromProj4", "+proj=nosuchprojection +ellps=WGS84"),
    ("createFromProj4", "no proj here"),
    ("createFromWkt", "GEOGCS[broken"),
    ("createFromWkt", "POINT(1 2)"),
    ("createFromUserInput", "certainly not a crs"),
    ("createFromString", "internal:99999999"),
    ("createFromString", "garbage"),
])
def test_bad_definitions_give_an_invalid_crs(method, text):
    crs = CRS("EPSG:4326")
    assert getattr(crs, method)(text) is False
    assert not crs.isValid()
    assert crs.authid() == ""
    assert crs.srsid() == 0


@pytest.mark.parametrize("make", [
    lambda: CRS(-1, CRS.InternalCrsId), lambda: CRS(0), lambda: CRS(2 ** 62, CRS.EpsgCrsId), lambda: CRS("x" * 100000),
])
def test_bad_numbers_and_texts_do_not_crash(make):
    assert not make().isValid()


def test_custom_proj_string_is_valid_without_an_id():
    proj = "+proj=lcc +lat_1=10 +lat_2=20 +lon_0=3 +ellps=GRS80 +units=m +no_defs"
    crs = CRS()
    assert crs.createFromProj4(proj)
    assert crs.srsid() == 0 and crs.authid() == ""
    assert crs.toProj4() == proj
    assert crs.projectionAcronym() == "lcc"
    assert crs.ellipsoidAcronym() == "GRS80"
    assert not crs.geographicFlag()
    assert pyproj.CRS.from_wkt(crs.toWkt()).equals(pyproj.CRS.from_proj4(proj))


def test_user_crs_is_saved_and_found_again():
    proj = "+proj=tmerc +lat_0=0 +lon_0=17.5 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +units=m +no_defs"
    crs = CRS()
    assert crs.createFromProj4(proj)
    assert crs.findMatchingProj() == 0 or crs.findMatchingProj() < USER_CRS_START_ID
    assert crs.saveAsUserCRS("My 'quoted\" CRS; DROP TABLE tbl_srs")
    srsid = crs.srsid()
    assert srsid >= USER_CRS_START_ID
    assert crs.authid() == "USER:%d" % srsid
    again = CRS(srsid, CRS.InternalCrsId)
    assert again.isValid()
    assert again.description() == "My 'quoted\" CRS; DROP TABLE tbl_srs"
    assert again == crs
    by_proj = CRS()
    assert by_proj.createFromProj4(proj) and by_proj.srsid() == srsid
    assert CRS("USER:%d" % srsid).srsid() == srsid
    second = CRS("PROJ4:+proj=merc +lon_0=11 +ellps=bessel +units=m +no_defs")
    assert second.saveAsUserCRS("second")
    assert second.srsid() == srsid + 1
    # The system database survived the description above.
    assert CRS("EPSG:3857").isValid()


def test_invalid_crs_is_not_saved():
    assert CRS().saveAsUserCRS("nothing") is False


def test_xml_round_trip():
    for crs in (CRS("EPSG:2180"), CRS("PROJ4:+proj=stere +lat_0=90 +lon_0=-45 +ellps=WGS84 +units=m +no_defs")):
        doc = QDomDocument()
        layer = doc.createElement("maplayer")
        doc.appendChild(layer)
        assert crs.writeXML(layer, doc) is True
        srs = layer.firstChildElement("spatialrefsys")
        assert srs.firstChildElement("authid").text() == crs.authid()
        assert srs.firstChildElement("proj4").text() == crs.toProj4()
        assert srs.firstChildElement("geographicflag").text() == "false"
        parsed = QDomDocument()
        assert parsed.setContent(doc.toString())
        back = CRS()
        assert back.readXML(parsed.documentElement()) is True
        assert back == crs
        assert back.toProj4() == crs.toProj4()


def test_read_xml_without_a_crs_gives_wgs84_and_false():
    doc = QDomDocument()
    doc.setContent("<maplayer><other/></maplayer>")
    crs = CRS("EPSG:3857")
    assert crs.readXML(doc.documentElement()) is False
    assert crs.authid() == "EPSG:4326"


@pytest.mark.parametrize("call", [
    lambda c: c.readXML(None), lambda c: c.readXML("<spatialrefsys/>"), lambda c: c.writeXML(None, QDomDocument()),
])
def test_xml_methods_require_dom_objects(call):
    with pytest.raises(TypeError):
        call(CRS("EPSG:4326"))


def test_equality_and_foreign_operands():
    a, b = CRS("EPSG:4326"), CRS(4326)
    assert a == b and not (a != b)
    assert a != CRS("EPSG:3857")
    assert not (a == 5) and a != None  # noqa: E711
    assert CRS() == CRS()
    assert CRS() != a


def test_copies_are_independent():
    a = CRS("EPSG:4326")
    b = CRS(a)
    a.createFromOgcWmsCrs("EPSG:3857")
    assert b.authid() == "EPSG:4326"
    c = OrvCRSCache.instance().crsByEpsgId(3035)
    c.createFromOgcWmsCrs("EPSG:4326")
    assert OrvCRSCache.instance().crsByEpsgId(3035).authid() == "EPSG:3035"


def test_geographic_crs_auth_id():
    assert CRS("EPSG:3857").geographicCRSAuthId() == "EPSG:4326"
    assert CRS("EPSG:2180").geographicCRSAuthId() == "EPSG:9702" or CRS("EPSG:2180").geographicCRSAuthId().startswith("EPSG:")


def test_validation():
    crs = CRS()
    crs.setValidationHint("pick one")
    assert crs.validationHint() == "pick one"
    crs.validate()
    assert crs.authid() == "EPSG:4326"
    QCoreApplication.setOrganizationName("orvo-tests")
    QCoreApplication.setApplicationName("crs")
    settings = QSettings()
    settings.setValue("Projections/layerDefaultCrs", "EPSG:3857")
    settings.setValue("UI/recentProjections", ["3452", "1836"])
    settings.sync()
    try:
        other = CRS()
        other.validate()
        assert other.authid() == "EPSG:3857"
        kept = CRS("EPSG:2180")
        kept.validate()
        assert kept.authid() == "EPSG:2180"
        assert CRS.recentProjections() == ["3452", "1836"]
    finally:
        settings.clear()
        settings.sync()
    assert CRS.recentProjections() == []


def test_sync_db_keeps_ids_stable():
    before = {a: CRS(a).srsid() for a in ("EPSG:4326", "EPSG:3857", "ESRI:102100")}
    count = CRS.syncDb()
    assert type(count) is int
    assert count == 0
    assert {a: CRS(a).srsid() for a in before} == before


def test_crs_cache():
    cache = OrvCRSCache.instance()
    assert cache is OrvCRSCache.instance() or cache.crsByEpsgId(1) is not None
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert cache.crsByEpsgId(3857).authid() == "EPSG:3857"
        assert cache.crsByOgcWmsCrs("CRS:84").authid() == "OGC:CRS84"
        assert cache.crsBySrsId(GEOCRS_ID).authid() == "EPSG:4326"
        assert cache.crsByProj4(GEOPROJ4).authid() == "EPSG:4326"
        assert cache.crsByWkt(pyproj.CRS("EPSG:2180").to_wkt()).authid() == "EPSG:2180"
        assert not cache.crsByWkt("nonsense").isValid()
        assert not caught
        assert cache.crsByAuthId("EPSG:3035").authid() == "EPSG:3035"
        assert [w.category for w in caught] == [DeprecationWarning]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            cache.crsByAuthId("EPSG:3035")
    cache.updateCRSCache("EPSG:3857")
    assert cache.crsByOgcWmsCrs("EPSG:3857").authid() == "EPSG:3857"
    own = OrvCRSCache()
    assert own.crsByEpsgId(27700).authid() == "EPSG:27700"
    del own
    assert cache.crsByEpsgId(27700).isValid()


def test_crs_cache_from_many_threads():
    codes = [4326, 3857, 2180, 32633, 27700, 3035, 2056, 31370] * 8
    cache = OrvCRSCache()
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        got = list(pool.map(lambda code: cache.crsByEpsgId(code).authid(), codes))
    assert got == ["EPSG:%d" % c for c in codes]


def test_esri_wkt_fix_sets_the_gdal_option():
    gdal = pytest.importorskip("osgeo.gdal")
    CRS.setupESRIWktFix()
    assert gdal.GetConfigOption("GDAL_FIX_ESRI_WKT")


@pytest.mark.parametrize("definition, unit", [
    ("EPSG:4326", "Degrees"),
    ("EPSG:3857", "Meters"),
    ("EPSG:2263", "Feet"),            # US survey feet
    ("EPSG:2228", "Feet"),
    ("PROJ4:+proj=merc +ellps=WGS84 +units=km +no_defs", "Kilometers"),
    ("PROJ4:+proj=merc +ellps=WGS84 +units=mi +no_defs", "Miles"),
    ("PROJ4:+proj=merc +ellps=WGS84 +units=yd +no_defs", "Yards"),
    ("PROJ4:+proj=merc +ellps=WGS84 +units=kmi +no_defs", "NauticalMiles"),
    ("PROJ4:+proj=merc +ellps=WGS84 +units=ch +no_defs", "UnknownUnit"),
])
def test_map_units(definition, unit):
    from orvo._core import Orvo
    crs = CRS(definition)
    assert crs.isValid()
    assert crs.mapUnits() == getattr(Orvo, unit)
    assert CRS().mapUnits() == Orvo.UnknownUnit


@pytest.mark.parametrize("name", ["EPSG:3857", "epsg:3857", "urn:ogc:def:crs:EPSG::3857", "CRS:84", "EPSG:4326"])
def test_a_crs_made_again_by_name_is_the_same_and_keeps_its_own_hint(name):
    """The second and later CRSs of one name (as a map server makes them on
    every request) equal the first in everything, and each keeps the hint it
    was given before."""
    first = CRS()
    assert first.createFromOgcWmsCrs(name)
    for hint in ("", "pick one"):
        again = CRS()
        again.setValidationHint(hint)
        assert again.createFromOgcWmsCrs(name)
        assert again.validationHint() == hint
        assert again == first
        assert (again.authid(), again.toWkt(), again.toProj4(), again.axisInverted(), again.mapUnits(), again.srsid()) == (
            first.authid(), first.toWkt(), first.toProj4(), first.axisInverted(), first.mapUnits(), first.srsid())
    assert first.validationHint() == ""
    # CRS:84 is the OGC's CRS84, longitude first, whichever was made before.
    crs84 = CRS()
    assert crs84.createFromOgcWmsCrs("CRS:84")
    assert CRS("EPSG:4326").axisInverted() and not crs84.axisInverted()
