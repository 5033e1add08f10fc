/*
 * Accepts a null, None or Python-owned wrapper; any other sets ValueError and returns false.
 */
#include "sipAPI_core.h"

bool orvoEffectIsFree(PyObject *wrapper)
{
    if (!wrapper || wrapper == Py_None || sipIsPyOwned((sipSimpleWrapper *)wrapper))
        return true;
    PyErr_SetString(PyExc_ValueError, "the effect already belongs to another stack, symbol layer or renderer");
    return false;
}
