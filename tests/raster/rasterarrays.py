"""A raster interface written in Python that serves numpy arrays (one per
band) over a fixed extent, nearest cell, so that renderers and filters can
be checked against numpy without a file; Horn's hillshade in numpy."""
import math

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


def hillshade_numpy(z, cell, azimuth, altitude, zfactor=1.0):
    # Neighbours beyond the raster take the cell's own height.
    p = np.pad(z, 1, mode="constant", constant_values=np.nan)

    def n(rows, cols):
        v = p[rows, cols]
        return np.where(np.isnan(v), z, v)

    a, b, c = n(slice(0, -2), slice(0, -2)), n(slice(0, -2), slice(1, -1)), n(slice(0, -2), slice(2, None))
    d, f = n(slice(1, -1), slice(0, -2)), n(slice(1, -1), slice(2, None))
    g, h, i = n(slice(2, None), slice(0, -2)), n(slice(2, None), slice(1, -1)), n(slice(2, None), slice(2, None))
    dzdx = ((c + 2 * f + i) - (a + 2 * d + g)) / (8 * cell) * zfactor
    dzdy = ((a + 2 * b + c) - (g + 2 * h + i)) / (8 * cell) * zfactor
    slope = np.arctan(np.hypot(dzdx, dzdy))
    aspect = np.arctan2(-dzdx, -dzdy)  # compass direction of the downhill slope
    zen = math.radians(90 - altitude)
    az = math.radians(azimuth)
    v = np.cos(zen) * np.cos(slope) + np.sin(zen) * np.sin(slope) * np.cos(az - aspect)
    return np.clip(np.floor(255 * np.clip(v, 0, 1) + 0.5), 0, 255)
