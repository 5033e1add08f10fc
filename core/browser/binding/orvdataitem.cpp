/*
 * Calls a Python method without arguments and turns the list it returns into a vector of native
 * items.
 */
#include "sipAPI_core.h"

#include "browser/orvdataitem.h"

QVector<OrvDataItem *> orvoChildrenFromPython(PyObject *method)
{
    QVector<OrvDataItem *> children;
    int err = 0;
    PyObject *res = sipCallMethod(&err, method, "");
    if (res)
    {
        const sipTypeDef *td = sipFindType("QVector<OrvDataItem*>");
        if (!sipCanConvertToType(res, td, SIP_NOT_NONE))
        {
            PyErr_Format(PyExc_TypeError, "createChildren() must return a list of OrvDataItem, not %s", Py_TYPE(res)->tp_name);
        }
        else
        {
            int state = 0;
            QVector<OrvDataItem *> *items = reinterpret_cast<QVector<OrvDataItem *> *>(sipConvertToType(res, td, nullptr, SIP_NOT_NONE, &state, &err));
            if (!err && items)
            {
                // Copied before sipReleaseType(), which may free the vector that the conversion
                // made.
                children = *items;
                // Ownership moves item by item. Without this, dropping the list below could let
                // Python destroy items the native side still points to.
                for (Py_ssize_t i = 0; i < PyList_GET_SIZE(res); ++i)
                    orvoGiveToHolder(PyList_GET_ITEM(res, i), nullptr);
            }
            sipReleaseType(items, td, state);
        }
        Py_DECREF(res);
    }
    // Catches an exception from the call itself as well as a failed conversion, so the error does
    // not stay pending in the interpreter.
    if (PyErr_Occurred())
    {
        orvoReportPythonError();
        children.clear();
    }
    return children;
}
