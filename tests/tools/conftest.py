import os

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
