/*
 * Passes application names between C strings and Python objects. The setter stores a pointer into
 * a bytes object's own buffer, so it keeps a reference to that object per slot; slot must be 0 to
 * 2.
 */
#include "sipAPI_core.h"

#include "app/orvapplication.h"
// The last Python values assigned to the three name attributes; the native
// side points into their buffers.
static PyObject *orvoAppNameValues[3] = { nullptr, nullptr, nullptr };

PyObject *orvoGetAppName(const char *value)
{
    if (!value)
    {
        Py_INCREF(Py_None);
        return Py_None;
    }
    return PyUnicode_FromString(value);
}

int orvoSetAppName(const char **target, int slot, PyObject *value)
{
    PyObject *bytes;
    if (PyUnicode_Check(value))
        bytes = PyUnicode_AsUTF8String(value);
    else if (PyBytes_Check(value))
    {
        Py_INCREF(value);
        bytes = value;
    }
    else
    {
        PyErr_Format(PyExc_TypeError, "a str or bytes is expected, not '%s'", Py_TYPE(value)->tp_name);
        return -1;
    }
    if (!bytes)
        return -1;
    // A C string would end at the first zero byte and cut the name short.
    if (memchr(PyBytes_AS_STRING(bytes), 0, PyBytes_GET_SIZE(bytes)))
    {
        Py_DECREF(bytes);
        PyErr_SetString(PyExc_ValueError, "the name must not contain a null character");
        return -1;
    }
    *target = PyBytes_AS_STRING(bytes);
    // Released only now that *target no longer points into the old value.
    Py_XDECREF(orvoAppNameValues[slot]);
    orvoAppNameValues[slot] = bytes;
    return 0;
}

