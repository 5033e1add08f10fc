#ifndef ORVUNDOCOMMANDWATCH_H
#define ORVUNDOCOMMANDWATCH_H

#include "runtime/orvo_core_export.h"

class QUndoCommand;
class QUndoStack;

/**
 * Tells OrvObjectWatch of the commands an undo stack deletes. A QUndoCommand
 * (a macro QUndoStack makes, most of all) does not tell the watch itself,
 * and a QUndoStack deletes its commands without notice: on clear(), when a
 * push or a new macro drops the commands that were undone, past its undo
 * limit, and with itself. A stack of the library is watched for its life;
 * after each change it looks for the commands handed out of it (those the
 * Python module wraps) that it no longer holds, and reports them destroyed.
 * While nothing is handed out a change costs one lookup.
 */
namespace OrvUndoCommandWatch
{
  //! Watches \a stack for as long as it lives.
  ORVO_CORE_EXPORT void watchStack( QUndoStack *stack );

  //! \a command is handed out: the watched stack that holds it, if any, reports its deletion.
  ORVO_CORE_EXPORT void handedOut( const QUndoCommand *command );

  //! \a command is no longer handed out.
  ORVO_CORE_EXPORT void letGo( const QUndoCommand *command );
}

#endif // ORVUNDOCOMMANDWATCH_H
