"""Growth of a long layout's PDF export with its pages: a text table of
rows flowing over frames extended to the next page, two rows a page, at
three sizes 4x apart (about 250, 1,000 and 4,000 pages by default).
Ours alone (no peer lays out these pages); prints the export time, the
time a page, and the growth exponent log(t2/t1)/log(4) between sizes.
Every PDF is checked with poppler: its page count is the layout's, and its
last page holds the last row. Then the table shrinks to two rows, which
takes away the frames past them with the pages they leave empty
(timed once, with its exponent too).

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen \\
        /usr/bin/python3 bench/composer/bench_long_table.py [smallest pages]
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from benchtools import exponents, load, median_time, timed  # noqa: E402

from PyQt5.QtWidgets import QApplication  # noqa: E402

app = QApplication.instance() or QApplication([])

from orvo._core import (OrvComposerFrame, OrvComposerMultiFrame, OrvComposerTableColumn,  # noqa: E402
                        OrvComposerTextTableV2, OrvComposition, OrvMapSettings)

ROWS_A_PAGE = 2


def layout(pages):
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    table = OrvComposerTextTableV2(c, False)
    table.setColumns([OrvComposerTableColumn("Key"), OrvComposerTableColumn("Value")])
    frame = OrvComposerFrame(c, table, 10, 10, 80, 20)
    c.addItem(frame)
    c.addMultiFrame(table)
    table.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    rows = [["k%06d" % i, "v%d" % i] for i in range(ROWS_A_PAGE * pages)]
    table.setContents(rows)
    return c, table, rows


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 250
    folder = tempfile.mkdtemp(prefix="orvo-long-table-")
    times, sizes, shrinking = [], [], []
    for target in (smallest, 4 * smallest, 16 * smallest):
        c, table, rows = layout(target)
        pages = c.numPages()
        path = os.path.join(folder, "table%d.pdf" % target)
        t, ok = median_time(lambda: c.exportAsPDF(path))
        assert ok
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
        assert re.search(r"^Pages:\s+%d$" % pages, info, re.M), info
        last = subprocess.run(["pdftotext", "-f", str(pages), "-l", str(pages), path, "-"], capture_output=True,
                              text=True, check=True).stdout
        assert rows[-1][0] in last, last
        times.append(t)
        sizes.append(pages)
        print("  %d pages (%d rows): export %.3f s, %.2f ms a page (load %.1f)" % (pages, len(rows), t, 1000 * t / pages, load()),
              flush=True)
        ts, _ = timed(lambda: table.setContents(rows[:ROWS_A_PAGE]))
        assert table.frameCount() == c.numPages() <= 2
        shrinking.append(ts)
        print("  %d pages shrunk to two rows: %.3f s (load %.1f)" % (pages, ts, load()), flush=True)
        del c, table
        os.remove(path)
    print("PDF export of a long table: pages %s; exponent %s" % (sizes, ", ".join("%.2f" % e for e in exponents(sizes, times))))
    print("the table shrunk to two rows: pages %s; exponent %s" % (sizes, ", ".join("%.2f" % e for e in exponents(sizes, shrinking))))


if __name__ == "__main__":
    main()
