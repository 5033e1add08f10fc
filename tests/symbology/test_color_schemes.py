"""Colour schemes, their flags and the registry."""
import gc
import os

import pytest
from PyQt5.QtGui import QColor

from orvo._core import (OrvColorScheme, OrvColorSchemeRegistry, OrvCustomColorScheme, OrvGplColorScheme,
                        OrvProjectColorScheme, OrvRecentColorScheme, OrvUserColorScheme)


class Mine(OrvColorScheme):
    def schemeName(self):
        return "mine"

    def fetchColors(self, context="", baseColor=QColor()):
        return [(QColor(1, 2, 3), "one")]

    def clone(self):
        return Mine()


def test_flags_operators():
    F = OrvColorScheme
    both = F.ShowInColorDialog | F.ShowInColorButtonMenu
    assert isinstance(both, F.SchemeFlags) and both == F.ShowInAllContexts and int(both) == 3
    assert F.ShowInColorDialog | 2 == 3 and not isinstance(F.ShowInColorDialog | 2, F.SchemeFlags)
    assert not F.SchemeFlags() and int(F.SchemeFlags(5)) == 5
    assert F.SchemeFlags(1) == F.ShowInColorDialog
    assert int(~F.SchemeFlags(1)) == -2


def test_builtin_kinds():
    assert OrvProjectColorScheme().schemeName() == "Project colors"
    assert OrvCustomColorScheme().schemeName() == "Standard colors"
    assert OrvRecentColorScheme().schemeName() == "Recent colors"
    assert int(OrvRecentColorScheme().flags()) == 3 and not OrvRecentColorScheme().isEditable()
    assert OrvCustomColorScheme().isEditable() and OrvProjectColorScheme().isEditable()
    with pytest.raises(TypeError):
        OrvColorScheme()
    with pytest.raises(TypeError):
        OrvGplColorScheme()


def test_recent_custom_and_project_colours():
    for c in (QColor(10, 20, 30), QColor(40, 50, 60), QColor(10, 20, 30, 100)):
        OrvRecentColorScheme.addRecentColor(c)
    recent = OrvRecentColorScheme().fetchColors()
    assert [c.name() for c, _ in recent[:2]] == ["#0a141e", "#28323c"]
    for i in range(30):
        OrvRecentColorScheme.addRecentColor(QColor(i, 0, 0))
    assert len(OrvRecentColorScheme().fetchColors()) == 20

    custom = OrvCustomColorScheme()
    assert len(custom.fetchColors()) > 0
    assert custom.setColors([(QColor("red"), "danger"), (QColor("blue"), "")])
    assert [(c.name(), n) for c, n in OrvCustomColorScheme().fetchColors()] == [("#ff0000", "danger"), ("#0000ff", "")]

    project = OrvProjectColorScheme()
    assert project.setColors([(QColor("green"), "g")])
    assert [(c.name(), n) for c, n in OrvProjectColorScheme().fetchColors()] == [("#008000", "g")]
    with pytest.raises(TypeError):
        project.setColors([(QColor("red"), "a"), QColor("blue")])


def test_user_scheme_palette_file_round_trip(orvo_user_dirs):
    palettes = os.path.join(os.environ["XDG_DATA_HOME"], "orvo", "palettes")
    os.makedirs(palettes, exist_ok=True)
    path = os.path.join(palettes, "test.gpl")
    with open(path, "w") as f:
        f.write("GIMP Palette\nName: Testing\nColumns: 2\n#\n255   0   0 Red one\n  0 255   0\nnot a colour\n300 0 0 too big\n")
    s = OrvUserColorScheme("test.gpl")
    assert s.schemeName() == "Testing" and s.isEditable()
    assert [(c.name(), n) for c, n in s.fetchColors()] == [("#ff0000", "Red one"), ("#00ff00", "")]
    assert s.setColors([(QColor(1, 2, 3), "x\ny"), (QColor(4, 5, 6), "b")])
    again = OrvUserColorScheme("test.gpl")
    assert again.schemeName() == "Testing"
    assert [(c.name(), n) for c, n in again.fetchColors()] == [("#010203", "x y"), ("#040506", "b")]
    assert not [f for f in os.listdir(palettes) if f != "test.gpl"]  # the temporary file is gone
    again.setShowSchemeInMenu(False)
    assert int(again.flags()) == 1
    again.setShowSchemeInMenu(True)
    assert int(OrvUserColorScheme("test.gpl").flags()) == 3
    again.setShowSchemeInMenu(False)
    assert type(again.clone()) is OrvUserColorScheme
    reg = OrvColorSchemeRegistry()
    reg.addUserSchemes()
    assert [type(x).__name__ for x in reg.schemes()] == ["OrvUserColorScheme"]
    assert again.erase() and not os.path.exists(path)


@pytest.mark.parametrize("name", ["../escape.gpl", "/etc/passwd", "", "a/b.gpl"])
def test_user_scheme_stays_in_the_palettes_folder(name):
    s = OrvUserColorScheme(name)
    assert s.fetchColors() == [] and not s.setColors([(QColor(1, 2, 3), "x")]) and not s.erase()


def test_registry_returns_concrete_kinds_and_python_schemes():
    app = OrvColorSchemeRegistry.instance()
    assert OrvColorSchemeRegistry.instance() is app
    kinds = [type(s) for s in app.schemes()]
    assert kinds[:3] == [OrvRecentColorScheme, OrvCustomColorScheme, OrvProjectColorScheme]
    assert len(app.schemes(OrvColorScheme.ShowInColorButtonMenu)) >= 3

    reg = OrvColorSchemeRegistry()
    mine = Mine()
    reg.addColorScheme(mine)
    assert reg.schemes()[0] is mine
    reg.addColorScheme(mine)
    assert len(reg.schemes()) == 1
    assert reg.schemes(OrvColorScheme.ShowInColorDialog) == [mine]
    assert reg.schemes(OrvColorScheme.ShowInColorButtonMenu) == []

    copy = OrvColorSchemeRegistry(reg)
    assert copy.schemes()[0] is mine
    del reg
    gc.collect()
    assert copy.schemes()[0].schemeName() == "mine"
    assert copy.removeColorScheme(mine)
    assert copy.schemes() == [] and not copy.removeColorScheme(mine)
    del mine
    gc.collect()

    filled = OrvColorSchemeRegistry()
    filled.populateFromInstance()
    filled.populateFromInstance()
    from PyQt5 import sip
    assert [sip.unwrapinstance(s) for s in filled.schemes()] == [sip.unwrapinstance(s) for s in app.schemes()]
    filled.addColorScheme(None)


def test_a_scheme_in_two_registries_is_freed_once(run_py):
    # Registries that end in any order never delete a scheme twice.
    out = run_py("""
        import gc, json
        from PyQt5.QtGui import QColor
        from orvo._core import OrvColorSchemeRegistry, OrvCustomColorScheme
        a = OrvColorSchemeRegistry(); b = OrvColorSchemeRegistry()
        s = OrvCustomColorScheme(); a.addColorScheme(s)
        b.addColorScheme(a.schemes()[0])
        c = OrvColorSchemeRegistry(b)
        del a; gc.collect(); del b; gc.collect()
        n = c.schemes()[0].schemeName()
        del c; gc.collect()
        print(json.dumps(n))
    """)
    assert out == "Standard colors"
