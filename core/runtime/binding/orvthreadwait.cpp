#include "sipAPI_core.h"

#include "runtime/orvthreadwait.h"

static void *orvoSuspendInterpreter()
{
    return PyGILState_Check() ? PyEval_SaveThread() : nullptr;
}

static void orvoResumeInterpreter(void *token)
{
    if (token)
        PyEval_RestoreThread(static_cast<PyThreadState *>(token));
}

void orvoHookThreadWait()
{
    OrvThreadWait::setHooks(orvoSuspendInterpreter, orvoResumeInterpreter);
}
