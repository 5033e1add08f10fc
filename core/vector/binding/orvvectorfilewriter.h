#ifndef ORVO_BINDING_VECTOR_ORVVECTORFILEWRITER_H
#define ORVO_BINDING_VECTOR_ORVVECTORFILEWRITER_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "vector/orvvectorfilewriter.h"
// The wrappers of the options a metadata map points to, kept on the record's
// Python object so that no option it refers to is freed while it does.
void orvoKeepOptions(PyObject *record, int key, const QMap<QString, OrvVectorFileWriter::Option *> &map);

#endif
