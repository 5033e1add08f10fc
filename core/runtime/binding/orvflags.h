#ifndef ORVO_BINDING_RUNTIME_ORVFLAGS_H
#define ORVO_BINDING_RUNTIME_ORVFLAGS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Gives the in-place operators of every flags type of the module the rule
// above (once, as the module starts).
void orvoHookFlagsInPlace();

#endif
