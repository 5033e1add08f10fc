"""Per-layer snap settings kept by the project, written with it and read
back."""
import pytest
from PyQt5.QtCore import QFileInfo

from orvo._core import OrvProject, OrvSnapper, OrvTolerance


@pytest.fixture
def project():
    p = OrvProject.instance()
    p.clear()
    yield p
    p.clear()


def test_settings_round_trip(project, tmp_path):
    changes = []
    project.snapSettingsChanged.connect(lambda: changes.append(1))
    assert project.snapSettingsForLayer("nope") == (False, False, OrvSnapper.SnapToVertex, OrvTolerance.LayerUnits, 0.0, False)

    project.setSnapSettingsForLayer("a", True, OrvSnapper.SnapToSegment, OrvTolerance.Pixels, 12.5, False)
    project.setSnapSettingsForLayer("b", False, OrvSnapper.SnapToVertexAndSegment, OrvTolerance.ProjectUnits, 0.1, True)
    project.setSnapSettingsForLayer("a", True, OrvSnapper.SnapToVertex, OrvTolerance.LayerUnits, 3.0, True)
    assert len(changes) == 3

    found = project.snapSettingsForLayer("a")
    assert found == (True, True, OrvSnapper.SnapToVertex, OrvTolerance.LayerUnits, 3.0, True)
    assert isinstance(found[2], OrvSnapper.SnappingType) and isinstance(found[3], OrvTolerance.UnitType)
    assert project.snapSettingsForLayer("b") == (True, False, OrvSnapper.SnapToVertexAndSegment, OrvTolerance.ProjectUnits, 0.1, True)
    project.setSnapSettingsForLayer("b", False, OrvSnapper.SnapToSegment, OrvTolerance.Pixels, 1e-7, False)
    assert project.snapSettingsForLayer("b")[4:] == (1e-7, False)

    path = str(tmp_path / "snap.orvp")
    assert project.write(QFileInfo(path))
    project.clear()
    assert project.snapSettingsForLayer("a")[0] is False
    assert project.read(QFileInfo(path))
    assert project.snapSettingsForLayer("a") == (True, True, OrvSnapper.SnapToVertex, OrvTolerance.LayerUnits, 3.0, True)


def test_hand_edited_entries_do_not_break_reading(project):
    project.writeEntry("Digitizing", "/Snapping/Layers/Ids", ["x", "y"])
    project.writeEntry("Digitizing", "/Snapping/Layers/Enabled", ["enabled"])
    project.writeEntry("Digitizing", "/Snapping/Layers/Types", ["segment", "junk"])
    project.writeEntry("Digitizing", "/Snapping/Layers/Units", ["pixels", "pixels"])
    project.writeEntry("Digitizing", "/Snapping/Layers/Tolerances", ["abc", "2"])
    assert project.snapSettingsForLayer("x") == (True, True, OrvSnapper.SnapToSegment, OrvTolerance.Pixels, 0.0, False)
    assert project.snapSettingsForLayer("y")[0] is False  # lists too short for it
    project.setSnapSettingsForLayer("z", True, OrvSnapper.SnapToVertex, OrvTolerance.Pixels, 4.0, False)
    assert project.snapSettingsForLayer("z") == (True, True, OrvSnapper.SnapToVertex, OrvTolerance.Pixels, 4.0, False)
    assert project.snapSettingsForLayer("x")[:3] == (True, True, OrvSnapper.SnapToSegment)
