#include "sipAPI_core.h"

namespace
{
    // obj as a Python integer (a new reference), refusing text as the
    // generated setters do; null with the error set otherwise.
    PyObject *integerOf(PyObject *obj)
    {
        if (PyUnicode_Check(obj) || PyBytes_Check(obj))
        {
            PyErr_Format(PyExc_TypeError, "an integer is required, not '%s'", sipPyTypeName(Py_TYPE(obj)));
            return nullptr;
        }
        return PyNumber_Long(obj);
    }
}

bool orvoGpsInteger(PyObject *obj, int *out)
{
    PyObject *number = integerOf(obj);
    if (!number)
        return false;
    const unsigned long long bits = PyLong_AsUnsignedLongLongMask(number);
    Py_DECREF(number);
    if (PyErr_Occurred())
        return false;
    *out = static_cast<int>(static_cast<quint32>(bits));
    return true;
}

bool orvoGpsBool(PyObject *obj, bool *out)
{
    PyObject *number = integerOf(obj);
    if (!number)
        return false;
    const int truth = PyObject_IsTrue(number);
    Py_DECREF(number);
    if (truth < 0)
        return false;
    *out = truth != 0;
    return true;
}
