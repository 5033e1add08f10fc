import gc
import os
import sqlite3
import xml.etree.ElementTree as ET

import pytest
from PyQt5.QtGui import QColor

from orvo._core import (
    OrvFillSymbolV2,
    OrvLineSymbolV2,
    OrvMarkerSymbolV2,
    OrvStyleV2,
    OrvVectorGradientColorRampV2,
    OrvVectorRandomColorRampV2,
)


def marker(color="#ff0000", size="3"):
    m = OrvMarkerSymbolV2.createSimple({"name": "circle", "size": size})
    m.setColor(QColor(color))
    return m


@pytest.fixture
def style(tmp_path):
    s = OrvStyleV2()
    assert s.load(str(tmp_path / "style.db")), s.errorString()
    return s


def db_rows(style, sql, *args):
    con = sqlite3.connect(style.fileName())
    try:
        return con.execute(sql, args).fetchall()
    finally:
        con.close()


def test_enum_values():
    assert OrvStyleV2.SymbolEntity == 0
    assert OrvStyleV2.GroupEntity == 1
    assert OrvStyleV2.TagEntity == 2
    assert OrvStyleV2.ColorrampEntity == 3
    assert OrvStyleV2.SmartgroupEntity == 4


def test_symbols_saved_in_sqlite_and_loaded_back(style, tmp_path):
    received = []
    style.symbolSaved.connect(lambda name, sym: received.append((name, type(sym).__name__)))
    assert style.addSymbol("red dot", marker())
    assert style.saveSymbol("red dot", style.symbolRef("red dot"), 0, ["red", "point"])
    line = OrvLineSymbolV2.createSimple({"width": "0.6"})
    assert style.saveSymbol("green line", line, 0, [])
    assert received == [("red dot", "OrvMarkerSymbolV2"), ("green line", "OrvLineSymbolV2")]

    # Python's own sqlite3 sees the rows; the XML parses.
    rows = dict(db_rows(style, "SELECT name, xml FROM symbol"))
    assert set(rows) == {"red dot", "green line"}
    assert ET.fromstring(rows["red dot"]).get("type") == "marker"

    other = OrvStyleV2()
    assert other.load(style.fileName())
    assert sorted(other.symbolNames()) == ["green line", "red dot"]
    s = other.symbol("red dot")
    assert isinstance(s, OrvMarkerSymbolV2)
    assert s.color().name() == "#ff0000"
    assert other.tagsOfSymbol(OrvStyleV2.SymbolEntity, "red dot") == ["red", "point"]


def test_copies_and_references(style):
    style.addSymbol("a", marker())
    c1, c2 = style.symbol("a"), style.symbol("a")
    assert c1 is not c2 and isinstance(c1, OrvMarkerSymbolV2)
    assert style.symbolRef("a") is style.symbolRef("a")
    c1.setColor(QColor("blue"))
    assert style.symbolRef("a").color().name() == "#ff0000"
    assert style.symbol("missing") is None and style.symbolRef("missing") is None
    assert style.symbolCount() == 1


def test_added_symbol_survives_dropping_python_reference(style):
    s = marker("#123456")
    assert style.addSymbol("kept", s)
    del s
    gc.collect()
    assert style.symbolRef("kept").color().name() == "#123456"
    # Refused (no name): still taken, never a crash.
    s2 = marker()
    assert not style.addSymbol("", s2)
    del s2
    gc.collect()


def test_reference_raises_after_removal(style):
    style.addSymbol("gone", marker())
    ref = style.symbolRef("gone")
    assert style.removeSymbol("gone")
    with pytest.raises(RuntimeError):
        ref.color()
    assert not style.removeSymbol("gone")


def test_symbol_added_twice_is_not_shared(style):
    s = marker()
    style.addSymbol("one", s)
    style.addSymbol("two", style.symbolRef("one"))
    assert style.symbolRef("one") is not style.symbolRef("two")
    style.clear()
    assert style.symbolCount() == 0


def test_rename_and_remove(style):
    style.saveSymbol("x", marker(), 0, [])
    assert style.renameSymbol("x", "y")
    assert style.symbolNames() == ["y"]
    assert db_rows(style, "SELECT name FROM symbol") == [("y",)]
    style.addSymbol("z", marker())
    assert not style.renameSymbol("y", "z")
    sid = style.symbolId("y")
    assert sid > 0
    style.remove(OrvStyleV2.SymbolEntity, sid)
    assert "y" not in style.symbolNames()
    assert db_rows(style, "SELECT count(*) FROM symbol") == [(0,)]


def test_color_ramps(style):
    ramp = OrvVectorGradientColorRampV2(QColor("red"), QColor("blue"))
    assert style.addColorRamp("rb", ramp, update=True)
    assert style.colorrampId("rb") > 0
    copy = style.colorRamp("rb")
    assert isinstance(copy, OrvVectorGradientColorRampV2)
    assert copy.color1().name() == "#ff0000"
    assert style.colorRampRef("rb") is style.colorRampRef("rb")
    # saveColorRamp leaves the ramp with Python.
    r2 = OrvVectorRandomColorRampV2()
    assert style.saveColorRamp("random", r2, 0, ["t"])
    assert r2.count() > 0
    assert "random" not in style.colorRampNames()
    other = OrvStyleV2()
    other.load(style.fileName())
    assert sorted(other.colorRampNames()) == ["random", "rb"]
    assert isinstance(other.colorRamp("random"), OrvVectorRandomColorRampV2)
    assert style.renameColorRamp("rb", "red-blue")
    assert style.removeColorRamp("red-blue")
    assert style.colorRampCount() == 0


def test_groups_and_children(style):
    top = style.addGroup("top")
    child = style.addGroup("child", top)
    other = style.addGroup("other")
    assert style.groupIds() == [top, child, other]
    assert style.groupNames() == ["top", "child", "other"]
    assert style.childGroupNames() == {top: "top", other: "other"}
    assert style.childGroupNames("top") == {child: "child"}
    assert style.groupId("child") == child and style.groupName(child) == "child"
    style.saveSymbol("a", marker(), 0, [])
    assert style.group(OrvStyleV2.SymbolEntity, "a", child)
    assert style.symbolsOfGroup(OrvStyleV2.SymbolEntity, child) == ["a"]
    assert "UPDATE" in style.getGroupRemoveQuery(child)
    style.remove(OrvStyleV2.GroupEntity, top)
    assert style.childGroupNames() == {child: "child", other: "other"}
    style.rename(OrvStyleV2.GroupEntity, child, "renamed")
    assert style.groupName(child) == "renamed"


def test_tags(style):
    for n in ("a", "b", "c"):
        style.saveSymbol(n, marker(), 0, [])
    assert style.tagSymbol(OrvStyleV2.SymbolEntity, "a", ["red", "round"])
    assert style.tagSymbol(OrvStyleV2.SymbolEntity, "b", ["red"])
    assert style.tags() == ["red", "round"]
    red = style.tagId("red")
    assert style.symbolsWithTag(OrvStyleV2.SymbolEntity, red) == ["a", "b"]
    assert style.detagSymbol(OrvStyleV2.SymbolEntity, "a", ["red"])
    assert style.tagsOfSymbol(OrvStyleV2.SymbolEntity, "a") == ["round"]
    assert style.findSymbols(OrvStyleV2.SymbolEntity, "rou") == ["a"]
    assert style.findSymbols(OrvStyleV2.SymbolEntity, "c") == ["c"]
    style.remove(OrvStyleV2.TagEntity, red)
    assert style.tags() == ["round"]


@pytest.mark.parametrize(
    "op, conditions, expected",
    [
        ("AND", {"tag": ["red"], "name": ["ne"]}, ["one"]),
        ("OR", {"tag": ["blue"], "name": ["tw"]}, ["three", "two"]),
        ("AND", {"!tag": ["red"]}, ["three"]),
        ("AND", {"group": ["g"]}, ["two"]),
    ],
)
def test_smart_groups(style, op, conditions, expected):
    style.saveSymbol("one", marker(), 0, ["red"])
    style.saveSymbol("two", marker(), style.addGroup("g"), ["red"])
    style.saveSymbol("three", marker(), 0, ["blue"])
    sg = style.addSmartgroup("sg", op, conditions)
    assert sg > 0
    assert style.smartgroup(sg) == conditions
    assert style.smartgroupOperator(sg) == op
    assert style.smartgroupId("sg") == sg
    assert style.smartgroupsListMap() == {sg: "sg"}
    assert style.smartgroupNames() == ["sg"]
    assert style.symbolsOfSmartgroup(OrvStyleV2.SymbolEntity, sg) == expected


def test_smartgroup_conditions_must_be_strings(style):
    with pytest.raises(TypeError):
        style.addSmartgroup("bad", "AND", {"tag": [1]})
    with pytest.raises(TypeError):
        style.addSmartgroup("bad", "AND", ["tag"])


def test_hostile_names_are_values_not_sql(style):
    name = "x'); DROP TABLE symbol; --"
    assert style.saveSymbol(name, marker(), 0, ["t'); DELETE FROM tag; --"])
    assert style.symbolId(name) > 0
    assert style.findSymbols(OrvStyleV2.SymbolEntity, "%") == []
    assert style.findSymbols(OrvStyleV2.SymbolEntity, "DROP") == [name]
    assert db_rows(style, "SELECT count(*) FROM symbol") == [(1,)]
    # Only the library's own tables are looked up by name.
    assert style.getId("symbol", name) > 0
    assert style.getId("symbol WHERE 1=1; --", name) == 0
    assert style.getName("sqlite_master", 1) == ""


def test_run_empty_query(style):
    assert style.runEmptyQuery("INSERT INTO tag(name) VALUES ('direct')")
    assert style.runEmptyQuery("INSERT INTO tag(name) VALUES ('kept')", freeQuery=False)
    assert style.tags() == ["direct", "kept"]
    assert not style.runEmptyQuery("NOT SQL")
    assert not style.runEmptyQuery(None)


def test_xml_export_import_round_trip(style, tmp_path):
    style.saveSymbol("dot", marker("#00ff00", "4"), 0, ["green"])
    style.addSymbol("fill", OrvFillSymbolV2.createSimple({}))
    style.addColorRamp("ramp", OrvVectorGradientColorRampV2(QColor("red"), QColor("yellow")))
    out = tmp_path / "export.xml"
    assert style.exportXML(str(out)), style.errorString()
    root = ET.parse(out).getroot()
    assert root.tag == "orvo_style"
    assert sorted(e.get("name") for e in root.find("symbols")) == ["dot", "fill"]
    assert [e.get("name") for e in root.find("colorramps")] == ["ramp"]
    assert not [p for p in os.listdir(tmp_path) if p.startswith("export.xml") and p != "export.xml"]

    target = OrvStyleV2()
    assert target.load(str(tmp_path / "target.db"))
    assert target.importXML(str(out)), target.errorString()
    assert sorted(target.symbolNames()) == ["dot", "fill"]
    assert target.symbolRef("dot").color().name() == "#00ff00"
    assert target.symbolRef("dot").size() == pytest.approx(4)
    assert target.tagsOfSymbol(OrvStyleV2.SymbolEntity, "dot") == ["green"]
    assert target.colorRampRef("ramp").color2().name() == "#ffff00"
    # Imported items are in the database.
    reread = OrvStyleV2()
    reread.load(target.fileName())
    assert sorted(reread.symbolNames()) == ["dot", "fill"]


@pytest.mark.parametrize(
    "content",
    [
        "",
        "<orvo_style version='1'><symbols><symbol",
        "<other version='1'/>",
        "<orvo_style version='7'/>",
    ],
)
def test_import_refuses_bad_files(style, tmp_path, content):
    style.addSymbol("keep", marker())
    bad = tmp_path / "bad.xml"
    bad.write_text(content)
    assert not style.importXML(str(bad))
    assert style.errorString()
    assert style.symbolNames() == ["keep"]
    assert not style.importXML(str(tmp_path / "missing.xml"))


def test_export_failure_keeps_earlier_file(style, tmp_path):
    style.addSymbol("a", marker())
    assert not style.exportXML(str(tmp_path / "no-such-dir" / "x.xml"))
    assert style.errorString()


def test_load_refuses_non_database(tmp_path):
    junk = tmp_path / "junk.db"
    junk.write_bytes(b"this is not a database" * 100)
    s = OrvStyleV2()
    assert not s.load(str(junk))
    assert s.errorString()


def test_save_to_another_file(style, tmp_path):
    style.saveSymbol("a", marker(), 0, ["t"])
    style.addSymbol("b", marker())
    copy = tmp_path / "copy.db"
    assert style.save(str(copy)), style.errorString()
    assert style.fileName() == str(copy)
    assert sorted(r[0] for r in sqlite3.connect(copy).execute("SELECT name FROM symbol")) == ["a", "b"]
    assert style.save()


def test_default_style_lives_in_the_profile():
    d1 = OrvStyleV2.defaultStyle()
    assert d1 is OrvStyleV2.defaultStyle()
    assert os.path.exists(d1.fileName())
    assert d1.fileName().startswith(os.environ["XDG_DATA_HOME"]) or "orvo" in d1.fileName()
    # Database steps work on the library that the core created.
    assert d1.getId("symbol", "no such symbol") == 0
    assert d1.receivers(d1.symbolSaved) == 0


def test_names_xml_cannot_hold_lose_no_symbol_or_ramp(style, tmp_path):
    """Symbols and ramps named with characters XML 1.0 cannot hold are kept
    in the database and in an export, their XML naming them with U+FFFD."""
    odd, safe = "dot\x01\x0b\uffff", "dot\ufffd\ufffd\ufffd"
    assert style.saveSymbol(odd, marker("#00ff00"), 0, [])
    assert style.addColorRamp(odd, OrvVectorGradientColorRampV2(QColor("red"), QColor("yellow")))
    assert style.saveColorRamp(odd, style.colorRampRef(odd), 0, [])
    for table in ("symbol", "colorramp"):
        [(xml,)] = db_rows(style, "SELECT xml FROM " + table)
        assert ET.fromstring(xml).get("name") == safe
    reread = OrvStyleV2()
    assert reread.load(style.fileName())
    assert reread.symbolNames() == [odd] and reread.colorRampNames() == [odd]
    out = tmp_path / "export.xml"
    assert style.exportXML(str(out)), style.errorString()
    assert [e.get("name") for e in ET.parse(out).getroot().iter("symbol")] == [safe]
    target = OrvStyleV2()
    assert target.load(str(tmp_path / "target.db"))
    assert target.importXML(str(out)), target.errorString()
    assert target.symbolNames() == [safe] and target.colorRampNames() == [safe]
    assert target.symbolRef(safe).color().name() == "#00ff00"


@pytest.mark.parametrize("failure", ["full disk", "read-only disk"])
def test_a_failed_save_changes_nothing(small_disk, failure):
    path = str(small_disk.path / "style.db")
    s = OrvStyleV2()
    assert s.load(path), s.errorString()
    for i in range(5):
        assert s.saveSymbol("kept %d" % i, marker(), 0, ["t"])
    if failure == "full disk":
        small_disk.fill(0)
    else:
        del s
        gc.collect()
        small_disk.read_only(True)
        s = OrvStyleV2()
        assert s.load(path), s.errorString()
    names = s.symbolNames()
    assert len(names) == 5
    try:
        big = marker(size="4")
        assert not s.saveSymbol("lost", big, 0, ["new tag"])
        lost_error = s.errorString()
        assert not s.saveSymbol("kept 0", marker("#00ff00"), 0, [])
    finally:
        small_disk.free()
        small_disk.read_only(False)
    cause = "full" if failure == "full disk" else "readonly"
    assert "lost" in lost_error and cause in lost_error, lost_error
    assert s.symbolNames() == names
    assert s.symbolRef("kept 0").color().name() == "#ff0000"
    assert big.size() == 4  # the symbol is still the caller's
    assert len(db_rows(s, "SELECT name FROM symbol")) == 5
    assert not db_rows(s, "SELECT 1 FROM tag WHERE name='new tag'")
    if failure == "full disk":
        # Once there is room again the same save goes through.
        assert s.saveSymbol("lost", big, 0, ["new tag"]), s.errorString()
        assert "lost" in s.symbolNames() and len(db_rows(s, "SELECT name FROM symbol")) == 6
