/*
 * Puts a test of isHeld() in front of Qt's history calls: the queries just answer false while
 * held, and the slots also log a warning through refused().
 */
#include "layers/orvundostack.h"

#include <QtGlobal>

OrvUndoStack::OrvUndoStack( QObject *parent )
  : QUndoStack( parent )
{
}

// True tells the calling slot to leave the stack alone.
bool OrvUndoStack::refused( const char *call ) const
{
  if ( !isHeld() )
    return false;
  qWarning( "OrvUndoStack::%s(): cannot change the history while an edit command is being made", call );
  return true;
}

bool OrvUndoStack::canUndo() const
{
  return !isHeld() && QUndoStack::canUndo();
}

bool OrvUndoStack::canRedo() const
{
  return !isHeld() && QUndoStack::canRedo();
}

void OrvUndoStack::undo()
{
  if ( !refused( "undo" ) )
    QUndoStack::undo();
}

void OrvUndoStack::redo()
{
  if ( !refused( "redo" ) )
    QUndoStack::redo();
}

void OrvUndoStack::setIndex( int idx )
{
  if ( !refused( "setIndex" ) )
    QUndoStack::setIndex( idx );
}
