/*
 * Undo commands that store a composer item or a multiframe as two XML snapshots, one from before
 * an edit and one from after it. The caller takes the first with savePreviousState(), makes the
 * edit, then calls saveAfterState(); containsChange() then tells whether the two differ. undo()
 * and redo() feed the matching snapshot back through the target's own readXML(), so a property
 * takes part only if writeXML() and readXML() both handle it. The merge variants fold successive
 * edits of one target into a single step.
 */
#include "composer/orvcomposeritemcommand.h"

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposermultiframe.h"

namespace
{
  const QString sStateTag = QStringLiteral( "ComposerItemState" );

  // Identity of two states, by their text.
  bool sameState( const QDomDocument &a, const QDomDocument &b )
  {
    // Compares serialised text because QDom's own == tests whether two handles share the same
    // node, not whether their contents match.
    return a.toString() == b.toString();
  }
}

OrvComposerItemCommand::OrvComposerItemCommand( OrvComposerItem *item, const QString &text, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mItem( item )
{
}

OrvComposerItem *OrvComposerItemCommand::item() const
{
  return static_cast<OrvComposerItem *>( mItem.data() );
}

void OrvComposerItemCommand::undo()
{
  restoreState( mPreviousState );
}

void OrvComposerItemCommand::redo()
{
  // QUndoStack::push() calls redo() at once, when the edit is already in place, so the first call
  // only clears the flag.
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  restoreState( mAfterState );
}

void OrvComposerItemCommand::savePreviousState()
{
  saveState( mPreviousState );
}

void OrvComposerItemCommand::saveAfterState()
{
  saveState( mAfterState );
}

bool OrvComposerItemCommand::containsChange() const
{
  return !sameState( mPreviousState, mAfterState );
}

void OrvComposerItemCommand::saveState( QDomDocument &stateDoc ) const
{
  OrvComposerItem *source = item();
  // Clearing first lets a repeated save replace the old snapshot; a second root element would not
  // be valid in the document.
  stateDoc.clear();
  QDomElement root = stateDoc.createElement( sStateTag );
  stateDoc.appendChild( root );
  // With no item left the root stays empty, which restoreState() takes as nothing to restore.
  if ( source )
    source->writeXML( root, stateDoc );
}

void OrvComposerItemCommand::restoreState( QDomDocument &stateDoc ) const
{
  OrvComposerItem *target = item();
  if ( !target )
    return;
  // The root is only a wrapper; its first child is the element the item wrote.
  const QDomElement itemElem = stateDoc.documentElement().firstChildElement();
  if ( itemElem.isNull() )
    return;
  target->readXML( itemElem, stateDoc );
  target->repaint();
}

OrvComposerMergeCommand::OrvComposerMergeCommand( Context c, OrvComposerItem *item, const QString &text )
  : OrvComposerItemCommand( item, text )
  , mContext( c )
{
}

bool OrvComposerMergeCommand::mergeWith( const QUndoCommand *command )
{
  const OrvComposerItemCommand *other = dynamic_cast<const OrvComposerItemCommand *>( command );
  if ( !other || other->item() != item() || command->id() != id() )
    return false;
  // Keeps its own previous state and takes over the later after state: moves from 10 to 20 and
  // from 20 to 35 become one step, whose undo returns to 10.
  mAfterState = other->afterState();
  return true;
}

OrvComposerMultiFrameCommand::OrvComposerMultiFrameCommand( OrvComposerMultiFrame *multiFrame, const QString &text, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mMultiFrame( multiFrame )
{
}

OrvComposerMultiFrameCommand::OrvComposerMultiFrameCommand()
  : QUndoCommand( nullptr )
{
}

OrvComposerMultiFrame *OrvComposerMultiFrameCommand::multiFrame() const
{
  return static_cast<OrvComposerMultiFrame *>( mMultiFrame.data() );
}

void OrvComposerMultiFrameCommand::undo()
{
  restoreState( mPreviousState );
}

void OrvComposerMultiFrameCommand::redo()
{
  if ( checkFirstRun() )
    return;
  restoreState( mAfterState );
}

bool OrvComposerMultiFrameCommand::checkFirstRun()
{
  if ( !mFirstRun )
    return false;
  // Consumes the flag, so true is returned once and later redos restore the state.
  mFirstRun = false;
  return true;
}

void OrvComposerMultiFrameCommand::savePreviousState()
{
  saveState( mPreviousState );
}

void OrvComposerMultiFrameCommand::saveAfterState()
{
  saveState( mAfterState );
}

bool OrvComposerMultiFrameCommand::containsChange() const
{
  return !sameState( mPreviousState, mAfterState );
}

void OrvComposerMultiFrameCommand::saveState( QDomDocument &stateDoc ) const
{
  stateDoc.clear();
  QDomElement root = stateDoc.createElement( sStateTag );
  stateDoc.appendChild( root );
  // The last argument must agree with the one restoreState() passes to readXML().
  if ( OrvComposerMultiFrame *source = multiFrame() )
    source->writeXML( root, stateDoc, true );
}

void OrvComposerMultiFrameCommand::restoreState( QDomDocument &stateDoc )
{
  OrvComposerMultiFrame *target = multiFrame();
  if ( !target )
    return;
  const QDomElement elem = stateDoc.documentElement().firstChildElement();
  if ( elem.isNull() )
    return;
  target->readXML( elem, stateDoc, true );
  // Frame sizes are worked out again once the restored properties are in place.
  target->recalculateFrameSizes();
}

OrvComposerMultiFrameMergeCommand::OrvComposerMultiFrameMergeCommand( Context c, OrvComposerMultiFrame *multiFrame, const QString &text )
  : OrvComposerMultiFrameCommand( multiFrame, text )
  , mContext( c )
{
}

bool OrvComposerMultiFrameMergeCommand::mergeWith( const QUndoCommand *command )
{
  const OrvComposerMultiFrameCommand *other = dynamic_cast<const OrvComposerMultiFrameCommand *>( command );
  if ( !other || other->multiFrame() != multiFrame() || command->id() != id() )
    return false;
  // Only the end state moves on; undo still goes back to before the first merged edit.
  mAfterState = other->afterState();
  return true;
}
