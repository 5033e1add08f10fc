#ifndef ORVO_BINDING_RUNTIME_ORVTHREADWAIT_H
#define ORVO_BINDING_RUNTIME_ORVTHREADWAIT_H

#include <functional>

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Makes native waits give up the interpreter lock (once, as the module
// starts).
void orvoHookThreadWait();

// Waits for native work with the interpreter lock given up, as a blocking
// call releasing it does, but in steps: waitSome(msecs) waits at most that
// long and tells whether the work is done. Between steps the main thread
// runs the script's signal handlers, so that Ctrl-C stops the wait: the work
// is then cancelled (cancel(), which waits for it) and false returned with
// the handler's exception (KeyboardInterrupt) set. Called with the lock held.
bool orvoWaitInterruptibly(const std::function<bool(int)> &waitSome, const std::function<void()> &cancel);

#endif
