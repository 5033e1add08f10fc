/*
 * Undo commands that take an item, a multi-frame or a group out of a composition and put it back.
 * The first redo(), which QUndoStack::push() makes, is skipped because the change is already in
 * place; after that undo() and redo() both call switchState(), which reverses the state held in
 * mState. Targets are held by QPointer, so switchState() does nothing once the target or the
 * composition has been deleted. Each destructor deletes its target under conditions that show it
 * is still out of use.
 */
#include "composer/orvaddremoveitemcommand.h"

#include "composer/orvcomposeritemgroup.h"
#include "composer/orvcomposermodel.h"
#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposition.h"

OrvAddRemoveItemCommand::OrvAddRemoveItemCommand( State s, OrvComposerItem *item, OrvComposition *c, const QString &text, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mItem( item )
  , mComposition( c )
  , mState( s )
{
}

OrvAddRemoveItemCommand::~OrvAddRemoveItemCommand()
{
  // A removed item lives on only for this command.
  OrvComposerItem *item = static_cast<OrvComposerItem *>( mItem.data() );
  // The item's own flag is tested besides mState: an item marked as present again by other code is
  // not deleted.
  if ( mState == Removed && item && item->isRemoved() )
  {
    if ( item->scene() )
      item->scene()->removeItem( item );
    delete item;
  }
}

void OrvAddRemoveItemCommand::redo()
{
  // The base class runs the child commands, and does so on the skipped first call too.
  QUndoCommand::redo();
  // For a command created as Added, push() uses up the flag, the next undo() switches to Removed
  // and the next redo() back to Added.
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvAddRemoveItemCommand::undo()
{
  QUndoCommand::undo();
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvAddRemoveItemCommand::switchState()
{
  OrvComposerItem *item = static_cast<OrvComposerItem *>( mItem.data() );
  if ( !item || !mComposition )
    return;
  if ( mState == Added )
  {
    // Undo an addition: the item leaves.
    item->setIsRemoved( true );
    // The qualified name selects the graphics item's own setVisible(), whatever OrvComposerItem
    // declares under that name.
    item->QGraphicsRectItem::setVisible( false );
    item->setSelected( false );
    mComposition->itemsModel()->setItemRemoved( item );
    emit itemRemoved( item );
    emit mComposition->itemRemoved( item );
    mState = Removed;
  }
  else
  {
    item->setIsRemoved( false );
    item->QGraphicsRectItem::setVisible( true );
    mComposition->itemsModel()->setItemRestored( item );
    emit itemAdded( item );
    mState = Added;
  }
}

OrvAddRemoveMultiFrameCommand::OrvAddRemoveMultiFrameCommand( State s, OrvComposerMultiFrame *multiFrame, OrvComposition *c, const QString &text, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mMultiFrame( multiFrame )
  , mComposition( c )
  , mState( s )
{
}

OrvAddRemoveMultiFrameCommand::~OrvAddRemoveMultiFrameCommand()
{
  OrvComposerMultiFrame *multiFrame = static_cast<OrvComposerMultiFrame *>( mMultiFrame.data() );
  // A multi-frame the composition lists again is in use. With the composition gone, the
  // multi-frame is left alone.
  if ( mState == Removed && multiFrame && mComposition && !mComposition->multiFrames().contains( multiFrame ) )
    delete multiFrame;
}

void OrvAddRemoveMultiFrameCommand::redo()
{
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvAddRemoveMultiFrameCommand::undo()
{
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvAddRemoveMultiFrameCommand::switchState()
{
  OrvComposerMultiFrame *multiFrame = static_cast<OrvComposerMultiFrame *>( mMultiFrame.data() );
  if ( !multiFrame || !mComposition )
    return;
  if ( mState == Added )
  {
    mComposition->removeMultiFrame( multiFrame );
    mState = Removed;
  }
  else
  {
    mComposition->addMultiFrame( multiFrame );
    mState = Added;
  }
}

OrvGroupUngroupItemsCommand::OrvGroupUngroupItemsCommand( State s, OrvComposerItemGroup *item, OrvComposition *c, const QString &text, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mGroup( item )
  , mComposition( c )
  , mState( s )
{
  if ( item )
  {
    // The members are noted now, because ungrouping calls removeItems() on the group; regrouping
    // refills it from this list.
    const QSet<OrvComposerItem *> items = item->items();
    for ( OrvComposerItem *member : items )
      mItems << QPointer<QObject>( member );
  }
}

OrvGroupUngroupItemsCommand::~OrvGroupUngroupItemsCommand()
{
  // A group that was dissolved exists only in this command.
  OrvComposerItemGroup *group = static_cast<OrvComposerItemGroup *>( mGroup.data() );
  // A group that sits on a scene is in use, whatever mState says.
  if ( group && mState == Ungrouped && !group->scene() )
    delete group;
}

void OrvGroupUngroupItemsCommand::redo()
{
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvGroupUngroupItemsCommand::undo()
{
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  switchState();
}

void OrvGroupUngroupItemsCommand::switchState()
{
  OrvComposerItemGroup *group = static_cast<OrvComposerItemGroup *>( mGroup.data() );
  if ( !group || !mComposition )
    return;
  if ( mState == Grouped )
  {
    // Ungroup: the group leaves the composition, the items stay.
    group->removeItems();
    // The members were released first because QGraphicsScene::removeItem() takes an item's
    // children off the scene along with it.
    mComposition->removeItemFromZList( group );
    if ( group->scene() )
      group->scene()->removeItem( group );
    emit itemRemoved( group );
    mState = Ungrouped;
  }
  else
  {
    for ( const QPointer<QObject> &member : qAsConst( mItems ) )
    {
      // A member deleted since the command was created reads as null and is skipped.
      if ( OrvComposerItem *item = static_cast<OrvComposerItem *>( member.data() ) )
        group->addItem( item );
    }
    mComposition->addItem( group );
    mComposition->addItemToZList( group );
    emit itemAdded( group );
    mState = Grouped;
  }
}
