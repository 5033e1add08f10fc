#ifndef ORVO_BINDING_AUTH_ORVAUTHCONTAINERS_H
#define ORVO_BINDING_AUTH_ORVAUTHCONTAINERS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>
#include <QMap>
#include <QSslError>
#include <QStringList>
#include "auth/orvauthcertutils.h"

// A new Python list of the members of a native list of enumeration values.
template<typename E>
PyObject *orvoEnumListToPy(const QList<E> &values, const sipTypeDef *td)
{
    PyObject *l = PyList_New(values.size());
    for (int i = 0; l && i < values.size(); ++i)
    {
        PyObject *o = sipConvertFromEnum(static_cast<int>(values.at(i)), td);
        if (!o)
        {
            Py_DECREF(l);
            return nullptr;
        }
        PyList_SET_ITEM(l, i, o);
    }
    return l;
}

// The %ConvertToTypeCode of a list of enumeration values: a Python list of ints.
template<typename E>
int orvoEnumListFromPy(PyObject *obj, QList<E> **cppPtr, int *isErr, PyObject *transferObj)
{
    if (!isErr)
        return PyList_Check(obj);
    QList<E> *l = new QList<E>;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i)
    {
        PyObject *itm = PyList_GET_ITEM(obj, i);
        long v = PyLong_Check(itm) ? PyLong_AsLong(itm) : -1;
        if (!PyLong_Check(itm) || (v == -1 && PyErr_Occurred()))
        {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_TypeError, "index %zd has type '%s' but 'int' is expected", i, sipPyTypeName(Py_TYPE(itm)));
            delete l;
            *isErr = 1;
            return 0;
        }
        l->append(static_cast<E>(v));
    }
    *cppPtr = l;
    return sipGetState(transferObj);
}

#endif
