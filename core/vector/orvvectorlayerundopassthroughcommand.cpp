/*
 * Undoes and redoes an edit in a running transaction by savepoint: undo() rolls back to the
 * command's savepoint, while redo() and writeAgain() share write(), which sets it anew before the
 * edit. mDone tells whether the edit is in the transaction, and an undo or redo that does not fit
 * it does nothing. A table shared by the process finds a live command by its savepoint's name.
 */
#include "vector/orvvectorlayerundopassthroughcommand.h"

#include <QHash>

#include "runtime/orvobjectwatch.h"
#include "vector/orvvectorlayereditpassthrough.h"

namespace
{
  //! The live commands by their savepoint names (unique in the process).
  QHash<QString, OrvVectorLayerUndoPassthroughCommand *> &liveCommands()
  {
    static QHash<QString, OrvVectorLayerUndoPassthroughCommand *> commands;
    return commands;
  }
}

OrvVectorLayerUndoPassthroughCommand::OrvVectorLayerUndoPassthroughCommand( OrvVectorLayerEditPassthrough *buffer, const QString &savepoint,
    std::function<bool()> write, std::function<void()> undone, QUndoCommand *parent )
  : QUndoCommand( parent )
  , mBuffer( buffer )
  , mSavepoint( savepoint )
  , mWrite( std::move( write ) )
  , mUndone( std::move( undone ) )
{
  liveCommands().insert( mSavepoint, this );
}

OrvVectorLayerUndoPassthroughCommand::~OrvVectorLayerUndoPassthroughCommand()
{
  OrvObjectWatch::destroyed( this );
  liveCommands().remove( mSavepoint );
}

OrvVectorLayerUndoPassthroughCommand *OrvVectorLayerUndoPassthroughCommand::forSavepoint( const QString &name )
{
  return liveCommands().value( name );
}

void OrvVectorLayerUndoPassthroughCommand::undo()
{
  if ( !mBuffer || !mDone )
    return;
  // If the rollback fails, the command still counts as done and the layer is not told of any
  // change.
  if ( mBuffer->rollbackToSavepoint( mSavepoint ) )
  {
    mDone = false;
    if ( mUndone )
      mUndone();
  }
}

void OrvVectorLayerUndoPassthroughCommand::redo()
{
  if ( !mBuffer || mDone )
    return;
  if ( write() )
    mDone = true;
  else
    setObsolete( true );
}

void OrvVectorLayerUndoPassthroughCommand::writeAgain()
{
  if ( !mBuffer || !mDone )
    return;
  if ( write() )
    return;
  // The edit cannot go in again: the layer hears that it is gone.
  mDone = false;
  if ( mUndone )
    mUndone();
}

bool OrvVectorLayerUndoPassthroughCommand::write()
{
  if ( !mBuffer->setSavepoint( mSavepoint ) )
    return false;
  // A missing write function counts as a refusal too.
  if ( mWrite && mWrite() )
    return true;
  // Refused: the transaction goes back to where it was.
  mBuffer->rollbackToSavepoint( mSavepoint );
  return false;
}
