/*
 * Unpacks Python containers into native lists and maps of plain pointers, while the ownership of
 * the objects stays as it was. Items are checked before they are converted, and on false the
 * output may already hold the items before the bad one.
 */
#include "sipAPI_core.h"

bool orvoLentLayers(PyObject *seq, OrvSymbolLayerV2List &layers)
{
    // A str is also a sequence, and an empty one would pass as an empty list.
    if (seq == Py_None || !PySequence_Check(seq) || PyUnicode_Check(seq))
    {
        PyErr_SetString(PyExc_TypeError, "a list of OrvSymbolLayerV2 is expected");
        return false;
    }
    const Py_ssize_t n = PySequence_Size(seq);
    for (Py_ssize_t i = 0; i < n; ++i)
    {
        PyObject *item = PySequence_GetItem(seq, i);
        if (!item || !sipCanConvertToType(item, sipType_OrvSymbolLayerV2, SIP_NOT_NONE | SIP_NO_CONVERTORS))
        {
            Py_XDECREF(item);
            PyErr_SetString(PyExc_TypeError, "a list of OrvSymbolLayerV2 is expected");
            return false;
        }
        int err = 0;
        // No transfer object is given, and without convertors no temporary is created that would
        // have to be released.
        layers << reinterpret_cast<OrvSymbolLayerV2 *>(sipConvertToType(item, sipType_OrvSymbolLayerV2, nullptr, SIP_NOT_NONE | SIP_NO_CONVERTORS, nullptr, &err));
        Py_DECREF(item);
        if (err)
            return false;
    }
    return true;
}

bool orvoLentSymbols(PyObject *dict, QMap<QString, OrvSymbolV2 *> &symbols)
{
    if (!PyDict_Check(dict))
    {
        PyErr_SetString(PyExc_TypeError, "a dict of str to OrvSymbolV2 is expected");
        return false;
    }
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    // Key and value are borrowed here, so unlike the items above they are not released.
    while (PyDict_Next(dict, &pos, &key, &value))
    {
        if (!PyUnicode_Check(key) || !sipCanConvertToType(value, sipType_OrvSymbolV2, SIP_NOT_NONE | SIP_NO_CONVERTORS))
        {
            PyErr_SetString(PyExc_TypeError, "a dict of str to OrvSymbolV2 is expected");
            return false;
        }
        int err = 0;
        OrvSymbolV2 *s = reinterpret_cast<OrvSymbolV2 *>(sipConvertToType(value, sipType_OrvSymbolV2, nullptr, SIP_NOT_NONE | SIP_NO_CONVERTORS, nullptr, &err));
        if (err)
            return false;
        symbols.insert(QString::fromUtf8(PyUnicode_AsUTF8(key)), s);
    }
    return true;
}
