/*
 * Fits the header's integer-key dict templates to variants; orvoVariantFromPy() turns None into an
 * invalid QVariant before orvoToVariant() is reached.
 */
#include "sipAPI_core.h"

bool orvoVariantFromPy(PyObject *obj, QVariant &out)
{
    if (obj == Py_None)
    {
        out = QVariant();
        return true;
    }
    return orvoToVariant(obj, out);
}

bool orvoAttributeMapFromPy(PyObject *obj, QMap<int, QVariant> &out)
{
    return orvoFromIntKeyDict(obj, out, orvoVariantFromPy);
}

PyObject *orvoAttributeMapToPy(const QMap<int, QVariant> &map)
{
    return orvoToIntKeyDict(map, orvoVariantToPython);
}
