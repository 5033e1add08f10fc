#ifndef ORVO_BINDING_RUNTIME_ORVVARIANTUTILS_H
#define ORVO_BINDING_RUNTIME_ORVVARIANTUTILS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QDateTime>

#include "runtime/orvvariantutils.h"

// Converts both arguments of a variant comparison; None is refused, as no
// variant of it can be ordered. Returns false with TypeError set.
bool orvoVariantPair(const char *func, PyObject *a0, PyObject *a1, QVariant &v0, QVariant &v1);

#endif
