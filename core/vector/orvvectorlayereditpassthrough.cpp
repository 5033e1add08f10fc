/*
 * Writes a layer's edits straight to its provider and, inside a running transaction, sets a
 * savepoint before each feature edit so that it can be undone. The edit methods check capabilities
 * and values first, then give edit() two closures: one that writes and announces the change and
 * can be run again, and one that announces the state after a rollback. As a repeated addition may
 * get another id, the closures find features through the chain of ids in mNewIds. Changes to the
 * fields have no savepoint of their own and clear the undo history instead.
 */
#include "vector/orvvectorlayereditpassthrough.h"

#include <QAtomicInt>
#include <QUndoStack>

#include <memory>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvtransaction.h"
#include "vector/orvtransactiongroup.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerundopassthroughcommand.h"

OrvVectorLayerEditPassthrough::OrvVectorLayerEditPassthrough( OrvVectorLayer *layer )
  : OrvVectorLayerEditBuffer( layer )
{
}

bool OrvVectorLayerEditPassthrough::isModified() const
{
  return mModified;
}

// Takes the result of a provider call and hands it back, so it can wrap the call inside a
// condition. Only a successful write marks the buffer as modified and renews the extent.
bool OrvVectorLayerEditPassthrough::written( bool ok )
{
  if ( ok )
  {
    mModified = true;
    if ( L )
      L->updateExtents();
    emit layerModified();
  }
  return ok;
}

OrvTransaction *OrvVectorLayerEditPassthrough::runningTransaction() const
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  OrvTransaction *t = provider ? provider->transaction() : nullptr;
  return t && t->isActive() ? t : nullptr;
}

bool OrvVectorLayerEditPassthrough::setSavepoint( const QString &name )
{
  OrvTransaction *t = runningTransaction();
  QString error;
  return t && t->setSavepoint( name, error );
}

// Rolling back to a savepoint takes along all that came after it in the transaction, whichever
// layer wrote it. If this layer set savepoint 1 and another set 2, undoing 1 also removes the
// other layer's edit, which is then written again through its command.
bool OrvVectorLayerEditPassthrough::rollbackToSavepoint( const QString &name )
{
  OrvTransaction *t = runningTransaction();
  QString error;
  QStringList later;
  if ( !t || !t->rollbackToSavepoint( name, error, &later ) )
    return false;
  // Edits of the other layers that came after the savepoint went with it.
  for ( const QString &savepoint : qAsConst( later ) )
  {
    OrvVectorLayerUndoPassthroughCommand *command = OrvVectorLayerUndoPassthroughCommand::forSavepoint( savepoint );
    // This buffer's own commands are left out: they are undone last first, so none of its later
    // edits is to be brought back.
    if ( command && command->buffer() != this )
      command->writeAgain();
  }
  emit layerModified();
  return true;
}

// Sets the savepoint, writes, then records the command, in that order. The command keeps both
// closures beyond this call, so they must capture values, not references to the caller's locals.
bool OrvVectorLayerEditPassthrough::edit( const std::function<bool()> &write, const std::function<void()> &undone )
{
  OrvTransaction *t = runningTransaction();
  QUndoStack *stack = L ? L->undoStack() : nullptr;
  // Without a transaction there is nothing to roll back to, so the edit is written with no undo
  // step.
  if ( !t || !stack )
    return write();
  // Savepoint names are unique in the process: layers of one transaction share its savepoints.
  static QAtomicInt counter;
  // fetchAndAddRelaxed() returns the value before the addition, so the first name ends in 1.
  const QString savepoint = QStringLiteral( "orvo_undo_%1" ).arg( counter.fetchAndAddRelaxed( 1 ) + 1 );
  if ( !setSavepoint( savepoint ) )
    return false;
  if ( !write() )
  {
    // Removes whatever the failed write did before it gave up, leaving the transaction as it was
    // before the edit.
    rollbackToSavepoint( savepoint );
    return false;
  }
  push( new OrvVectorLayerUndoPassthroughCommand( this, savepoint, write, undone, commandParent() ) );
  return true;
}

// Follows each change to the fields: undoing an older edit would roll back past that change while
// the layer kept its new fields.
void OrvVectorLayerEditPassthrough::forgetHistory()
{
  if ( L )
    L->clearEditHistory();
}

// With 5 mapped to 8 and 8 to 12, id 5 gives 12; an id that is not in the map comes back
// unchanged. A chain has no more links than the map has entries, so the limit on hops ends the
// loop even if ids came round in a circle.
OrvFeatureId OrvVectorLayerEditPassthrough::currentId( OrvFeatureId fid ) const
{
  // Each time an addition is written again it may get a new id: follow the chain.
  for ( int hops = 0; hops < mNewIds.size(); ++hops )
  {
    const auto it = mNewIds.constFind( fid );
    if ( it == mNewIds.constEnd() )
      break;
    fid = it.value();
  }
  return fid;
}

bool OrvVectorLayerEditPassthrough::providerFeature( OrvFeatureId fid, OrvFeature &f ) const
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider )
    return false;
  OrvFeatureIterator it = provider->getFeatures( OrvFeatureRequest( fid ) );
  return it.nextFeature( f ) && f.id() == fid;
}

bool OrvVectorLayerEditPassthrough::addFeature( OrvFeature &f )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::AddFeatures ) )
    return false;
  const OrvFields fields = L->fields();
  OrvAttributes attrs = f.attributes();
  if ( attrs.size() > fields.count() )
    return false;
  // A feature with fewer values than fields is filled up with null values; one with more was
  // refused above.
  attrs.resize( fields.count() );
  OrvAttributes providerAttrs;
  for ( int i = 0; i < attrs.size(); ++i )
  {
    const OrvFields::FieldOrigin origin = fields.fieldOrigin( i );
    // Fields of other origins are left out and the rest move up: with provider, expression and
    // provider fields, values 0 and 2 become provider values 0 and 1.
    if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
      continue;
    // The value is passed as the list element itself and appended only afterwards, so an
    // adjustment made by the check is what gets written.
    if ( !acceptValue( i, attrs[i] ) )
      return false;
    providerAttrs << attrs[i];
  }
  OrvGeometry geom = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
  if ( !acceptGeometry( geom ) )
    return false;
  OrvFeature pf( provider->fields() );
  pf.setAttributes( providerAttrs );
  if ( !geom.isEmpty() )
    pf.setGeometry( geom );

  // The ids the addition had: the first, and the one it has now.
  struct Ids
  {
    bool known = false;
    OrvFeatureId first = 0;
    OrvFeatureId current = 0;
  };
  // Shared, not copied: both closures and this method must see the id that the latest write
  // obtained.
  auto ids = std::make_shared<Ids>();
  auto write = [this, pf, ids]() -> bool
  {
    OrvVectorDataProvider *p = L ? L->dataProvider() : nullptr;
    OrvFeatureList list;
    list << pf;
    if ( !p || !written( p->addFeatures( list ) ) )
      return false;
    const OrvFeatureId id = list.first().id();
    if ( !ids->known )
    {
      ids->known = true;
      ids->first = id;
    }
    else if ( id != ids->current )
      mNewIds.insert( ids->current, id );
    // Replaced only after the map has used the old id as its key. An addition first written as 7
    // and later as 9 leaves 7 mapped to 9, so edits that captured 7 still reach the feature.
    ids->current = id;
    emit featureAdded( id );
    return true;
  };
  auto undone = [this, ids]()
  {
    emit featureDeleted( ids->current );
    if ( L )
      L->updateExtents();
  };
  if ( !edit( write, undone ) )
    return false;
  f.setFeatureId( ids->current );
  return true;
}

bool OrvVectorLayerEditPassthrough::addFeatures( OrvFeatureList &features )
{
  bool ok = true;
  for ( OrvFeature &f : features )
    ok = addFeature( f ) && ok;
  return ok;
}

bool OrvVectorLayerEditPassthrough::deleteFeature( OrvFeatureId fid )
{
  return deleteFeatures( OrvFeatureIds() << fid );
}

bool OrvVectorLayerEditPassthrough::deleteFeatures( const OrvFeatureIds &fids )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::DeleteFeatures ) )
    return false;
  for ( OrvFeatureId fid : fids )
  {
    // All features are checked before the first write, so one missing id refuses the whole set.
    if ( !providerHasFeatureNow( currentId( fid ) ) )
      return false;
  }
  auto write = [this, fids]() -> bool
  {
    OrvVectorDataProvider *p = L ? L->dataProvider() : nullptr;
    OrvFeatureIds ids;
    // Resolved on each run, not captured: a feature whose addition was written again in between
    // may have another id.
    for ( OrvFeatureId fid : fids )
      ids << currentId( fid );
    if ( !p || !written( p->deleteFeatures( ids ) ) )
      return false;
    for ( OrvFeatureId fid : qAsConst( ids ) )
      emit featureDeleted( fid );
    return true;
  };
  auto undone = [this, fids]()
  {
    // The rollback has restored the features, so they are announced as added. The extent is
    // renewed here because an undo does not pass through written().
    for ( OrvFeatureId fid : fids )
      emit featureAdded( currentId( fid ) );
    if ( L )
      L->updateExtents();
  };
  return edit( write, undone );
}

bool OrvVectorLayerEditPassthrough::changeGeometry( OrvFeatureId fid, OrvGeometry *geom )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::ChangeGeometries ) || !providerHasFeatureNow( currentId( fid ) ) )
    return false;
  // The closure holds its own geometry, since the write may be repeated long after the caller's is
  // gone. A null pointer counts as an empty geometry.
  OrvGeometry copy = geom ? *geom : OrvGeometry();
  if ( !acceptGeometry( copy ) )
    return false;
  auto write = [this, fid, copy]() -> bool
  {
    OrvVectorDataProvider *p = L ? L->dataProvider() : nullptr;
    const OrvFeatureId id = currentId( fid );
    OrvGeometryMap map;
    map.insert( id, copy );
    if ( !p || !written( p->changeGeometryValues( map ) ) )
      return false;
    OrvGeometry g = copy;
    emit geometryChanged( id, g );
    return true;
  };
  auto undone = [this, fid]()
  {
    const OrvFeatureId id = currentId( fid );
    // The old geometry was not remembered: after the rollback the provider holds it again and it
    // is read from there.
    OrvFeature f;
    if ( !providerFeature( id, f ) )
      return;
    OrvGeometry g = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
    emit geometryChanged( id, g );
    if ( L )
      L->updateExtents();
  };
  return edit( write, undone );
}

bool OrvVectorLayerEditPassthrough::changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  OrvAttributeMap values, old;
  values.insert( field, newValue );
  old.insert( field, oldValue );
  return changeAttributeValues( fid, values, old );
}

// The old values are ignored, because an undo reads them back from the provider. One unacceptable
// value or field refuses the whole call before anything is written.
bool OrvVectorLayerEditPassthrough::changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap & )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::ChangeAttributeValues ) )
    return false;
  const OrvFields fields = L->fields();
  OrvAttributeMap converted;
  OrvAttributeMap layerValues;
  for ( OrvAttributeMap::const_iterator it = newValues.constBegin(); it != newValues.constEnd(); ++it )
  {
    QVariant v = it.value();
    if ( !acceptValue( it.key(), v ) || fields.fieldOrigin( it.key() ) != OrvFields::OriginProvider )
      return false;
    // Two maps with the same values: provider indexes for the write, layer indexes for the
    // signals.
    converted.insert( fields.fieldOriginIndex( it.key() ), v );
    layerValues.insert( it.key(), v );
  }
  if ( !providerHasFeatureNow( currentId( fid ) ) )
    return false;
  auto write = [this, fid, converted, layerValues]() -> bool
  {
    OrvVectorDataProvider *p = L ? L->dataProvider() : nullptr;
    const OrvFeatureId id = currentId( fid );
    OrvChangedAttributesMap map;
    map.insert( id, converted );
    if ( !p || !written( p->changeAttributeValues( map ) ) )
      return false;
    for ( OrvAttributeMap::const_iterator it = layerValues.constBegin(); it != layerValues.constEnd(); ++it )
      emit attributeValueChanged( id, it.key(), it.value() );
    return true;
  };
  auto undone = [this, fid, converted, layerValues]()
  {
    const OrvFeatureId id = currentId( fid );
    OrvFeature f;
    if ( !providerFeature( id, f ) )
      return;
    // Both maps are sorted by key and walked in step, which pairs them correctly only as long as
    // provider indexes rise in the same order as the layer's.
    OrvAttributeMap::const_iterator origin = converted.constBegin();
    for ( OrvAttributeMap::const_iterator it = layerValues.constBegin(); it != layerValues.constEnd(); ++it, ++origin )
      emit attributeValueChanged( id, it.key(), f.attribute( origin.key() ) );
  };
  return edit( write, undone );
}

bool OrvVectorLayerEditPassthrough::addAttribute( const OrvField &field )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::AddAttributes ) || field.name().isEmpty()
       || L->fields().indexFromName( field.name() ) >= 0 )
    return false;
  if ( !written( provider->addAttributes( QList<OrvField>() << field ) ) )
    return false;
  forgetHistory();
  L->updateFields();
  // The index can be looked up only now, as the layer knows the new field since updateFields().
  emit attributeAdded( L->fields().indexFromName( field.name() ) );
  return true;
}

bool OrvVectorLayerEditPassthrough::deleteAttribute( int attr )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::DeleteAttributes ) || !L->fields().exists( attr )
       || L->fields().fieldOrigin( attr ) != OrvFields::OriginProvider )
    return false;
  // The provider wants its own index, which has to be taken before updateFields() renumbers the
  // fields. The signal below still carries the layer index the field had.
  if ( !written( provider->deleteAttributes( OrvAttributeIds() << L->fields().fieldOriginIndex( attr ) ) ) )
    return false;
  forgetHistory();
  L->updateFields();
  emit attributeDeleted( attr );
  return true;
}

bool OrvVectorLayerEditPassthrough::renameAttribute( int attr, const QString &newName )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider || !( provider->capabilities() & OrvVectorDataProvider::RenameAttributes ) || !L->fields().exists( attr )
       || L->fields().fieldOrigin( attr ) != OrvFields::OriginProvider || newName.isEmpty() )
    return false;
  OrvFieldNameMap map;
  map.insert( L->fields().fieldOriginIndex( attr ), newName );
  if ( !written( provider->renameAttributes( map ) ) )
    return false;
  forgetHistory();
  L->updateFields();
  emit attributeRenamed( attr, newName );
  return true;
}

bool OrvVectorLayerEditPassthrough::commitChanges( QStringList &commitErrors )
{
  // A stored refusal fails one commit only: it is reported and cleared, and the next attempt goes
  // ahead.
  if ( !mRefusal.isEmpty() )
  {
    commitErrors << mRefusal;
    mRefusal.clear();
    return false;
  }
  OrvTransaction *t = runningTransaction();
  // A transaction group commits its transaction itself, for all its layers.
  if ( t && !qobject_cast<OrvTransactionGroup *>( t->parent() ) )
  {
    // Taken before the commit, since a transaction that ends loses its savepoints. The list gives
    // the order in which the edits are repeated.
    const QStringList order = t->savepoints();
    QString error;
    if ( !t->commitKeepingWork( error ) )
    {
      commitErrors << tr( "ERROR: the transaction could not be committed: %1" ).arg( error );
      // Refused for its work, the transaction runs on with all of it. One
      // that the database ended begins again, and gets the edits again.
      if ( !t->isActive() )
      {
        if ( t->begin( error ) )
        {
          for ( const QString &savepoint : order )
          {
            // The edits run in their first order, so a change finds the feature that an earlier
            // addition creates. A savepoint without a command is skipped.
            if ( OrvVectorLayerUndoPassthroughCommand *command = OrvVectorLayerUndoPassthroughCommand::forSavepoint( savepoint ) )
              command->writeAgain();
          }
        }
        else
          commitErrors << tr( "ERROR: the transaction could not begin again: %1" ).arg( error );
      }
      return false;
    }
  }
  // For a transaction that belongs to a group, clearing the flag is all that happens here.
  mModified = false;
  return true;
}

void OrvVectorLayerEditPassthrough::rollBack()
{
  // In a transaction the edits are undone back to where editing started;
  // the transaction itself is its owner's (or its group's) to end.
  if ( runningTransaction() && L && L->undoStack() )
  {
    QUndoStack *stack = L->undoStack();
    // Each undo() rolls back to the savepoint of its command, newest first. The layer has dropped
    // its open command before, so the stack holds all edits that can still be undone.
    while ( stack->canUndo() )
      stack->undo();
  }
  mModified = false;
  emit layerModified();
}
