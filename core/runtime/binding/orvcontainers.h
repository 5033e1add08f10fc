#ifndef ORVO_BINDING_RUNTIME_ORVCONTAINERS_H
#define ORVO_BINDING_RUNTIME_ORVCONTAINERS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>
#include <QVector>
#include <QSet>
#include <QString>
#include <QDateTime>

// Iterates over any Python iterable but str and bytes, reading each item as
// a 64-bit integer, and hands it to add(). Returns false with a Python error
// set when an item is not an integer or iteration fails.
template<typename Add>
bool orvoForEachInteger(PyObject *obj, const char *expected, Add add)
{
    PyObject *iter = PyObject_GetIter(obj);
    if (!iter)
        return false;
    for (Py_ssize_t i = 0;; ++i)
    {
        PyObject *itm = PyIter_Next(iter);
        if (!itm)
            break;
        long long v = -1;
        if (PyLong_Check(itm) || PyIndex_Check(itm))
            v = PyLong_AsLongLong(itm);
        else
            PyErr_Format(PyExc_TypeError, "index %zd has type '%s' but '%s' is expected", i, sipPyTypeName(Py_TYPE(itm)), expected);
        Py_DECREF(itm);
        if (v == -1 && PyErr_Occurred())
        {
            Py_DECREF(iter);
            return false;
        }
        add(v);
    }
    Py_DECREF(iter);
    return !PyErr_Occurred();
}

// True when obj can be iterated and is not a text or byte string, which
// would otherwise be taken apart character by character.
bool orvoIsIterable(PyObject *obj);

// A new Python list of ints from any native container of integers.
template<typename C>
PyObject *orvoIntegersToList(const C &c)
{
    PyObject *l = PyList_New(c.size());
    if (!l)
        return nullptr;
    Py_ssize_t i = 0;
    for (auto it = c.constBegin(); it != c.constEnd(); ++it, ++i)
    {
        PyObject *v = PyLong_FromLongLong(*it);
        if (!v)
        {
            Py_DECREF(l);
            return nullptr;
        }
        PyList_SET_ITEM(l, i, v);
    }
    return l;
}

// Nested Python lists (lists only, at every depth) of a wrapped value type,
// as native vectors: orvoFromLists() reads one level or a leaf value, and
// only checks when isErr is null.
template<typename T>
bool orvoFromLists(PyObject *obj, T &out, const sipTypeDef *td, int *isErr)
{
    if (!sipCanConvertToType(obj, td, SIP_NOT_NONE))
        return false;
    if (!isErr)
        return true;
    int state;
    T *v = reinterpret_cast<T *>(sipConvertToType(obj, td, nullptr, SIP_NOT_NONE, &state, isErr));
    if (*isErr)
        return false;
    out = *v;
    sipReleaseType(v, td, state);
    return true;
}

template<typename T>
bool orvoFromLists(PyObject *obj, QVector<T> &out, const sipTypeDef *td, int *isErr)
{
    if (!PyList_Check(obj))
        return false;
    const Py_ssize_t n = PyList_GET_SIZE(obj);
    if (isErr)
        out.reserve(n);
    for (Py_ssize_t i = 0; i < n; ++i)
    {
        T item;
        if (!orvoFromLists(PyList_GET_ITEM(obj, i), item, td, isErr))
            return false;
        if (isErr)
            out << item;
    }
    return true;
}

// The %ConvertToTypeCode of a mapped type of nested vectors.
template<typename C>
int orvoListsToType(PyObject *obj, C **cppPtr, const sipTypeDef *td, int *isErr, PyObject *transferObj)
{
    C value;
    if (!isErr)
        return orvoFromLists(obj, value, td, nullptr);
    if (!orvoFromLists(obj, value, td, isErr))
    {
        *isErr = 1;
        return 0;
    }
    *cppPtr = new C(value);
    return sipGetState(transferObj);
}

// Nested Python lists of copies of the values of nested native vectors.
template<typename T>
PyObject *orvoToLists(const T &value, const sipTypeDef *td)
{
    T *copy = new T(value);
    PyObject *o = sipConvertFromNewType(copy, td, nullptr);
    if (!o)
        delete copy;
    return o;
}

template<typename T>
PyObject *orvoToLists(const QVector<T> &values, const sipTypeDef *td)
{
    PyObject *l = PyList_New(values.size());
    for (int i = 0; l && i < values.size(); ++i)
    {
        PyObject *o = orvoToLists(values.at(i), td);
        if (!o)
        {
            Py_DECREF(l);
            return nullptr;
        }
        PyList_SET_ITEM(l, i, o);
    }
    return l;
}

// A new Python list of copies of the wrapped values of a native set.
template<typename T>
PyObject *orvoSetToList(const QSet<T> &set, const sipTypeDef *td, PyObject *transferObj)
{
    PyObject *l = PyList_New(set.size());
    if (!l)
        return nullptr;
    Py_ssize_t i = 0;
    for (auto it = set.constBegin(); it != set.constEnd(); ++it, ++i)
    {
        T *copy = new T(*it);
        PyObject *o = sipConvertFromNewType(copy, td, transferObj);
        if (!o)
        {
            delete copy;
            Py_DECREF(l);
            return nullptr;
        }
        PyList_SET_ITEM(l, i, o);
    }
    return l;
}

// A new native set of the values of a Python iterable (not a string); a
// wrong item raises TypeError naming its index. Null with *isErr set when
// it fails.
template<typename T>
QSet<T> *orvoSetFromIterable(PyObject *obj, const sipTypeDef *td, const char *expected, PyObject *transferObj, int *isErr)
{
    PyObject *iter = PyObject_GetIter(obj);
    if (!iter)
    {
        *isErr = 1;
        return nullptr;
    }
    QSet<T> *s = new QSet<T>;
    for (Py_ssize_t i = 0; !*isErr; ++i)
    {
        PyObject *itm = PyIter_Next(iter);
        if (!itm)
            break;
        int state;
        T *v = reinterpret_cast<T *>(sipForceConvertToType(itm, td, transferObj, SIP_NOT_NONE, &state, isErr));
        if (*isErr)
            PyErr_Format(PyExc_TypeError, "index %zd has type '%s' but '%s' is expected", i, sipPyTypeName(Py_TYPE(itm)), expected);
        else
        {
            s->insert(*v);
            sipReleaseType(v, td, state);
        }
        Py_DECREF(itm);
    }
    Py_DECREF(iter);
    if (*isErr || PyErr_Occurred())
    {
        *isErr = 1;
        delete s;
        return nullptr;
    }
    return s;
}

#endif
