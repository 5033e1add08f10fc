"""Orvo: GIS scripting from Python.

The classes live in the extension modules ``orvo._core`` (and ``orvo._server``
for the map server); ``from orvo._core import *`` is the usual start.
"""
