#ifndef ORVO_BINDING_LABELING_ORVDIAGRAM_H
#define ORVO_BINDING_LABELING_ORVDIAGRAM_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// The result of a Python clone() for a native caller: None, or an instance
// of td that Python owns. It passes to the native side, which keeps its
// Python object alive as long as the native object lives. False with the
// error set for another type or an object that already has an owner.
bool orvoCloneForNative( PyObject *result, const sipTypeDef *td, void **out );

#endif
