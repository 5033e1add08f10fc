import pytest

from orvo._core import OrvMapLayerRegistry


@pytest.fixture(autouse=True)
def empty_layer_registry():
    yield
    OrvMapLayerRegistry.instance().removeAllMapLayers()
