"""Every CRS of PROJ's database, as pyproj lists it, is made from its id by
every constructor that takes one, and is the CRS PROJ records: its id, its
name, and an axis flag that says what PROJ's names of its axes say (True
where the first axis is a northing or a latitude; the easting of a polar
stereographic CRS is first, though it points north or south). GDAL's
EPSGTreatsAsNorthingEasting and EPSGTreatsAsLatLong agree where they
answer."""
import re

import pytest

pyproj = pytest.importorskip("pyproj")
from pyproj.database import query_crs_info  # noqa: E402

from orvo._core import OrvCoordinateReferenceSystem as CRS  # noqa: E402

CHUNK = 1500


def chunks():
    """The ids of PROJ's database by authority, in slices a worker takes in a few seconds."""
    by_authority = {}
    for info in query_crs_info():
        by_authority.setdefault(info.auth_name, []).append(info.code)
    for authority, codes in sorted(by_authority.items()):
        for start in range(0, len(codes), CHUNK):
            yield pytest.param(authority, codes[start:start + CHUNK], id="%s-%d" % (authority, start // CHUNK))


def horizontal(crs):
    while crs.is_compound or crs.is_bound:
        crs = crs.sub_crs_list[0] if crs.is_compound else crs.source_crs
    return crs


def names_northing(name):
    """Whether an axis name (as PROJ gives it, or as a WKT writes it) is of a northing or a latitude."""
    name = name.lower()
    return any(word in name for word in ("latitude", "northing", "southing"))


FIRST_WKT_AXIS = re.compile(r'AXIS\["([^"]*)"')
VERTICAL_WKT = re.compile(r"VERT_?CS\[|VERTCRS\[")


def makers(authid):
    auth, code = authid.split(":", 1)
    yield "OrvCoordinateReferenceSystem", lambda: CRS(authid)
    for method, text in (("createFromString", authid), ("createFromOgcWmsCrs", authid),
                         ("createFromOgcWmsCrs", "urn:ogc:def:crs:%s::%s" % (auth, code)),
                         ("createFromUserInput", authid)):
        def make(method=method, text=text):
            crs = CRS()
            return crs if getattr(crs, method)(text) else None
        yield "%s(%r)" % (method, text), make


@pytest.mark.parametrize("authority, codes", chunks())
def test_every_crs_is_made_from_its_id_as_proj_records_it(authority, codes):
    osr = None
    if authority == "EPSG":
        from osgeo import osr
    failures = []
    for code in codes:
        authid = "%s:%s" % (authority, code)
        peer = pyproj.CRS.from_authority(authority, code)
        axes = horizontal(peer).axis_info
        northing = bool(axes) and names_northing(axes[0].name)
        if osr is not None:
            srs = osr.SpatialReference()
            if srs.ImportFromEPSG(int(code)) == 0 and (srs.EPSGTreatsAsNorthingEasting() or srs.EPSGTreatsAsLatLong()):
                assert northing, authid
        for road, make in makers(authid):
            crs = make()
            if crs is None or not crs.isValid():
                failures.append((authid, road, "invalid"))
                continue
            got = (crs.authid(), crs.description(), crs.axisInverted())
            if got != (authid, peer.name, northing):
                failures.append((authid, road, got, (authid, peer.name, northing)))
                continue
            # The WKT says the same axis order.
            wkt_axis = FIRST_WKT_AXIS.search(VERTICAL_WKT.split(crs.toWkt())[0])
            if wkt_axis and names_northing(wkt_axis.group(1)) != northing:
                failures.append((authid, road, "WKT's first axis", wkt_axis.group(1)))
    assert not failures, "%d failures of %s, the first: %r" % (
        len(failures), sorted({f[0] for f in failures}), failures[:5])


@pytest.mark.parametrize("authid", [
    "EPSG:3031", "EPSG:3413", "EPSG:3995", "EPSG:5940", "EPSG:2985", "EPSG:2986", "EPSG:3032", "EPSG:3275",
    "EPSG:3976", "EPSG:5041", "EPSG:5042", "EPSG:6931",
])
def test_a_polar_easting_is_first_as_pyproj_and_gdal_read_it(authid):
    from osgeo import osr

    peer = pyproj.CRS(authid)
    assert peer.axis_info[0].name == "Easting" and peer.axis_info[0].direction in ("north", "south")
    srs = osr.SpatialReference()
    assert srs.ImportFromEPSG(int(authid.split(":")[1])) == 0
    assert not srs.EPSGTreatsAsNorthingEasting()
    crs = CRS(authid)
    assert crs.isValid() and not crs.axisInverted()


@pytest.mark.parametrize("authid", ["EPSG:3031", "EPSG:3413", "EPSG:3995", "EPSG:5041", "EPSG:6931"])
def test_a_polar_crs_map_coordinates_are_in_its_own_order(authid):
    """A transform's map coordinates are pyproj's, easting first, in the
    CRS's own order: nothing to swap, as the flag says."""
    from orvo._core import OrvCoordinateTransform, OrvPoint

    peer = pyproj.CRS(authid)
    crs = CRS(authid)
    geographic = "%s:%s" % peer.geodetic_crs.to_authority()
    assert crs.geographicCRSAuthId() == geographic
    area = peer.area_of_use
    lon, lat = (area.west + area.east) / 2, (area.south + area.north) / 2
    x, y = pyproj.Transformer.from_crs(geographic, authid, always_xy=True).transform(lon, lat)
    assert (x, y) == pyproj.Transformer.from_crs(geographic, authid).transform(lat, lon)
    got = OrvCoordinateTransform(CRS(geographic), crs).transform(OrvPoint(lon, lat))
    assert (got.x(), got.y()) == pytest.approx((x, y), abs=1e-6)
