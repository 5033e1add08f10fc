#include "sipAPI_core.h"

// Python's date, datetime and time values as PyQt5 converts them where a
// QDate, QDateTime or QTime is expected: the generic variant conversion
// keeps them as opaque Python objects, which cannot be ordered. False for
// other values.
template<typename T> static bool orvoQtValue(PyObject *obj, const char *typeName, QVariant &out)
{
    const sipTypeDef *type = sipFindType(typeName);
    int state, err = 0;
    T *value = reinterpret_cast<T *>(sipConvertToType(obj, type, nullptr, SIP_NOT_NONE, &state, &err));
    if (!value || err)
    {
        if (value)
            sipReleaseType(value, type, state);
        PyErr_Clear();
        return false;
    }
    out = QVariant::fromValue(*value);
    sipReleaseType(value, type, state);
    return true;
}

static bool orvoDateTimeVariant(PyObject *obj, QVariant &out)
{
    // A datetime is a date too: it is tried first.
    if (sipGetDateTime(obj, nullptr, nullptr))
        return orvoQtValue<QDateTime>(obj, "QDateTime", out);
    if (sipGetDate(obj, nullptr))
        return orvoQtValue<QDate>(obj, "QDate", out);
    if (sipGetTime(obj, nullptr))
        return orvoQtValue<QTime>(obj, "QTime", out);
    return false;
}

bool orvoVariantPair(const char *func, PyObject *a0, PyObject *a1, QVariant &v0, QVariant &v1)
{
    static const sipTypeDef *variantType = sipFindType("QVariant");
    PyObject *args[2] = {a0, a1};
    QVariant *out[2] = {&v0, &v1};
    for (int i = 0; i < 2; ++i)
    {
        if (orvoDateTimeVariant(args[i], *out[i]))
            continue;
        int state, err = 0;
        QVariant *v = args[i] == Py_None ? nullptr :
            reinterpret_cast<QVariant *>(sipConvertToType(args[i], variantType, nullptr, SIP_NOT_NONE, &state, &err));
        if (!v || err)
        {
            if (v)
                sipReleaseType(v, variantType, state);
            PyErr_Format(PyExc_TypeError, "%s(QVariant, QVariant): argument %d has unexpected type '%s'",
                         func, i + 1, sipPyTypeName(Py_TYPE(args[i])));
            return false;
        }
        *out[i] = *v;
        sipReleaseType(v, variantType, state);
    }
    return true;
}
