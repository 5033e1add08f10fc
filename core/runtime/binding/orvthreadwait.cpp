/*
 * Gives up the interpreter lock around native waits, through a pair of hooks or in 50 ms steps
 * that let signals in.
 */
#include "sipAPI_core.h"

#include "runtime/orvthreadwait.h"

static void *orvoSuspendInterpreter()
{
    // A thread without the lock has nothing to save; its null token makes the resume a no-op.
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

bool orvoWaitInterruptibly(const std::function<bool(int)> &waitSome, const std::function<void()> &cancel)
{
    for (;;)
    {
        // Declared outside the macros, which open and close a block of their own.
        bool done;
        Py_BEGIN_ALLOW_THREADS
        done = waitSome(50);
        Py_END_ALLOW_THREADS
        if (done)
            return true;
        if (PyErr_CheckSignals() < 0)
        {
            Py_BEGIN_ALLOW_THREADS
            cancel();
            Py_END_ALLOW_THREADS
            return false;
        }
    }
}
