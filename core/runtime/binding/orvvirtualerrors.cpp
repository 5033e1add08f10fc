#include "sipAPI_core.h"

#include "runtime/orvoverridefailures.h"

void orvoReportPythonError()
{
    // Native callers that must not go on with the default result look here.
    OrvOverrideFailures::note();

    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type)
        return;
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb)
        PyException_SetTraceback(value, tb);

    bool shown = false;
    PyObject *hook = PySys_GetObject("excepthook");  // borrowed
    if (hook && hook != Py_None)
    {
        PyObject *res = PyObject_CallFunctionObjArgs(hook, type, value ? value : Py_None, tb ? tb : Py_None, NULL);
        if (res)
        {
            Py_DECREF(res);
            shown = true;
        }
        else
            PyErr_Clear();
    }
    if (!shown)
        PyErr_Display(type, value, tb);

    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
}
