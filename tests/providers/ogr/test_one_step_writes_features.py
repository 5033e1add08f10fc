"""Every feature the library writes through OGR goes through one step
(OrvOgrUtils::storeFeature), which refuses text a layer's encoding cannot
hold before OGR writes it with '?' in its place: the guard lists OGR's
feature writes in the sources, so a new writer that calls OGR itself fails
it."""
import os
import re

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
WRITES = re.compile(r"\bOGR_L_(?:CreateFeature|SetFeature|UpsertFeature|UpdateFeature)\s*\(|->\s*(?:CreateFeature|SetFeature|UpsertFeature|UpdateFeature)\s*\(")
THE_STEP = os.path.join("core", "providers", "orvogrutils.cpp")


def test_ogr_feature_writes_go_through_the_one_step():
    found = []
    for folder in ("core", "server", "tools"):
        for root, _, names in os.walk(os.path.join(REPO, folder)):
            for name in names:
                if not name.endswith((".cpp", ".h", ".sip", ".c")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if WRITES.search(line.split("//", 1)[0]):
                            found.append("%s:%d" % (os.path.relpath(path, REPO), number))
    # The step itself, and nothing else.
    assert found and all(place.startswith(THE_STEP + ":") for place in found), found
