#ifndef ORVO_BINDING_RUNTIME_ORVWRAPPERTYPE_H
#define ORVO_BINDING_RUNTIME_ORVWRAPPERTYPE_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Makes both metatypes; false with the Python error set when one cannot be
// made.
bool orvoAddWrapperTypes();

#endif
