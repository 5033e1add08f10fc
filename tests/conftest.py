import os
import sys

# The built package lives in the build tree; scripts/test puts it on
# PYTHONPATH, and this keeps a plain `pytest` from the repo root working too.
_build = os.environ.get("ORVO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "build"))
_python = os.path.join(os.path.abspath(_build), "python")
if _python not in sys.path:
    sys.path.insert(0, _python)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import pytest  # noqa: E402


@pytest.fixture(scope="session")
def build_dir():
    """The build tree, where the tools and libraries are."""
    return os.path.abspath(_build)
