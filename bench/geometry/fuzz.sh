#!/usr/bin/env bash
# Fuzzes the WKB and WKT readers for a bounded time under AddressSanitizer:
#   bench/geometry/fuzz.sh [seconds]
# Needs clang (libFuzzer) and a build in build/ (for the rest of the core
# library). Crashing inputs are written to build/fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-60}
out=build/fuzz
mkdir -p "$out/corpus"
geom=core/geometry
srcs=$(ls $geom/orv{wkbtypes,wkbptr,abstractgeometryv2,pointv2,curvev2,pointsequencecurvev2,linestringv2,circularstringv2,compoundcurvev2,surfacev2,curvepolygonv2,polygonv2,geometrycollectionv2,multigeometries,geometryutils}.cpp)
incs="-Icore/runtime -Icore/types -Icore/crs -Icore/app -I$geom $(pkg-config --cflags Qt5Core Qt5Gui Qt5Xml proj)"
clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address $incs bench/geometry/fuzz_geometry.cpp $srcs \
  -o "$out/fuzz_geometry" -Lbuild/lib -lorvo_core $(pkg-config --libs Qt5Core Qt5Gui Qt5Xml) -Wl,-rpath,"$PWD/build/lib"
# Seeds: one geometry of each kind, and collections nested about as deep as
# geometries may be (200 levels) and deeper, as WKB and WKT.
/usr/bin/python3 - "$out/corpus" <<'PY'
import struct
import sys
from osgeo import ogr
for i, wkt in enumerate([
        "POINT ZM (1 2 3 4)", "LINESTRING (0 0, 1 1)", "POLYGON ((0 0, 1 0, 1 1, 0 0), (0.2 0.1, 0.3 0.1, 0.3 0.2, 0.2 0.1))",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))", "GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (0 0, 1 1))",
        "CIRCULARSTRING (0 0, 1 1, 2 0)", "COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0))",
        "CURVEPOLYGON (CIRCULARSTRING (0 0, 2 0, 0 0))", "MULTICURVE ((0 0, 1 1))", "MULTISURFACE (((0 0, 1 0, 1 1, 0 0)))"]):
    g = ogr.CreateGeometryFromWkt(wkt)
    open("%s/wkb%d" % (sys.argv[1], i), "wb").write(bytes(g.ExportToIsoWkb(ogr.wkbXDR if i % 2 else ogr.wkbNDR)))
    open("%s/wkt%d" % (sys.argv[1], i), "w").write(wkt)
point = struct.pack("<BIdd", 1, 1, 3.0, 4.0)
square = struct.pack("<BII", 1, 3, 1) + struct.pack("<I", 4) + struct.pack("<8d", 0, 0, 1, 0, 1, 1, 0, 0)
compound = struct.pack("<BII", 1, 9, 1) + struct.pack("<BII", 1, 2, 2) + struct.pack("<4d", 0, 0, 1, 1)
curved = struct.pack("<BII", 1, 10, 1) + compound
for levels in (150, 199, 200, 201, 400):
    for name, leaf, leafLevels in (("point", point, 1), ("polygon", square, 2), ("curvepolygon", curved, 3)):
        chain = max(0, levels - leafLevels)
        open("%s/deep_wkb_%s_%d" % (sys.argv[1], name, levels), "wb").write(struct.pack("<BII", 1, 7, 1) * chain + leaf)
    big = struct.pack(">BII", 0, 7, 1) * (levels - 1) + struct.pack(">BIdd", 0, 1, 3.0, 4.0)
    open("%s/deep_wkb_xdr_%d" % (sys.argv[1], levels), "wb").write(big)
    open("%s/deep_wkt_%d" % (sys.argv[1], levels), "w").write("GEOMETRYCOLLECTION (" * (levels - 1) + "POINT (1 2)" + ")" * (levels - 1))
open("%s/deep_wkt_brackets" % sys.argv[1], "w").write("MULTIPOLYGON " + "(" * 3000 + "0 0, 1 0, 1 1, 0 0" + ")" * 3000)
# The crash once reported: 100,000 levels (read whole below, truncated to -max_len while fuzzing).
open("%s/deep_wkb_100000" % sys.argv[1], "wb").write(struct.pack("<BII", 1, 7, 1) * 100000 + point)
PY
# The deep seeds once each, whole.
(cd "$out" && ./fuzz_geometry corpus/deep_*)
cd "$out" && ./fuzz_geometry -max_total_time="$secs" -max_len=4096 -rss_limit_mb=2048 corpus
