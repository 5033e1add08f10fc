/*
 * Finds out which commands handed out of an undo stack have been deleted, by comparing addresses
 * instead of asking the commands. watchStack() must come first, since handedOut() records a
 * command only under a stack that is already watched. Each change signal of the stack then runs
 * checkStack(), which reports the recorded commands the stack no longer holds. One mutex guards
 * the shared record.
 */
#include "runtime/orvundocommandwatch.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QUndoStack>
#include "runtime/orvobjectwatch.h"

namespace
{
  QMutex sUndoWatchMutex;

  //! The watched stacks and, by stack, the commands handed out of it.
  QHash<QUndoStack *, QSet<const QUndoCommand *>> &handedOutByStack()
  {
    static QHash<QUndoStack *, QSet<const QUndoCommand *>> stacks;
    return stacks;
  }

  // Children are taken in at every depth, because a command inside a macro can be handed out as
  // well and goes when its parent does.
  void collectCommand( const QUndoCommand *command, QSet<const QUndoCommand *> &into )
  {
    into.insert( command );
    for ( int i = 0; i < command->childCount(); ++i )
      collectCommand( command->child( i ), into );
  }

  QSet<const QUndoCommand *> commandsOf( const QUndoStack *stack )
  {
    QSet<const QUndoCommand *> commands;
    for ( int i = 0; i < stack->count(); ++i )
      collectCommand( stack->command( i ), commands );
    return commands;
  }

  //! Reports the commands handed out of \a stack that it no longer holds.
  void checkStack( QUndoStack *stack )
  {
    // Filled under the mutex but reported after it is released: the mutex is not recursive, so a
    // report that led back to letGo() on this thread would deadlock.
    QList<const QUndoCommand *> gone;
    {
      QMutexLocker locker( &sUndoWatchMutex );
      auto it = handedOutByStack().find( stack );
      if ( it == handedOutByStack().end() || it->isEmpty() )
        return;
      const QSet<const QUndoCommand *> held = commandsOf( stack );
      for ( auto c = it->begin(); c != it->end(); )
      {
        // The recorded pointer may already dangle, so it is only compared as an address and never
        // dereferenced.
        if ( held.contains( *c ) )
        {
          ++c;
          continue;
        }
        gone << *c;
        // Taken off the record before it is reported, so the further signals of the same change do
        // not report it again.
        c = it->erase( c );
      }
    }
    for ( const QUndoCommand *command : qAsConst( gone ) )
      OrvObjectWatch::destroyed( command );
  }
}

void OrvUndoCommandWatch::watchStack( QUndoStack *stack )
{
  {
    QMutexLocker locker( &sUndoWatchMutex );
    // A second call for the same stack must not connect again or replace the set of commands
    // already recorded.
    if ( handedOutByStack().contains( stack ) )
      return;
    handedOutByStack().insert( stack, QSet<const QUndoCommand *>() );
  }
  // Every way the stack deletes commands ends in one of these signals; the
  // destructor clears the stack (and signals) before the stack stops being one.
  const auto changed = [stack] { checkStack( stack ); };
  QObject::connect( stack, &QUndoStack::indexChanged, stack, changed, Qt::DirectConnection );
  QObject::connect( stack, &QUndoStack::canUndoChanged, stack, changed, Qt::DirectConnection );
  QObject::connect( stack, &QUndoStack::canRedoChanged, stack, changed, Qt::DirectConnection );
  // The stack is only a QObject by now, so its address serves purely as the key to remove. Without
  // this, handedOut() would walk a dead stack.
  QObject::connect( stack, &QObject::destroyed, [stack] {
    QMutexLocker locker( &sUndoWatchMutex );
    handedOutByStack().remove( stack );
  } );
}

void OrvUndoCommandWatch::handedOut( const QUndoCommand *command )
{
  QMutexLocker locker( &sUndoWatchMutex );
  for ( auto it = handedOutByStack().begin(); it != handedOutByStack().end(); ++it )
  {
    // Searches the stacks' present contents, nested commands included; a command that no watched
    // stack holds is left unrecorded.
    if ( commandsOf( it.key() ).contains( command ) )
    {
      it->insert( command );
      return;
    }
  }
}

void OrvUndoCommandWatch::letGo( const QUndoCommand *command )
{
  QMutexLocker locker( &sUndoWatchMutex );
  for ( auto it = handedOutByStack().begin(); it != handedOutByStack().end(); ++it )
    it->remove( command );
}
