"""What the render benchmarks share: the environment they run in (a
private data folder, the offscreen platform, the build whose test layers
they draw), the rendering tests' helpers on the path, and the rendering of
map settings by a job."""
import os
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.environ.setdefault("ORVO_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "rendering"))

from benchtools import render_job as run  # noqa: E402,F401
