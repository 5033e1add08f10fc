#ifndef ORVO_BINDING_RUNTIME_ORVWRAPPEDSEQUENCE_H
#define ORVO_BINDING_RUNTIME_ORVWRAPPEDSEQUENCE_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>

// The objects of any iterable (not str or bytes) as wrapped objects of type,
// with their wrappers (new references; nullptr for None when allowed).
// False with TypeError naming the first bad item, or with the error of a
// deleted object; nothing is transferred either way.
bool orvoBorrowWrappedSequence( PyObject *seq, const sipTypeDef *type, bool allowNone, QList<void *> &items, QList<PyObject *> &wrappers );
// Drops the references that orvoBorrowWrappedSequence() took.
void orvoReleaseWrappers( QList<PyObject *> &wrappers );

#endif
