/*
 * Fills a metadata record's option map from a Python value. The map holds bare pointers, so the
 * Python wrappers of the options are also tied to the record's own Python object.
 */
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
    // sipKeepReference() took its own reference, so the local one is given up.
    Py_DECREF(kept);
}

int orvoSetOptions(PyObject *value, QMap<QString, OrvVectorFileWriter::Option *> &field, const OrvVectorFileWriter::MetaData *record, int key)
{
    int state, err = 0;
    const sipTypeDef *td = sipType_QMap_0100QString_0101OrvVectorFileWriter_Option;
    auto *map = reinterpret_cast<QMap<QString, OrvVectorFileWriter::Option *> *>(sipForceConvertToType(value, td, NULL, SIP_NOT_NONE, &state, &err));
    // The field keeps its old map when the conversion fails.
    if (err)
        return 1;
    field = *map;
    orvoKeepOptions(sipGetPyObject(const_cast<OrvVectorFileWriter::MetaData *>(record), sipType_OrvVectorFileWriter_MetaData), key, *map);
    sipReleaseType(map, td, state);
    return 0;
}
