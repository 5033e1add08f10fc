#include "sipAPI_core.h"

void orvoKeepOptions(PyObject *record, int key, const QMap<QString, OrvVectorFileWriter::Option *> &map)
{
    PyObject *kept = record ? PyList_New(0) : NULL;
    if (!kept)
        return;
    for (OrvVectorFileWriter::Option *option : map)
    {
        if (PyObject *w = sipGetPyObject(option, sipType_OrvVectorFileWriter_Option))
            PyList_Append(kept, w);
    }
    sipKeepReference(record, key, kept);
    Py_DECREF(kept);
}
