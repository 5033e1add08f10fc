#ifndef ORVO_BINDING_RUNTIME_ORVFLAGS_H
#define ORVO_BINDING_RUNTIME_ORVFLAGS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Gives |= and ^= of every flags type of the module the rule of
// orvflags.sip (once, as the module starts).
void orvoHookFlagsInPlace();

#endif
