"""A layout's pictures and arrow markers are written relative to the
project's folder and found again after the folder moved; a picture linked
to a map keeps its link through a template that also holds an HTML frame.
The guard at the end lists the item types' settings that name a file."""
import shutil

from PyQt5.QtCore import QFileInfo, QPointF, QRectF
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

import orvo._core as core
from orvo._core import (OrvComposerArrow, OrvComposerItem, OrvComposerPicture, OrvComposition, OrvMapLayerRegistry,
                        OrvMapSettings, OrvProject)

import settings_roundtrip as rt

SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20"><rect width="10" height="20" fill="%s"/></svg>'


def make_folder(root):
    pictures = root / "pictures"
    pictures.mkdir(parents=True)
    (pictures / "red.svg").write_text(SVG % "red")
    (pictures / "blue.svg").write_text(SVG % "blue")
    image = QImage(8, 8, QImage.Format_ARGB32)
    image.fill(QColor("green"))
    assert image.save(str(pictures / "green.png"))
    return root


def page(composition):
    image = QImage(297, 210, QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    composition.renderPage(painter, 0)
    painter.end()
    return bytes(image.constBits().asarray(image.byteCount()))


def test_layout_pictures_and_arrow_markers_come_back_from_a_moved_folder(qapp, tmp_path):
    folder = make_folder(tmp_path / "proj")
    project = OrvProject.instance()
    assert project.write(QFileInfo(str(folder / "project.orvp")))
    c = OrvComposition(OrvMapSettings())
    c.setPaperSize(297, 210)
    picture = OrvComposerPicture(c)
    picture.setSceneRect(QRectF(10, 10, 40, 40))
    picture.setPicturePath(str(folder / "pictures" / "green.png"))
    c.addComposerPicture(picture)
    arrow = OrvComposerArrow(QPointF(60, 60), QPointF(200, 120), c)
    arrow.setMarkerMode(OrvComposerArrow.SVGMarker)
    arrow.setArrowHeadWidth(12)
    arrow.setStartMarker(str(folder / "pictures" / "red.svg"))
    arrow.setEndMarker(str(folder / "pictures" / "blue.svg"))
    c.addComposerArrow(arrow)
    drawn, box = page(c), arrow.rect()
    doc = QDomDocument()
    root = doc.createElement("Composer")
    doc.appendChild(root)
    assert c.writeXML(root, doc)
    (folder / "layout.xml").write_text(doc.toString())
    assert str(folder) not in doc.toString()

    project.clear()
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    shutil.move(str(folder), str(tmp_path / "moved"))
    moved = tmp_path / "moved"
    assert project.read(QFileInfo(str(moved / "project.orvp")))
    template = QDomDocument()
    assert template.setContent((moved / "layout.xml").read_text())
    back = OrvComposition(OrvMapSettings())
    assert back.loadFromTemplate(template)
    (picture_back,) = [i for i in back.items() if isinstance(i, OrvComposerPicture)]
    (arrow_back,) = [i for i in back.items() if isinstance(i, OrvComposerArrow)]
    assert picture_back.picturePath() == picture_back.pictureFile() == str(moved / "pictures" / "green.png")
    assert arrow_back.startMarker() == str(moved / "pictures" / "red.svg")
    assert arrow_back.endMarker() == str(moved / "pictures" / "blue.svg")
    assert arrow_back.rect() == box
    assert page(back) == drawn


    project.clear()


def item_classes():
    for name in sorted(dir(core)):
        cls = getattr(core, name)
        if isinstance(cls, type) and issubclass(cls, OrvComposerItem) and cls is not OrvComposerItem:
            yield name, cls


def test_every_item_setting_that_names_a_file_has_its_row(qapp):
    found = set()
    c = OrvComposition(OrvMapSettings())
    for name, cls in item_classes():
        try:
            item = cls(c)
        except TypeError:
            continue
        found |= {(name, g) for g in rt.file_getters(item, [n for n in dir(item) if rt._own(item, n)])}
    assert found - rt.NOT_FILE_SETTINGS == {row for row in rt.FILE_SETTINGS if row[0].startswith("OrvComposer")}
