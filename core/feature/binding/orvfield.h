#ifndef ORVO_BINDING_FEATURE_ORVFIELD_H
#define ORVO_BINDING_FEATURE_ORVFIELD_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QVariant>
// A new Python object for a variant: None for a null or invalid one,
// whatever its type; otherwise PyQt5's conversion of a copy.
PyObject *orvoVariantToPython( const QVariant &v );

#endif
