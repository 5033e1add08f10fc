/*
 * Cuts a scope's Python wrapper loose when C++ deletes the scope.
 */
#include "sipAPI_core.h"

static void orvoScopeDestroyed(OrvExpressionContextScope *scope)
{
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;
    // The deleting thread may not hold the interpreter lock, which the calls below need.
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject *w = sipGetPyObject(scope, sipType_OrvExpressionContextScope);
    if (w)
    {
        sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>(w);
        sipInstanceDestroyedEx(&sw);
    }
    PyGILState_Release(state);
}

void orvoScopeHandedOver(OrvExpressionContextScope *scope)
{
    // The static's initialiser installs the hook once, on the first scope handed over.
    static const bool hooked = (OrvExpressionContextScope::setDestroyedHook(orvoScopeDestroyed), true);
    Q_UNUSED(hooked);
    if (scope)
        scope->setDestructionReported(true);
}
