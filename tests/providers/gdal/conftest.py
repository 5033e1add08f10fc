import pytest

from gdal_raster_files import make_tif


@pytest.fixture
def tif(tmp_path):
    counter = iter(range(1000))

    def make(array, **kw):
        return make_tif(tmp_path / ("r%d.tif" % next(counter)), array, **kw)
    return make


@pytest.fixture
def gdal_provider():
    from orvo._core import OrvProviderRegistry

    def open_(uri):
        return OrvProviderRegistry.instance().provider("gdal", uri)
    return open_
