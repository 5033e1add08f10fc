#include "sipAPI_core.h"

PyObject *orvoRegisteredFunctions()
{
    static PyObject *d = PyDict_New();
    return d;
}
