/*
 * Pairs two hooks through a heap-allocated lock state: the first hands it out as an opaque token,
 * the second restores that state and frees it.
 */
#include "sipAPI_core.h"

#include "runtime/orvscriptcalls.h"

static void *orvoHoldInterpreter()
{
    // Native code may run on after the interpreter went.
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return nullptr;
    return new PyGILState_STATE(PyGILState_Ensure());
}

static void orvoReleaseInterpreter(void *token)
{
    PyGILState_STATE *state = static_cast<PyGILState_STATE *>(token);
    PyGILState_Release(*state);
    delete state;
}

void orvoHookScriptCalls()
{
    OrvScriptCalls::setHooks(orvoHoldInterpreter, orvoReleaseInterpreter);
}
