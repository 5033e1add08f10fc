#ifndef ORVO_BINDING_RUNTIME_ORVSCRIPTCALLS_H
#define ORVO_BINDING_RUNTIME_ORVSCRIPTCALLS_H

// Included by the API header of each module (sipAPI_core.h, sipAPI_server.h),
// after the names it uses.

#include "runtime/orvscriptcalls.h"

// The Python method an override check found (null: none), counted as a
// call into Python on this thread (cmake/sipannotations.py puts it around
// every override check).
static inline PyObject *orvoScriptCall(PyObject *method)
{
    if (method)
        OrvScriptCalls::note();
    return method;
}

// Lets native loops hold the interpreter lock for a batch of calls
// (the core module does it once, at start-up).
void orvoHookScriptCalls();

#endif
