"""Project versions and the transform that brings older project documents
to the form this version reads."""
import json

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvProjectFileTransform, OrvProjectVersion
from test_project import PRELUDE


@pytest.mark.parametrize("text, numbers, name", [
    ("2.14.1-Essen", (2, 14, 1), "Essen"),
    ("0.1.0", (0, 1, 0), ""),
    ("3.2", (3, 2, 0), ""),
    ("", (0, 0, 0), ""),
    ("x.y.z", (0, 0, 0), ""),
    ("1.x.3", (1, 0, 3), ""),
    ("1.2.3-with-dashes", (1, 2, 3), "with-dashes"),
])
def test_version_text_is_parsed_and_written(text, numbers, name):
    v = OrvProjectVersion(text)
    assert (v.majorVersion(), v.minorVersion(), v.subVersion()) == numbers
    assert v.text() == "%d.%d.%d" % numbers + ("-" + name if name else "")
    assert OrvProjectVersion(v).text() == v.text()


def test_constructors():
    assert [OrvProjectVersion().majorVersion(), OrvProjectVersion().subVersion()] == [0, 0]
    assert OrvProjectVersion(2, 14, 0).text() == "2.14.0"
    assert OrvProjectVersion(2, 14, 0, name="Essen").text() == "2.14.0-Essen"
    with pytest.raises(TypeError):
        OrvProjectVersion(major=2, minor=14, sub=0)


@pytest.mark.parametrize("a, b", [
    ("1.0.0", "1.0.0"), ("1.0.0", "1.0.1"), ("1.2.0", "1.10.0"), ("2.0.0", "1.99.99"),
    ("1.0.0-a", "1.0.0-b"), ("0.0.0", "0.0.1"),
])
def test_comparisons_agree_with_tuples(a, b):
    va, vb = OrvProjectVersion(a), OrvProjectVersion(b)
    ta, tb = tuple(int(x) for x in a.split("-")[0].split(".")), tuple(int(x) for x in b.split("-")[0].split("."))
    for x, y, tx, ty in ((va, vb, ta, tb), (vb, va, tb, ta)):
        assert [x == y, x != y, x < y, x <= y, x > y, x >= y] == [tx == ty, tx != ty, tx < ty, tx <= ty, tx > ty, tx >= ty]


def test_comparing_with_other_types_is_not_implemented():
    v = OrvProjectVersion("1.0.0")
    assert v.__eq__(1) is NotImplemented
    assert (v == "1.0.0") is False and (v != 3) is True
    with pytest.raises(TypeError):
        v < 3


OLD = """<!DOCTYPE orvo-project>
<orvo-project version="0.0.9" projectname="Old survey">
  <maplayer type="plugin" name="none"><id>a</id></maplayer>
  <properties/>
  <maplayer type="plugin" name="none"><id>b</id></maplayer>
</orvo-project>"""


def test_the_transform_upgrades_the_callers_own_document():
    doc = QDomDocument()
    assert doc.setContent(OLD)
    t = OrvProjectFileTransform(doc, OrvProjectVersion("0.0.9"))
    copy = OrvProjectFileTransform(t)
    assert copy.updateRevision(OrvProjectVersion("0.1.0"))
    root = doc.documentElement()
    assert root.attribute("version") == "0.1.0" and not root.hasAttribute("projectname")
    assert root.firstChildElement("title").text() == "Old survey"
    assert root.firstChildElement("maplayer").isNull()
    layers = root.firstChildElement("projectlayers").elementsByTagName("maplayer")
    assert [layers.at(i).firstChildElement("id").text() for i in range(layers.count())] == ["a", "b"]


def test_the_transform_refuses_newer_and_foreign_documents():
    doc = QDomDocument()
    doc.setContent(OLD)
    assert not OrvProjectFileTransform(doc, OrvProjectVersion("9.0.0")).updateRevision(OrvProjectVersion("0.1.0"))
    foreign = QDomDocument()
    foreign.setContent("<html/>")
    assert not OrvProjectFileTransform(foreign, OrvProjectVersion("0.0.1")).updateRevision(OrvProjectVersion("0.1.0"))
    assert doc.documentElement().attribute("version") == "0.0.9"


def test_an_older_project_file_is_upgraded_when_read(run_py, tmp_path):
    old = tmp_path / "old.orvp"
    old.write_text(OLD.replace('name="none"', 'name="ogrfile"'))
    got = run_py(PRELUDE + """
warned = []
project.oldProjectVersionWarning.connect(warned.append)
ok = project.read(QFileInfo(%r))
print(json.dumps([ok, warned, project.title(), project.error()]))
""" % str(old))
    # The layers are found (their data is missing, so they go to the handler).
    assert got[:3] == [True, ["0.0.9"], "Old survey"]
    assert "2 of 2 layers" in got[3]
