import os

import pytest


@pytest.fixture(scope="session", autouse=True)
def orvo_user_dirs(tmp_path_factory):
    """Points the user data and settings folders (CRS databases, QSettings)
    at a temporary directory for the whole session."""
    base = tmp_path_factory.mktemp("xdg")
    saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
    os.environ["XDG_DATA_HOME"] = str(base / "data")
    os.environ["XDG_CONFIG_HOME"] = str(base / "config")
    yield base
    for key, value in saved.items():
        if value is None:
            os.environ.pop(key, None)
        else:
            os.environ[key] = value
