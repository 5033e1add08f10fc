#include "vector/orvtransactiongroup.h"

#include <QUndoStack>

#include "providers/orvdatasourceuri.h"
#include "providers/orvtransaction.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayereditpassthrough.h"
#include "vector/orvvectorlayerundopassthroughcommand.h"

OrvTransactionGroup::OrvTransactionGroup( QObject *parent )
  : QObject( parent )
{
}

OrvTransactionGroup::~OrvTransactionGroup()
{
  // The transaction, if one runs, is rolled back as it goes.
  mTransaction.reset();
}

bool OrvTransactionGroup::addLayer( OrvVectorLayer *layer )
{
  if ( !OrvTransaction::supportsTransaction( layer ) )
    return false;
  const QString conn = OrvTransaction::connectionKey( layer->providerType(), layer->source() );
  if ( mLayers.isEmpty() )
  {
    mConnString = conn;
    mProviderKey = layer->providerType();
  }
  else if ( conn != mConnString || layer->providerType() != mProviderKey )
    return false;
  if ( mLayers.contains( layer ) )
    return true;
  mLayers.insert( layer );
  connect( layer, &OrvVectorLayer::beforeEditingStarted, this, &OrvTransactionGroup::onEditingStarted );
  connect( layer, &OrvVectorLayer::beforeCommitChanges, this, &OrvTransactionGroup::onBeforeCommit );
  connect( layer, &OrvVectorLayer::beforeRollBack, this, &OrvTransactionGroup::onBeforeRollBack );
  connect( layer, &OrvVectorLayer::editingStopped, this, &OrvTransactionGroup::onEditingStopped );
  connect( layer, &QObject::destroyed, this, &OrvTransactionGroup::layerDestroyed );
  return true;
}

bool OrvTransactionGroup::modified() const
{
  for ( OrvVectorLayer *layer : mLayers )
    if ( layer->isModified() )
      return true;
  return false;
}

bool OrvTransactionGroup::beginTransaction( QString &error )
{
  mTransaction.reset( OrvTransaction::create( mConnString, mProviderKey ) );
  if ( !mTransaction )
  {
    error = tr( "No transaction could be made for the connection of the group" );
    return false;
  }
  // Its layers' edit buffers tell a group's transaction by its parent.
  mTransaction->setParent( this );
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
    mTransaction->addLayer( layer );
  if ( !mTransaction->begin( error ) )
  {
    mTransaction.reset();
    return false;
  }
  return true;
}

void OrvTransactionGroup::onEditingStarted()
{
  if ( mBusy || mTransaction )
    return;
  QString error;
  if ( !beginTransaction( error ) )
  {
    emit commitError( error );
    return;
  }
  // The other layers join the editing.
  mBusy = true;
  OrvVectorLayer *starter = qobject_cast<OrvVectorLayer *>( sender() );
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
    if ( layer != starter && !layer->isEditable() )
      layer->startEditing();
  mBusy = false;
}

void OrvTransactionGroup::onBeforeCommit()
{
  if ( mBusy || !mTransaction )
    return;
  OrvVectorLayer *committing = qobject_cast<OrvVectorLayer *>( sender() );
  OrvVectorLayerEditPassthrough *passthrough = committing ? qobject_cast<OrvVectorLayerEditPassthrough *>( committing->editBuffer() ) : nullptr;
  if ( passthrough && mTransaction->isActive() )
  {
    // The edits are in the transaction already: it commits now, while
    // every layer still holds its edit buffer and undo history.
    const QStringList order = mTransaction->savepoints();
    QString error;
    if ( mTransaction->commitKeepingWork( error ) )
    {
      mEnding = Ending::Commit;
      return;
    }
    if ( !mTransaction->isActive() )
    {
      // The database ended the transaction: a new one gets the work again.
      QString beginError;
      if ( beginTransaction( beginError ) )
        writeAgain( order );
      else
        error += QLatin1Char( '\n' ) + beginError;
    }
    // The layer refuses its commit and goes on editing, with nothing lost.
    if ( error.isEmpty() )
      error = tr( "The transaction could not be committed" );
    passthrough->mRefusal = error;
    mEnding = Ending::None;
    emit commitError( error );
    return;
  }
  mEnding = Ending::Commit;
  // Every layer still holds all its edits here: the one committing has
  // not written anything yet.
  keepEdits();
}

void OrvTransactionGroup::writeAgain( const QStringList &savepoints )
{
  // In the order they were first written, so that rows that refer to
  // others come after them.
  for ( const QString &savepoint : savepoints )
  {
    if ( OrvVectorLayerUndoPassthroughCommand *command = OrvVectorLayerUndoPassthroughCommand::forSavepoint( savepoint ) )
      command->writeAgain();
  }
}

void OrvTransactionGroup::onBeforeRollBack()
{
  if ( !mBusy && mTransaction )
    mEnding = Ending::RollBack;
}

void OrvTransactionGroup::onEditingStopped()
{
  // The layer that stopped has written its edits into the transaction
  // (or dropped them): the others follow, then the transaction ends.
  if ( mBusy || !mTransaction || mEnding == Ending::None )
    return;
  const Ending ending = mEnding;
  mEnding = Ending::None;
  mBusy = true;
  QString error;
  bool ok = true;
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    if ( !layer->isEditable() )
      continue;
    if ( ending == Ending::Commit )
    {
      if ( !layer->commitChanges() )
      {
        if ( ok )
          error = tr( "Layer %1 could not write its edits: %2" ).arg( layer->name(), layer->commitErrors().join( QLatin1Char( '\n' ) ) );
        ok = false;
      }
    }
    else
      layer->rollBack();
  }
  // (Layers that edit through pass-through buffers had the transaction
  // committed before their buffers went.)
  if ( ending == Ending::Commit && ok && mTransaction->isActive() )
  {
    ok = mTransaction->commitKeepingWork( error );
    if ( !ok && mTransaction->isActive() )
    {
      // Refused for the work it holds, the transaction runs on with all of
      // it: every layer edits in it again, with nothing lost.
      resumeEditing( error );
      mKeptEdits.clear();
      mBusy = false;
      emit commitError( error );
      return;
    }
  }
  if ( ending == Ending::RollBack || !ok )
  {
    QString rollbackError;
    mTransaction->rollback( rollbackError );
  }
  endTransaction();
  if ( ending == Ending::Commit && !ok )
  {
    // Nothing reached the database: the layers get their edits back.
    restoreEdits();
    for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
      layer->mCommitErrors << error;
  }
  mKeptEdits.clear();
  mBusy = false;
  if ( ending == Ending::Commit && !ok )
    emit commitError( error );
}

void OrvTransactionGroup::keepEdits()
{
  mKeptEdits.clear();
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    const OrvVectorLayerEditBuffer *buffer = layer->editBuffer();
    if ( !buffer )
      continue;
    Edits &e = mKeptEdits[layer];
    e.addedFeatures = buffer->mAddedFeatures;
    e.deletedFeatureIds = buffer->mDeletedFeatureIds;
    e.changedAttributeValues = buffer->mChangedAttributeValues;
    e.changedGeometries = buffer->mChangedGeometries;
    e.addedAttributes = buffer->mAddedAttributes;
    e.deletedAttributeIds = buffer->mDeletedAttributeIds;
    e.renamedAttributes = buffer->mRenamedAttributes;
  }
}

void OrvTransactionGroup::restoreEdits()
{
  QString error;
  if ( !beginTransaction( error ) )
    emit commitError( error );
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    if ( !layer->isEditable() && !layer->startEditing() )
      continue;
    OrvVectorLayerEditBuffer *buffer = layer->editBuffer();
    const auto kept = mKeptEdits.constFind( layer );
    if ( !buffer || kept == mKeptEdits.constEnd() )
      continue;
    // A layer whose own commit failed may have dropped the stages it
    // wrote; the transaction that held them is gone, so the kept copy is
    // what the layer must hold again. Its undo history starts afresh.
    layer->clearEditHistory();
    buffer->mAddedFeatures = kept->addedFeatures;
    buffer->mDeletedFeatureIds = kept->deletedFeatureIds;
    buffer->mChangedAttributeValues = kept->changedAttributeValues;
    buffer->mChangedGeometries = kept->changedGeometries;
    buffer->mAddedAttributes = kept->addedAttributes;
    buffer->mDeletedAttributeIds = kept->deletedAttributeIds;
    buffer->mRenamedAttributes = kept->renamedAttributes;
    buffer->updateLayerFields();
    emit buffer->layerModified();
  }
}

void OrvTransactionGroup::resumeEditing( const QString &error )
{
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    if ( !layer->isEditable() && !layer->startEditing() )
      continue;
    // Its edits are in the transaction still: there is something to commit.
    if ( OrvVectorLayerEditPassthrough *passthrough = qobject_cast<OrvVectorLayerEditPassthrough *>( layer->editBuffer() ) )
      passthrough->mModified = true;
    layer->mCommitErrors << error;
  }
}

void OrvTransactionGroup::endTransaction()
{
  mTransaction.reset();
}

void OrvTransactionGroup::layerDestroyed( QObject *layer )
{
  mLayers.remove( static_cast<OrvVectorLayer *>( layer ) );
  mKeptEdits.remove( static_cast<OrvVectorLayer *>( layer ) );
}
