import os
import sqlite3

import pytest

from orvo._core import OrvApplication


def test_argument_list_loses_what_qt_consumed_each_construction_on_its_own(run_py):
    got = run_py("""
        import json
        from orvo._core import OrvApplication
        out = []
        for args in ([], ["prog"], ["prog", "-reverse", "x"], ["prog", "-style", "fusion", "a", "-reverse"], ["p", "a", "b"]):
            app = OrvApplication(args, True)
            out.append([args, OrvApplication.arguments()])
            del app
        print(json.dumps(out))
    """)
    assert got == [
        [[], []],
        [["prog"], ["prog"]],
        [["prog", "x"], ["prog", "x"]],
        [["prog", "a"], ["prog", "a"]],
        [["p", "a", "b"], ["p", "a", "b"]],
    ]


def test_second_application_is_refused_and_the_first_keeps_working(run_py):
    # Once a crash, as was an event handed over as None.
    got = run_py("""
        import json
        from orvo._core import OrvApplication
        app = OrvApplication(["first"], True)
        try:
            OrvApplication(["second"], True)
            err = None
        except RuntimeError as e:
            err = str(e)
        print(json.dumps([err, OrvApplication.arguments(), app.event(None)]))
    """)
    assert "exists already" in got[0]
    assert got[1:] == [["first"], False]


def test_bad_argument_list_is_refused_and_left_alone(run_py):
    got = run_py("""
        import json
        from orvo._core import OrvApplication
        args = ["prog", 3, "-reverse"]
        try:
            OrvApplication(args, True)
            err = None
        except TypeError as e:
            err = str(e)
        try:
            OrvApplication(["prog"], True, customConfigPath=5)
            err2 = None
        except TypeError as e:
            err2 = "TypeError"
        print(json.dumps([args, err, err2]))
    """)
    assert got[0] == ["prog", 3, "-reverse"]
    assert "item 1" in got[1] and "int" in got[1]
    assert got[2] == "TypeError"


def test_name_attributes_keep_the_last_value(run_py):
    got = run_py("""
        import json
        from orvo._core import OrvApplication as A
        first = A.ORVO_APPLICATION_NAME
        A.ORVO_APPLICATION_NAME = "Script"
        A.ORVO_ORGANIZATION_DOMAIN = b"example.org"
        try:
            A.ORVO_ORGANIZATION_NAME = 12
        except TypeError:
            pass
        app = A(["prog"], True)
        from PyQt5.QtCore import QCoreApplication as C
        print(json.dumps([first, A.ORVO_APPLICATION_NAME, A.ORVO_ORGANIZATION_NAME, A.ORVO_ORGANIZATION_DOMAIN,
                          C.applicationName(), C.organizationDomain()]))
    """)
    assert got == ["Orvo", "Script", "Orvo", "example.org", "Script", "example.org"]


def test_paths_follow_prefix_config_and_auth_settings(run_py, tmp_path):
    prefix = tmp_path / "prefix"
    config = tmp_path / "config"
    auth = tmp_path / "auth"
    got = run_py("""
        import json, sys
        from orvo._core import OrvApplication as A
        app = A(["prog"], True, customConfigPath=sys.argv[1] if len(sys.argv) > 1 else %r)
        A.setPrefixPath(%r, useDefaultPaths=True)
        A.setAuthDbDirPath(%r)
        A.initOrvo()
        names = ["prefixPath", "pkgDataPath", "pluginPath", "libraryPath", "libexecPath", "orvoSettingsDirPath",
                 "orvoUserDbFilePath", "orvoAuthDbFilePath", "srsDbFilePath", "defaultThemePath",
                 "userThemesFolder", "helpAppPath", "platform", "osName"]
        out = {n: getattr(A, n)() for n in names}
        out["ok"] = A.createDB()
        out["theme"] = A.createThemeFolder()
        A.exitOrvo()
        print(json.dumps(out))
    """ % (str(config), str(prefix), str(auth)))
    assert got["prefixPath"] == str(prefix)
    assert got["pkgDataPath"] == str(prefix / "share" / "orvo")
    assert got["pluginPath"] == str(prefix / "lib" / "orvo" / "plugins")
    assert got["libraryPath"] == str(prefix / "lib") + "/"
    assert got["orvoSettingsDirPath"] == str(config) + "/"
    assert got["orvoUserDbFilePath"] == str(config / "orvo.db")
    assert got["orvoAuthDbFilePath"] == str(auth / "orvo-auth.db")
    assert got["srsDbFilePath"].endswith("/srs.db")
    assert got["helpAppPath"].startswith(str(prefix / "lib"))
    assert (got["platform"], got["osName"]) == ("desktop", "linux")
    assert got["ok"] == [True, None]
    assert got["theme"] and os.path.isdir(got["userThemesFolder"])
    # the user database is a real SQLite database that only its owner may read
    sqlite3.connect(got["orvoUserDbFilePath"]).execute("PRAGMA user_version").fetchone()
    assert os.stat(got["orvoUserDbFilePath"]).st_mode & 0o077 == 0


def test_create_db_reports_why_it_failed(run_py, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("not a folder")
    got = run_py("""
        import json
        from orvo._core import OrvApplication as A
        app = A(["prog"], True, customConfigPath=%r)
        print(json.dumps(A.createDB("")))
    """ % str(blocker / "sub"))
    assert got[0] is False
    assert str(blocker / "sub") in got[1]


def test_default_settings_folder_is_the_xdg_data_folder(run_py, tmp_path):
    got = run_py("""
        import json
        from orvo._core import OrvApplication as A
        app = A(["prog"], False)
        print(json.dumps([A.orvoSettingsDirPath(), A.isRunningFromBuildDir(), A.prefixPath(), A.systemEnvVars()["XDG_DATA_HOME"]]))
    """)
    data = str(tmp_path / "home" / "data")
    assert got[0] == data + "/orvo/"
    assert got[3] == data
    assert got[1] is True and os.path.isdir(got[2])


@pytest.mark.parametrize("absolute, target, relative", [
    ("/data/maps/roads.shp", "/data/projects", "../maps/roads.shp"),
    ("/data/projects/roads.shp", "/data/projects", "./roads.shp"),
    ("/data/projects/sub/a.tif", "/data/projects", "./sub/a.tif"),
])
def test_relative_and_absolute_paths_round_trip(absolute, target, relative):
    assert OrvApplication.absolutePathToRelativePath(absolute, target) == relative
    assert OrvApplication.relativePathToAbsolutePath(relative, target) == absolute


def test_relative_path_is_left_alone():
    assert OrvApplication.absolutePathToRelativePath("a/b.shp", "/x") == "a/b.shp"
    assert OrvApplication.relativePathToAbsolutePath("/abs/b.shp", "/x") == "/abs/b.shp"


def test_theme_icons_come_from_the_active_theme_then_the_default(run_py, tmp_path):
    prefix = tmp_path / "prefix"
    themes = prefix / "share" / "orvo" / "images" / "themes"
    for theme, color in (("default", "red"), ("night", "blue")):
        (themes / theme).mkdir(parents=True)
    from PyQt5.QtGui import QImage, QColor
    for theme, name, color in (("default", "a.png", "red"), ("default", "b.png", "red"), ("night", "a.png", "blue")):
        img = QImage(4, 4, QImage.Format_ARGB32)
        img.fill(QColor(color))
        assert img.save(str(themes / theme / name))
    got = run_py("""
        import json
        from orvo._core import OrvApplication as A
        app = A(["prog"], True)
        A.setPrefixPath(%r, True)
        A.setThemeName("night")
        px = A.getThemePixmap("a.png").toImage().pixelColor(0, 0).name()
        icon = A.getThemeIcon("b.png")
        print(json.dumps([A.themeName(), A.iconPath("a.png"), A.iconPath("b.png"), px, icon.isNull(),
                          A.getThemeIcon("missing.png").isNull()]))
    """ % str(prefix))
    assert got[0] == "night"
    assert got[1] == str(themes / "night" / "a.png")
    assert got[2] == str(themes / "default" / "b.png")
    assert got[3] == "#0000ff"
    assert got[4] is False and got[5] is True


def test_skipped_gdal_drivers_are_really_gone_until_restored(run_py):
    got = run_py("""
        import ctypes, json
        from orvo._core import OrvApplication as A
        gdal = ctypes.CDLL("libgdal.so.32")
        gdal.GDALGetDriverByName.restype = ctypes.c_void_p
        A.initOrvo()
        before = bool(gdal.GDALGetDriverByName(b"GTiff"))
        A.skipGdalDriver("GTiff")
        skipped = [A.skippedGdalDrivers(), bool(gdal.GDALGetDriverByName(b"GTiff"))]
        A.restoreGdalDriver("GTiff")
        print(json.dumps([before, skipped, A.skippedGdalDrivers(), bool(gdal.GDALGetDriverByName(b"GTiff"))]))
    """)
    assert got == [True, [["GTiff"], False], [], True]


def test_max_threads_sets_the_global_pool(run_py):
    # In a child: whether Qt still has a global pool depends on what ran before.
    got = run_py("""
        import json, os
        from PyQt5.QtCore import QThreadPool
        from orvo._core import OrvApplication
        OrvApplication.setMaxThreads(3)
        out = [OrvApplication.maxThreads(), QThreadPool.globalInstance().maxThreadCount()]
        OrvApplication.setMaxThreads(0)
        out += [OrvApplication.maxThreads(), QThreadPool.globalInstance().maxThreadCount() == len(os.sched_getaffinity(0))]
        # "As many as there are" counts the cores the process may run on.
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        OrvApplication.setMaxThreads(0)
        out.append(QThreadPool.globalInstance().maxThreadCount())
        print(json.dumps(out))
    """)
    assert got == [3, 3, -1, True, 1]


def test_max_threads_without_a_global_pool(run_py):
    # An application destroyed before the pool was first used leaves Qt
    # without one: the value is kept, nothing crashes.
    got = run_py("""
        import json
        from PyQt5.QtCore import QCoreApplication, QThreadPool
        from orvo._core import OrvApplication
        app = QCoreApplication([])
        del app
        OrvApplication.setMaxThreads(3)
        print(json.dumps([OrvApplication.maxThreads(), QThreadPool.globalInstance() is None]))
    """)
    assert got == [3, True]


def test_settings_changed_signal_and_python_overrides(run_py):
    got = run_py("""
        import json
        from PyQt5.QtCore import QEvent, QCoreApplication, QObject
        from orvo._core import OrvApplication as A
        class App(A):
            seen = []
            def notify(self, receiver, event):
                if event.type() == QEvent.User:
                    self.seen.append("notify")
                return super().notify(receiver, event)
        app = App(["prog"], True)
        calls = []
        app.settingsChanged.connect(lambda: calls.append("changed"))
        app.emitSettingsChanged()
        receiver = QObject()
        A.setFileOpenEventReceiver(receiver)
        A.setFileOpenEventReceiver(None)
        QCoreApplication.sendEvent(QObject(), QEvent(QEvent.User))
        print(json.dumps([calls, App.seen, A.endian() == A.NDR, A.shortNameRegExp().exactMatch("a_b.1"),
                          A.shortNameRegExp().exactMatch("1ab")]))
    """)
    assert got == [["changed"], ["notify"], True, True, False]
