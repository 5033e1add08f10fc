#ifndef ORVSCRIPTINTERRUPTS_H
#define ORVSCRIPTINTERRUPTS_H

#include <QtGlobal>

#include "runtime/orvo_core_export.h"

/**
 * Tells native loops that the user interrupted the script (Ctrl-C) while an
 * override written in it ran: the bindings hand the override's caller its
 * default result as for any failed override, and raise the interrupt again
 * in the script once control returns to it. A loop that calls overrides
 * (an iterator's filter, a render job, a layout export, an aggregate)
 * watches from its start and stops at its next step:
 *
 *   OrvScriptInterrupts watch;
 *   while ( more() && !watch.occurred() ) step();
 *
 * Interrupts are counted for the whole process: an override may run on a
 * worker thread of the loop that the script waits for.
 */
class ORVO_CORE_EXPORT OrvScriptInterrupts
{
  public:
    //! Starts watching.
    OrvScriptInterrupts() : mStart( count() ) {}

    //! Whether the script was interrupted in an override since the watch started.
    bool occurred() const { return count() != mStart; }

    //! Counts an interrupt; the bindings call it.
    static void note();

  private:
    static quint64 count();

    quint64 mStart = 0;
};

#endif
