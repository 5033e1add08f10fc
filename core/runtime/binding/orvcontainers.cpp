/*
 * Tests iterability by requesting an iterator and dropping it unread.
 */
#include "sipAPI_core.h"

bool orvoIsIterable(PyObject *obj)
{
    if (PyUnicode_Check(obj) || PyBytes_Check(obj))
        return false;
    PyObject *iter = PyObject_GetIter(obj);
    if (!iter)
    {
        // False must leave no exception pending.
        PyErr_Clear();
        return false;
    }
    Py_DECREF(iter);
    return true;
}
