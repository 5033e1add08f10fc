#ifndef ORVO_BINDING_RUNTIME_ORVTHREADWAIT_H
#define ORVO_BINDING_RUNTIME_ORVTHREADWAIT_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Makes native waits give up the interpreter lock (once, as the module
// starts).
void orvoHookThreadWait();

#endif
