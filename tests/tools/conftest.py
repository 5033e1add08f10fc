import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def bin_dir(build_dir):
    return os.path.join(build_dir, "bin")


@pytest.fixture(scope="session")
def navrec(bin_dir):
    path = os.path.join(bin_dir, "navrec")
    if not os.path.exists(path):
        pytest.fail("navrec is not built: %s" % path)
    return path


def run(argv, timeout=120, **kw):
    """Runs a tool and gives its CompletedProcess (stdout and stderr bytes)."""
    return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, **kw)
