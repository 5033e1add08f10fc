"""Signal arguments reach Python slots as objects of their own: a slot may
keep what it was given and use it after the signal returned. Documents and
elements are shared, so a slot still writes into the emitter's document.
Every argument type is known to Qt, so a signal emitted on one thread
reaches a slot on another."""
import importlib

from PyQt5 import sip
from PyQt5.QtCore import QMetaMethod, QMetaType, QObject

import orvo._core as core
import orvo._server as server

MODULES = [core] + [importlib.import_module("PyQt5." + m)
                    for m in ("QtCore", "QtGui", "QtWidgets", "QtXml", "QtNetwork", "QtSql")]


def wrapped_class(name):
    """The wrapped class a C++ type name stands for, or None (a value type
    converted to a Python value, an enumeration or an unknown name)."""
    for module in MODULES:
        obj = module
        for part in name.split("::"):
            obj = getattr(obj, part, None)
        if isinstance(obj, sip.wrappertype):
            return obj
    return None


def signals(modules=(core,)):
    """(class name, signature, parameter types) of every signal the modules
    declare."""
    seen = set()
    for cls in [c for module in modules for c in vars(module).values()]:
        if not (isinstance(cls, sip.wrappertype) and issubclass(cls, QObject)):
            continue
        meta = cls.staticMetaObject
        for i in range(meta.methodOffset(), meta.methodCount()):
            m = meta.method(i)
            key = (meta.className(), bytes(m.methodSignature()).decode())
            if m.methodType() == QMetaMethod.Signal and key not in seen:
                seen.add(key)
                yield key + ([bytes(t).decode() for t in m.parameterTypes()],)


def test_every_signal_hands_python_a_copy_of_its_value_arguments():
    # PyQt5 copies an argument of a wrapped class only when it is passed by
    # value (or const reference) and its type is known to Qt's meta-type
    # system; otherwise the slot gets the emitter's own object.
    found, wrong = 0, []
    for owner, signature, types in signals():
        for t in types:
            if t.endswith("*") or wrapped_class(t.rstrip("&")) is None:
                continue
            found += 1
            if t.endswith("&") or QMetaType.type(t) == 0:
                wrong.append("%s::%s: %s" % (owner, signature, t))
    assert found >= 10 and not wrong


def test_every_signal_argument_type_is_known_to_qt():
    # A queued connection (a signal emitted on another thread than its
    # receiver's) copies each argument through the meta-type Qt knows by the
    # name the signal spells; an unknown one drops the signal. An argument
    # by non-const reference is the receiver's to write, and never queued.
    found, unknown = 0, []
    for owner, signature, types in signals((core, server)):
        for t in types:
            if t.endswith("&"):
                continue
            found += 1
            if QMetaType.type(t) == 0:
                unknown.append("%s::%s: %s" % (owner, signature, t))
    assert found >= 200 and not unknown, unknown


ACROSS_THREADS = '''
import json, threading
from PyQt5.QtCore import QEventLoop, QObject, QTimer, QVariant
from orvo._core import *
app = OrvApplication([], False)
registry = OrvMapLayerRegistry.instance()
got = {}

class Receiver(QObject):
    # Lives on the main thread: what a worker thread emits is queued to it.
    def keep(self, kind, value):
        got[kind] = value
        if len(got) == len(KINDS):
            loop.quit()
    def layers(self, layers):
        self.keep("QList<OrvMapLayer*>", sorted(l.name() for l in layers))
    def feature(self, fid):
        self.keep("OrvFeatureId", fid)
    def selection(self, selected, deselected, clear):
        self.keep("OrvFeatureIds", sorted(selected))
    def features(self, layer_id, features):
        self.keep("OrvFeatureList", [f.attributes() for f in features])
    def geometries(self, layer_id, geometries):
        self.keep("OrvGeometryMap", {str(k): g.exportToWkt(0) for k, g in geometries.items()})
    def attributes_added(self, layer_id, fields):
        self.keep("QList<OrvField>", [f.name() for f in fields])
    def attributes_deleted(self, layer_id, indexes):
        self.keep("OrvAttributeList", list(indexes))
    def values(self, layer_id, changes):
        self.keep("OrvChangedAttributesMap", {str(k): v for k, v in changes.items()})

KINDS = ["QList<OrvMapLayer*>", "OrvFeatureId", "OrvFeatureIds", "OrvFeatureList", "OrvGeometryMap",
         "QList<OrvField>", "OrvAttributeList", "OrvChangedAttributesMap"]
receiver = Receiver()
registry.layersAdded.connect(receiver.layers)
on_main = threading.get_ident()

def work():
    layer = OrvVectorLayer("Point?crs=epsg:4326&field=name:string&field=n:integer", "worked", "memory")
    layer.featureAdded.connect(receiver.feature)
    layer.selectionChanged.connect(receiver.selection)
    layer.committedFeaturesAdded.connect(receiver.features)
    layer.committedGeometriesChanges.connect(receiver.geometries)
    layer.committedAttributesAdded.connect(receiver.attributes_added)
    layer.committedAttributesDeleted.connect(receiver.attributes_deleted)
    layer.committedAttributeValuesChanges.connect(receiver.values)
    layer.startEditing()
    f = OrvFeature(layer.fields())
    f.setAttributes(["a", 1])
    f.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
    layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    fid = next(layer.getFeatures()).id()
    layer.startEditing()
    layer.changeGeometry(fid, OrvGeometry.fromWkt("POINT(3 4)"))
    layer.changeAttributeValue(fid, 1, 7)
    layer.addAttribute(OrvField("extra", QVariant.Int))
    assert layer.commitChanges(), layer.commitErrors()
    layer.startEditing()
    layer.deleteAttribute(2)
    assert layer.commitChanges(), layer.commitErrors()
    layer.selectByIds([fid])
    registry.addMapLayers([layer], False)
    assert threading.get_ident() != on_main

loop = QEventLoop()
QTimer.singleShot(20000, loop.quit)
worker = threading.Thread(target=work)
worker.start()
worker.join()
loop.exec_()
print(json.dumps(got))
'''


def test_signals_of_each_container_kind_reach_a_slot_on_another_thread(run_py):
    got = run_py(ACROSS_THREADS)
    fid = got["OrvFeatureIds"][0]
    assert isinstance(got.pop("OrvFeatureId"), int)
    assert got == {
        "QList<OrvMapLayer*>": ["worked"],
        "OrvFeatureIds": [fid],
        "OrvFeatureList": [["a", 1]],
        "OrvGeometryMap": {str(fid): "Point (3 4)"},
        "QList<OrvField>": ["extra"],
        "OrvAttributeList": [2],
        "OrvChangedAttributesMap": {str(fid): {"1": 7}},
    }


KEEP_GEOMETRY = '''
import json
from orvo._core import *
layer = OrvVectorLayer("Point?crs=epsg:4326", "p", "memory")
f = OrvFeature()
f.setGeometry(OrvGeometry.fromWkt("POINT(1 2)"))
layer.dataProvider().addFeatures([f])
kept = []
layer.geometryChanged.connect(lambda fid, g: kept.append(g))
layer.startEditing()
layer.editBuffer().geometryChanged.connect(lambda fid, g: kept.append(g))
fid = next(layer.getFeatures()).id()
layer.changeGeometry(fid, OrvGeometry.fromWkt("POINT(3 4)"))
layer.changeGeometry(fid, OrvGeometry.fromWkt("POINT(5 6)"))
layer.rollBack()
noise = [OrvGeometry.fromWkt("LINESTRING(0 0, %d 1)" % i) for i in range(200)]
print(json.dumps([g.exportToWkt(0) for g in kept]))
'''


def test_a_kept_geometry_outlives_the_signal(run_py):
    wkts = run_py(KEEP_GEOMETRY)
    # Each change reaches both slots; the roll back restores the point.
    assert wkts[:4] == ["Point (3 4)"] * 2 + ["Point (5 6)"] * 2
    assert wkts[-1] == "Point (1 2)"


KEEP_DOCUMENTS = '''
import json, os
from PyQt5.QtCore import QFileInfo
from orvo._core import *
app = OrvApplication([], False)
project = OrvProject.instance()
layer = OrvVectorLayer("Point?crs=epsg:4326", "points", "memory")
OrvMapLayerRegistry.instance().addMapLayer(layer)
kept = {}

def write_project(doc):
    doc.documentElement().appendChild(doc.createElement("fromslot"))
    kept["written"] = doc

def write_layer(layer, element, doc):
    element.setAttribute("slotmark", "1")
    kept["layer element"] = element

def write_symbology(element, doc, message):
    element.appendChild(doc.createElement("symbologymark"))
    kept["symbology element"] = element

project.writeProject.connect(write_project)
project.writeMapLayer.connect(write_layer)
layer.writeCustomSymbology.connect(write_symbology)
project.readProject.connect(lambda doc: kept.__setitem__("read", doc))
project.readMapLayer.connect(lambda layer, element: kept.__setitem__("read element", element))
name = os.path.abspath("p.orvp")
assert project.write(QFileInfo(name))
text = open(name).read()
assert project.read(QFileInfo(name))
project.clear()
noise = [("x" * 1000) + str(i) for i in range(2000)]
print(json.dumps({
    "file": ["<fromslot" in text, 'slotmark="1"' in text, "<symbologymark" in text],
    "written": kept["written"].documentElement().elementsByTagName("fromslot").count(),
    "read": kept["read"].documentElement().elementsByTagName("fromslot").count(),
    "layer element": kept["layer element"].attribute("slotmark"),
    "read element": kept["read element"].attribute("slotmark"),
    "symbology element": kept["symbology element"].elementsByTagName("symbologymark").count() > 0,
}))
'''


def test_document_slots_write_into_the_project_and_may_keep_what_they_get(run_py):
    assert run_py(KEEP_DOCUMENTS) == {
        "file": [True, True, True], "written": 1, "read": 1,
        "layer element": "1", "read element": "1", "symbology element": True,
    }
