"""Shapefiles put together byte by byte, for cases OGR's writer never
produces: rings of either orientation, unclosed rings, parts of one point,
records out of order in the .shp, deleted rows, odd DBF values."""
import struct

NULL, POINT, POLYLINE, POLYGON, MULTIPOINT, POINTZ = 0, 1, 3, 5, 8, 11


def _bbox(points):
    xs = [p[0] for p in points] or [0.0]
    ys = [p[1] for p in points] or [0.0]
    return min(xs), min(ys), max(xs), max(ys)


def shape_content(kind, parts=(), bbox=None):
    """The content of one .shp record (shape type first, no record header)."""
    if kind == NULL:
        return struct.pack("<i", NULL)
    if kind == POINT:
        (x, y), = parts[0]
        return struct.pack("<idd", POINT, x, y)
    if kind == POINTZ:
        (x, y, z), = parts[0]
        return struct.pack("<idddd", POINTZ, x, y, z, 0.0)
    points = [p for part in parts for p in part]
    box = bbox or _bbox(points)
    if kind == MULTIPOINT:
        out = struct.pack("<i4di", MULTIPOINT, *box, len(points))
    else:
        out = struct.pack("<i4dii", kind, *box, len(parts), len(points))
        start = 0
        for part in parts:
            out += struct.pack("<i", start)
            start += len(part)
    for x, y in points:
        out += struct.pack("<dd", x, y)
    return out


def _header(kind, length_bytes, box):
    return struct.pack(">i5ii", 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack("<ii4d4d", 1000, kind, *box, 0, 0, 0, 0)


def write_shp(base, kind, contents, order=None, bounds=(-1000.0, -1000.0, 1000.0, 1000.0)):
    """Writes base.shp and base.shx from record contents; order gives the
    sequence of the records in the .shp (the .shx stays in record order),
    bounds the box the headers claim."""
    order = list(order) if order is not None else list(range(len(contents)))
    body = b""
    offsets = {}
    for i in order:
        offsets[i] = 100 + len(body)
        body += struct.pack(">ii", i + 1, len(contents[i]) // 2) + contents[i]
    box = bounds
    with open(base + ".shp", "wb") as f:
        f.write(_header(kind, 100 + len(body), box) + body)
    index = b"".join(struct.pack(">ii", offsets[i] // 2, len(contents[i]) // 2) for i in range(len(contents)))
    with open(base + ".shx", "wb") as f:
        f.write(_header(kind, 100 + len(index), box) + index)


def write_dbf(base, fields, rows, deleted=(), encoding_byte=0):
    """fields: (name, type letter, width, decimals); rows: raw byte values,
    padded with blanks to the field's width."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = struct.pack("<BBBBIHH20x", 3, 124, 1, 1, len(rows), header_length, record_length)
    out = out[:29] + bytes([encoding_byte]) + out[30:]
    for name, kind, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    out += b"\r"
    for i, row in enumerate(rows):
        out += b"*" if i in deleted else b" "
        for (name, kind, width, decimals), value in zip(fields, row):
            out += value.ljust(width, b" ")[:width]
    out += b"\x1a"
    with open(base + ".dbf", "wb") as f:
        f.write(out)
