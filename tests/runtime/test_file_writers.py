"""Files written by the library (layouts, projects, scale lists...) are
written aside and renamed over a regular file, so a failed write leaves the
old file whole; but what is not a regular file is never replaced by one: a
FIFO (or a device) is written in place, a symbolic link is followed."""
import os
import shutil
import stat
import tempfile
import textwrap
import threading

import pytest

# Each writer saves to the path `path` in a child interpreter and leaves its
# result in `ok`; `marker` is bytes every file it writes holds.
WRITERS = {
    "layout PDF": ("""
        from orvo._core import OrvComposition, OrvMapSettings
        composition = OrvComposition(OrvMapSettings())
        composition.setPaperSize(210, 297)
        ok = composition.exportAsPDF(path)
    """, b"%PDF-"),
    "project": ("""
        from PyQt5.QtCore import QFileInfo
        from orvo._core import OrvProject
        OrvProject.instance().setTitle("written through")
        ok = OrvProject.instance().write(QFileInfo(path))
    """, b"written through"),
    "scale list": ("""
        from orvo._core import OrvScaleUtils
        ok = OrvScaleUtils.saveScaleList(path, ["1:1000", "1:25000"], "")[0]
    """, b"1:25000"),
}


def child_code(writer, path, before=""):
    return textwrap.dedent("""
        import json
        from PyQt5.QtWidgets import QApplication
        import orvo._core
        app = QApplication([])
        path = %r
    """ % str(path)) + textwrap.dedent(before) + textwrap.dedent(WRITERS[writer][0]) + "\nprint(json.dumps(ok))\n"


class FifoReader(threading.Thread):
    """Reads a FIFO to its end, as a program consuming the output would."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.data = path, None
        self.start()

    def run(self):
        with open(self.path, "rb") as f:
            self.data = f.read()


@pytest.mark.parametrize("writer", sorted(WRITERS))
def test_a_fifo_stays_a_fifo_and_receives_the_file(run_py, tmp_path, writer):
    fifo = tmp_path / "out.fifo"
    os.mkfifo(fifo)
    reader = FifoReader(fifo)
    assert run_py(child_code(writer, fifo)) is True
    reader.join(30)
    assert not reader.is_alive()
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert WRITERS[writer][1] in reader.data
    assert [name for name in os.listdir(tmp_path) if name.startswith("out")] == ["out.fifo"]


@pytest.mark.parametrize("writer", sorted(WRITERS))
@pytest.mark.parametrize("target_exists", [True, False])
def test_a_symbolic_link_is_followed_and_stays_a_link(run_py, tmp_path, writer, target_exists):
    real = tmp_path / "real" / "file.out"
    real.parent.mkdir()
    if target_exists:
        real.write_bytes(b"old")
    chain = tmp_path / "chain"
    chain.symlink_to(real)
    link = tmp_path / "link"
    link.symlink_to("chain")  # relative, through a second link
    assert run_py(child_code(writer, link)) is True
    assert link.is_symlink() and os.readlink(link) == "chain"
    assert chain.is_symlink() and os.readlink(chain) == str(real)
    assert real.is_file() and not real.is_symlink()
    assert WRITERS[writer][1] in real.read_bytes()
    assert os.listdir(real.parent) == ["file.out"]


def test_a_regular_file_is_replaced_whole(run_py, tmp_path):
    target = tmp_path / "layout.pdf"
    target.write_bytes(b"old")
    old_inode = os.stat(target).st_ino
    keep_open = open(target, "rb")  # a reader of the old file keeps reading the old file
    try:
        assert run_py(child_code("layout PDF", target)) is True
        assert keep_open.read() == b"old"
    finally:
        keep_open.close()
    assert os.stat(target).st_ino != old_inode
    assert target.read_bytes().startswith(b"%PDF-")


# Ways for a write to fail: a folder the writer may not write in (the child
# drops root's rights, which ignore folder permissions), and a write cut
# short (a file size limit, as a full disk would).
FAILURES = {
    "unwritable folder": """
        import os
        os.chmod(os.path.dirname(path), 0o555)
        if os.geteuid() == 0:
            os.setgid(65534)
            os.setuid(65534)
    """,
    "write cut short": """
        import resource, signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))
    """,
}


@pytest.mark.parametrize("failure", sorted(FAILURES))
@pytest.mark.parametrize("writer", ["layout PDF", "project"])
def test_a_failed_write_reports_failure_and_keeps_the_old_file(run_py, failure, writer):
    # A folder that the unprivileged child can reach.
    folder = tempfile.mkdtemp(prefix="orvo-writers-")
    try:
        os.chmod(folder, 0o755)
        old = os.path.join(folder, "old.out")
        with open(old, "wb") as f:
            f.write(b"old")
        os.chmod(old, 0o644)
        assert run_py(child_code(writer, old, FAILURES[failure])) is False
        with open(old, "rb") as f:
            assert f.read() == b"old"
        assert os.listdir(folder) == ["old.out"]
    finally:
        os.chmod(folder, 0o755)
        shutil.rmtree(folder)


@pytest.mark.skipif(os.geteuid() != 0, reason="planting another user's link takes root")
@pytest.mark.parametrize("link_owner, followed", [("nobody", False), ("us", True)])
def test_a_link_in_a_shared_sticky_folder_is_followed_only_when_ours(run_py, planted_link, link_owner, followed):
    # As the kernel's protected-links rule has it, whatever the machine's
    # setting: a link that another user put in the temporary folder does not
    # send the file elsewhere.
    shared, link, victim = planted_link("scales.xml")
    if link_owner == "nobody":
        os.lchown(link, 65534, 65534)
    assert run_py(child_code("scale list", link)) is followed
    assert link.is_symlink() and os.readlink(link) == str(victim)
    assert (WRITERS["scale list"][1] in victim.read_bytes()) is followed
    assert os.listdir(shared) == ["scales.xml"]
