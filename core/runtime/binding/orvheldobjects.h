#ifndef ORVO_BINDING_RUNTIME_ORVHELDOBJECTS_H
#define ORVO_BINDING_RUNTIME_ORVHELDOBJECTS_H

// Python objects that core values keep for Python (a variant holding any
// object, as PyQt stores it), made known to the cyclic collector: a type
// whose C++ object keeps such values visits them in its traverse code and
// drops them in its clear code, so a cycle through them (an object held in
// a scope variable that refers back to its context) is freed.
//
// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QVariant>

// Whether the wrapper of cpp (of type td) owns it: only then are the
// values it keeps the wrapper's to visit and to drop.
bool orvoOwnedByPython(void *cpp, const sipTypeDef *td);

// Whether value holds a Python object.
bool orvoHoldsPythonObject(const QVariant &value);

// Visits the Python object value holds, when the reference is value's own
// (storage no copy shares: a reference every copy shares is visited by
// none, so that none is counted twice); 0 or visit's result.
int orvoVisitHeldObject(const QVariant &value, visitproc visit, void *arg);

#endif
