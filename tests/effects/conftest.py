import os
import sys

import pytest

# The renderer tests use the symbology tests' memory layers and map renders.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "symbology"))


@pytest.fixture(autouse=True)
def empty_layer_registry():
    yield
    from orvo._core import OrvMapLayerRegistry
    OrvMapLayerRegistry.instance().removeAllMapLayers()
