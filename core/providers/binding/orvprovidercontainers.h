#ifndef ORVO_BINDING_PROVIDERS_ORVPROVIDERCONTAINERS_H
#define ORVO_BINDING_PROVIDERS_ORVPROVIDERCONTAINERS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QMap>
#include <QVariant>
#include "geometry/orvgeometry.h"

// Reads a dict whose keys are integers; conv(value, out) reads one value.
template<typename K, typename V, typename Conv>
bool orvoFromIntKeyDict(PyObject *obj, QMap<K, V> &out, Conv conv)
{
    if (!PyDict_Check(obj))
    {
        PyErr_Format(PyExc_TypeError, "a dict is expected, not '%s'", sipPyTypeName(Py_TYPE(obj)));
        return false;
    }
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(obj, &pos, &key, &value))
    {
        if (!PyLong_Check(key))
        {
            PyErr_Format(PyExc_TypeError, "a key has type '%s' but 'int' is expected", sipPyTypeName(Py_TYPE(key)));
            return false;
        }
        const long long k = PyLong_AsLongLong(key);
        if (k == -1 && PyErr_Occurred())
            return false;
        V v;
        if (!conv(value, v))
            return false;
        out.insert(static_cast<K>(k), v);
    }
    return true;
}

// A new dict of the map; conv(value) makes a new reference or fails.
template<typename K, typename V, typename Conv>
PyObject *orvoToIntKeyDict(const QMap<K, V> &map, Conv conv)
{
    PyObject *d = PyDict_New();
    if (!d)
        return nullptr;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    {
        PyObject *k = PyLong_FromLongLong(it.key());
        PyObject *v = k ? conv(it.value()) : nullptr;
        const bool ok = v && PyDict_SetItem(d, k, v) == 0;
        Py_XDECREF(k);
        Py_XDECREF(v);
        if (!ok)
        {
            Py_DECREF(d);
            return nullptr;
        }
    }
    return d;
}

// A value of any type as a variant; None is a null variant.
bool orvoVariantFromPy(PyObject *obj, QVariant &out);

bool orvoAttributeMapFromPy(PyObject *obj, QMap<int, QVariant> &out);

PyObject *orvoAttributeMapToPy(const QMap<int, QVariant> &map);

#endif
