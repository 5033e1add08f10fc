#ifndef ORVO_BINDING_VECTOR_ORVVECTORFILEWRITER_H
#define ORVO_BINDING_VECTOR_ORVVECTORFILEWRITER_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "vector/orvvectorfilewriter.h"
// The wrappers of the options a metadata map points to, kept on the record's
// Python object so that no option it refers to is freed while it does.
void orvoKeepOptions(PyObject *record, int key, const QMap<QString, OrvVectorFileWriter::Option *> &map);

// Sets an option map field of a metadata record from a Python dict and keeps
// its options as orvoKeepOptions() does: 0, or 1 with the Python error set,
// as a %SetCode's sipErr wants.
int orvoSetOptions(PyObject *value, QMap<QString, OrvVectorFileWriter::Option *> &field, const OrvVectorFileWriter::MetaData *record, int key);

// Runs write (the file writer's call, handed the places for its two texts:
// the error message and the name written, in the order of its arguments)
// with the interpreter lock released, and gives Python (result, first text,
// second text); null with the Python error set when the call failed.
template<typename F>
PyObject *orvoWriteResult(F write)
{
    QString first, second;
    OrvVectorFileWriter::WriterError r = OrvVectorFileWriter::NoError;
    if (!orvoCallReleased([&] { r = write(&first, &second); }))
        return nullptr;
    return sipBuildResult(nullptr, "(FNN)", r, sipType_OrvVectorFileWriter_WriterError, new QString(first), sipType_QString, NULL,
                          new QString(second), sipType_QString, NULL);
}

#endif
