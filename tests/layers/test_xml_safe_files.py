"""Text that XML 1.0 cannot hold (control characters, lone surrogates,
U+FFFE, U+FFFF) in what is saved as XML: the file reads back, in a fresh
interpreter and with ElementTree, with U+FFFD in place of each such
character and every other character kept (tab and line ends among them)."""
import xml.etree.ElementTree as ET

import pytest

from test_project import PRELUDE

ODD = "a\x01b\x0b\x1fc\ufffe\uffff\ud800\td\ne\u00e9\U0001f5fa"
SAFE = "a\ufffdb\ufffd\ufffdc\ufffd\ufffd\ufffd\td\ne\u00e9\U0001f5fa"

SETUP = PRELUDE + """
helpers.write_points(%(data)r, [("a", 0.0, 0.0)])
layer = add_file_layer(%(data)r, ODD, colour=ODD)
"""

# File name, code writing it to path, code reading it back into got, and
# how ElementTree finds the text in the file.
CASES = {
    "project": ("saved.orvp", """
project.setTitle(ODD)
project.writeEntry("Scope", "/text", ODD)
ok = project.write(QFileInfo(path))
""", """
ok = project.read(QFileInfo(path))
got = [project.title(), project.readEntry("Scope", "/text")[0]] + [l.name() for l in registry.mapLayers().values()]
""", lambda root: [root.findtext("title"), root.find(".//maplayer").findtext("layername")]),
    "layer definition": ("saved.orvl", """
ok, error = OrvLayerDefinition.exportLayerDefinition(path, [project.layerTreeRoot().findLayer(layer.id())])
""", """
ok, error = OrvLayerDefinition.loadLayerDefinition(path, project.layerTreeRoot())
got = [l.name() for l in registry.mapLayers().values()]
""", lambda root: [root.find(".//maplayer").findtext("layername")]),
    "named style": ("saved.orvs", """
message, ok = layer.saveNamedStyle(path)
""", """
helpers.write_points(%(data)r, [("a", 0.0, 0.0)])
other = add_file_layer(%(data)r, "other", colour="red")
message, ok = other.loadNamedStyle(path)
got = [other.colour]
""", lambda root: [root.findtext(".//colour")]),
}


@pytest.mark.parametrize("case", CASES)
def test_text_xml_cannot_hold_reads_back_as_the_replacement_character(run_py, tmp_path, case):
    name, write, read, find = CASES[case]
    path = str(tmp_path / name)
    fill = {"data": str(tmp_path / "p.geojson")}
    head = "ODD = %r\npath = %r\n" % (ODD, path)
    assert run_py(head + SETUP % fill + write + "print(json.dumps(ok))\n")
    root = ET.parse(path).getroot()
    assert SAFE in find(root)
    got = run_py(head + PRELUDE + read % fill + "print(json.dumps([ok, got]))\n")
    assert got[0] and got[1] and got[1] == [SAFE] * len(got[1])
