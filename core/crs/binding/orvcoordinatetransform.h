#ifndef ORVO_BINDING_CRS_ORVCOORDINATETRANSFORM_H
#define ORVO_BINDING_CRS_ORVCOORDINATETRANSFORM_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Reads a Python sequence of numbers into \a values; false with a
// TypeError set when it is not one.
bool orvoDoublesFromSequence( PyObject *sequence, QVector<double> &values, const char *name );

// A new Python list of the values (null with an error set on failure).
PyObject *orvoListFromDoubles( const QVector<double> &values );

#endif
