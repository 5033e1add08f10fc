"""The system CRS database is made at build time: a first script in a fresh
user data folder finds it in the build tree (or under the install prefix)
and builds nothing itself."""
import os


def test_fresh_user_opens_a_crs_without_building_the_database(run_py, tmp_path, build_dir):
    made = os.path.join(build_dir, "share", "orvo", "resources", "srs.db")
    assert os.path.isfile(made), "the build makes %s" % made
    before = os.stat(made).st_mtime_ns
    got = run_py("""
        import json, os
        from orvo._core import OrvApplication, OrvCoordinateReferenceSystem as CRS
        crs = CRS("EPSG:3857")
        wgs84 = CRS()
        wgs84.createFromSrid(4326)
        print(json.dumps({"valid": crs.isValid(), "authid": crs.authid(), "srsid": crs.srsid(),
                          "wgs84": wgs84.srsid(), "db": OrvApplication.srsDbFilePath(),
                          "data": os.environ["XDG_DATA_HOME"]}))
    """)
    assert got["valid"] and got["authid"] == "EPSG:3857" and got["srsid"] > 0
    assert got["wgs84"] == 3452
    # The database in use is the one made at build time: the build tree's,
    # or an installed one (<prefix>/share/orvo/resources) where there is one.
    assert got["db"] == made or got["db"].endswith("/share/orvo/resources/srs.db")
    assert not got["db"].startswith(got["data"])
    # Nothing was built: no database appeared in the user's folders, and the
    # build tree's was only read.
    home = tmp_path / "home"
    assert sorted(str(p.relative_to(home)) for p in home.rglob("*.db*")) == []
    assert os.stat(made).st_mtime_ns == before


def test_database_made_at_build_time_holds_the_crss(build_dir):
    import sqlite3
    made = os.path.join(build_dir, "share", "orvo", "resources", "srs.db")
    db = sqlite3.connect("file:%s?mode=ro" % made, uri=True)
    try:
        count, = db.execute("SELECT COUNT(*) FROM tbl_srs").fetchone()
        wgs84 = db.execute("SELECT srs_id, is_geo FROM tbl_srs WHERE auth_name = 'EPSG' AND auth_id = '4326'").fetchone()
    finally:
        db.close()
    assert count > 5000
    assert wgs84 == (3452, 1)
