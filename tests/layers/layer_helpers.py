"""A small map layer written in Python: its symbology is one colour and a
line width, read and written as XML children of the node it is given."""
from orvo._core import OrvMapLayer


class ColourLayer(OrvMapLayer):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.colour = "red"
        self.width = 0.26
        self.setValid(True)

    def readSymbology(self, node, message):
        e = node.firstChildElement("colour")
        if e.isNull():
            return False, "no colour in the style"
        self.colour = e.text()
        self.width = float(e.attribute("width", "0"))
        return True, ""

    def writeSymbology(self, node, doc, message):
        e = doc.createElement("colour")
        e.setAttribute("width", repr(self.width))
        e.appendChild(doc.createTextNode(self.colour))
        node.appendChild(e)
        return True, ""
