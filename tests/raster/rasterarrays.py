"""A raster interface written in Python that serves numpy arrays (one per
band) over a fixed extent, nearest cell, so that renderers and filters can
be checked against numpy without a file."""
import numpy as np

from orvo._core import Orvo, OrvRasterBlock, OrvRasterInterface, OrvRectangle

NODATA = -9999.0


class ArrayInterface(OrvRasterInterface):
    def __init__(self, bands, extent=None):
        super().__init__()
        self.bands = [np.asarray(b, dtype=np.float64) for b in bands]
        rows, cols = self.bands[0].shape
        self.ext = extent or (0.0, 0.0, float(cols), float(rows))

    def bandCount(self):
        return len(self.bands)

    def dataType(self, band):
        return Orvo.Float64

    def clone(self):
        return ArrayInterface(self.bands, self.ext)

    def extent(self):
        return OrvRectangle(*self.ext)

    def capabilities(self):
        return OrvRasterInterface.Size

    def xSize(self):
        return self.bands[0].shape[1]

    def ySize(self):
        return self.bands[0].shape[0]

    def block(self, band, ext, width, height):
        out = OrvRasterBlock(Orvo.Float64, width, height, NODATA)
        data = self.bands[band - 1]
        rows, cols = data.shape
        x0, y0, x1, y1 = self.ext
        xs = ext.xMinimum() + (np.arange(width) + 0.5) * ext.width() / width
        ys = ext.yMaximum() - (np.arange(height) + 0.5) * ext.height() / height
        c = np.floor((xs - x0) / (x1 - x0) * cols).astype(int)
        r = np.floor((y1 - ys) / (y1 - y0) * rows).astype(int)
        sub = np.full((height, width), NODATA)
        ok_c = (c >= 0) & (c < cols)
        ok_r = (r >= 0) & (r < rows)
        sub[np.ix_(ok_r, ok_c)] = data[np.ix_(r[ok_r], c[ok_c])]
        memoryview(out.bits())[:] = sub.astype(np.float64).tobytes()
        return out


def block_rgba(block):
    """(h, w, 4) array of r, g, b, a (premultiplied) of a colour block."""
    raw = np.frombuffer(bytes(memoryview(block.bits())[:block.width() * block.height() * 4]), dtype=np.uint32)
    raw = raw.reshape(block.height(), block.width())
    return np.stack([(raw >> 16) & 255, (raw >> 8) & 255, raw & 255, raw >> 24], axis=-1).astype(int)
