"""Growth of a long layout with its pages: a text table of rows flowing
over frames extended to the next page, two rows a page, at three sizes 4x
apart (about 250, 1,000 and 4,000 pages by default). Ours alone (no peer
lays out these pages); for each step it prints the time, the time a page,
and the growth exponent log(t2/t1)/log(4) between sizes:

- grow: a table of two rows given the rows of all the pages (the frames
  and pages it adds);
- pageIsEmpty: asked from Python of every page of the grown layout, and
  of every page again after a label was moved onto each tenth page;
- export: the PDF export, checked with poppler (its page count is the
  layout's and its last page holds the last row);
- shrink: the table cut to two rows, which takes away the frames past
  them with the pages they leave empty;
- grow again: the rows of all the pages once more.

Each step checks what it made: the frames and pages of the table, the
answers of pageIsEmpty (False on the pages holding a frame, True on a
page the test left empty).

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

from PyQt5.QtCore import QRectF  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

app = QApplication.instance() or QApplication([])

from orvo._core import (OrvComposerFrame, OrvComposerLabel, OrvComposerMultiFrame, OrvComposerTableColumn,  # noqa: E402
                        OrvComposerTextTableV2, OrvComposition, OrvMapSettings)

ROWS_A_PAGE = 2
STEPS = ("grow", "pageIsEmpty", "pageIsEmpty after moves", "export", "shrink", "grow again")


def layout():
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(210, 297)
    table = OrvComposerTextTableV2(c, False)
    table.setColumns([OrvComposerTableColumn("Key"), OrvComposerTableColumn("Value")])
    frame = OrvComposerFrame(c, table, 10, 10, 80, 20)
    c.addItem(frame)
    c.addMultiFrame(table)
    table.setResizeMode(OrvComposerMultiFrame.ExtendToNextPage)
    table.setContents([["k0", "v0"], ["k1", "v1"]])
    return c, table


def check_frames(c, table, pages):
    """One frame a page, the page count asked for, the frames' pages in order."""
    assert c.numPages() == table.frameCount() == pages, (c.numPages(), table.frameCount(), pages)
    assert [table.frame(i).page() for i in (0, pages - 1)] == [1, pages]
    assert c.pageIsEmpty(pages + 1) and not c.pageIsEmpty(pages)


def ask_every_page(c):
    return [c.pageIsEmpty(p) for p in range(1, c.numPages() + 1)]


def run(folder, target, times):
    c, table = layout()
    first = c.numPages()
    rows = [["k%06d" % i, "v%d" % i] for i in range(ROWS_A_PAGE * target)]

    t, _ = timed(lambda: table.setContents(rows))
    pages = c.numPages()
    check_frames(c, table, pages)
    times["grow"].append(t)

    t, answers = timed(lambda: ask_every_page(c))
    assert answers == [False] * pages
    times["pageIsEmpty"].append(t)

    # A label on the last page goes to each tenth page in turn, then past
    # the pages; the page a frame alone holds stays not empty.
    label = OrvComposerLabel(c)
    c.addComposerLabel(label)
    label.setText("moved")
    step = c.paperHeight() + c.spaceBetweenPages()

    def move_and_ask():
        for p in range(0, pages, 10):
            label.setSceneRect(QRectF(120, p * step + 30, 50, 10))
        label.setSceneRect(QRectF(120, (pages + 2) * step, 50, 10))
        return ask_every_page(c)

    t, answers = timed(move_and_ask)
    assert answers == [False] * pages
    times["pageIsEmpty after moves"].append(t)
    c.removeComposerItem(label, False)

    path = os.path.join(folder, "table%d.pdf" % target)
    t, ok = median_time(lambda: c.exportAsPDF(path))
    assert ok
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    assert re.search(r"^Pages:\s+%d$" % pages, info, re.M), info
    last = subprocess.run(["pdftotext", "-f", str(pages), "-l", str(pages), path, "-"], capture_output=True,
                          text=True, check=True).stdout
    assert rows[-1][0] in last, last
    os.remove(path)
    times["export"].append(t)

    t, _ = timed(lambda: table.setContents(rows[:ROWS_A_PAGE]))
    check_frames(c, table, first)
    times["shrink"].append(t)

    t, _ = timed(lambda: table.setContents(rows))
    check_frames(c, table, pages)
    times["grow again"].append(t)

    print("  %d pages (%d rows): %s (load %.1f)" % (
        pages, len(rows), ", ".join("%s %.3f s = %.3f ms a page" % (s, times[s][-1], 1000 * times[s][-1] / pages)
                                    for s in STEPS), load()), flush=True)
    return pages


def main():
    smallest = int(sys.argv[1]) if len(sys.argv) > 1 else 250
    folder = tempfile.mkdtemp(prefix="orvo-long-table-")
    times = {s: [] for s in STEPS}
    sizes = [run(folder, target, times) for target in (smallest, 4 * smallest, 16 * smallest)]
    for s in STEPS:
        print("%-24s pages %s; seconds %s; exponent %s" % (
            s, sizes, ", ".join("%.3f" % t for t in times[s]), ", ".join("%.2f" % e for e in exponents(sizes, times[s]))))
    os.rmdir(folder)


if __name__ == "__main__":
    main()
