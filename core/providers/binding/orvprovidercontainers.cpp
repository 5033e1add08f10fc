#include "sipAPI_core.h"

bool orvoVariantFromPy(PyObject *obj, QVariant &out)
{
    if (obj == Py_None)
    {
        out = QVariant();
        return true;
    }
    int state, err = 0;
    QVariant *v = reinterpret_cast<QVariant *>(sipForceConvertToType(obj, sipType_QVariant, NULL, 0, &state, &err));
    if (err)
        return false;
    out = *v;
    sipReleaseType(v, sipType_QVariant, state);
    return true;
}

bool orvoAttributeMapFromPy(PyObject *obj, QMap<int, QVariant> &out)
{
    return orvoFromIntKeyDict(obj, out, orvoVariantFromPy);
}

PyObject *orvoAttributeMapToPy(const QMap<int, QVariant> &map)
{
    return orvoToIntKeyDict(map, orvoVariantToPython);
}
