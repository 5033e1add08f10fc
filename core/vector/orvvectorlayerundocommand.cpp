/*
 * Each edit of a vector layer's buffer is a command whose constructor records what the buffer held
 * before, while redo and undo write the new or the recorded state into the buffer's maps and
 * lists. Ids below zero are features added in the buffer and are changed in mAddedFeatures itself;
 * other ids get entries in the maps of changes and deletions. The constructors leave those maps
 * alone, so a command must be built before its edit is applied, and commands undone in reverse
 * order, because the recorded ids and indexes hold only for that state. The buffer's signal comes
 * last, once the state is updated.
 */
#include "vector/orvvectorlayerundocommand.h"

#include <algorithm>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"

OrvGeometryCache *OrvVectorLayerUndoCommand::cache()
{
  OrvVectorLayer *l = layer();
  return l ? l->cache() : nullptr;
}

// An edit command.

void OrvVectorLayerUndoCommandMacro::redo()
{
  // Clearing the flag lets the redo after an undo reach the children. Passing the first redo on as
  // well would apply each child twice; an added attribute, for one, would be appended a second
  // time.
  if ( mDone )
  {
    mDone = false;
    return;
  }
  QUndoCommand::redo();
}

// Adding a feature.

OrvVectorLayerUndoCommandAddFeature::OrvVectorLayerUndoCommandAddFeature( OrvVectorLayerEditBuffer *buffer, OrvFeature &f, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
{
  // The first added feature gets -1. With -3, -2 and -1 in the map, firstKey() is -3 and the new
  // id is -4; std::min keeps the result below zero whatever the map holds.
  OrvFeatureId fid = -1;
  if ( buffer && !buffer->mAddedFeatures.isEmpty() )
    fid = std::min<OrvFeatureId>( buffer->mAddedFeatures.firstKey() - 1, -1 );
  // The id goes into the caller's feature before the copy is taken, so both carry it and each redo
  // puts the feature back under the same id.
  f.setFeatureId( fid );
  mFeature = f;
}

void OrvVectorLayerUndoCommandAddFeature::undo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  b->mAddedFeatures.remove( mFeature.id() );
  // The cached geometry goes before the signal, so that a slot reading the cache does not meet the
  // removed feature's shape.
  if ( cache() )
    cache()->removeGeometry( mFeature.id() );
  emit b->featureDeleted( mFeature.id() );
}

void OrvVectorLayerUndoCommandAddFeature::redo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  b->mAddedFeatures.insert( mFeature.id(), mFeature );
  emit b->featureAdded( mFeature.id() );
}

// Deleting a feature.

OrvVectorLayerUndoCommandDeleteFeature::OrvVectorLayerUndoCommandDeleteFeature( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mFid( fid )
{
  // An added feature lives only in the buffer, and redo takes it out of there, so undo needs this
  // copy. For a provider feature the id is enough, since deleting it only marks the id.
  if ( buffer && fid < 0 )
    mOldAddedFeature = buffer->mAddedFeatures.value( fid );
}

void OrvVectorLayerUndoCommandDeleteFeature::undo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  if ( mFid < 0 )
    b->mAddedFeatures.insert( mFid, mOldAddedFeature );
  else
    b->mDeletedFeatureIds.remove( mFid );
  emit b->featureAdded( mFid );
}

void OrvVectorLayerUndoCommandDeleteFeature::redo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  if ( mFid < 0 )
    b->mAddedFeatures.remove( mFid );
  else
    b->mDeletedFeatureIds.insert( mFid );
  if ( cache() )
    cache()->removeGeometry( mFid );
  emit b->featureDeleted( mFid );
}

// Changing a geometry.

OrvVectorLayerUndoCommandChangeGeometry::OrvVectorLayerUndoCommandChangeGeometry( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, OrvGeometry *newGeom, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mFid( fid )
  , mNewGeom( newGeom )
{
  if ( !buffer )
    return;
  // The state before the change takes one of three forms: the added feature's own geometry (an
  // empty one if it has none), an earlier buffered change, or the provider's geometry. In the last
  // case mOldGeom stays null and mOldChanged false, which makes undo drop the buffered entry
  // instead of writing one.
  if ( fid < 0 )
  {
    const OrvFeature f = buffer->mAddedFeatures.value( fid );
    mOldGeom = new OrvGeometry( f.constGeometry() ? *f.constGeometry() : OrvGeometry() );
    mOldChanged = true;
  }
  else if ( buffer->mChangedGeometries.contains( fid ) )
  {
    mOldGeom = new OrvGeometry( buffer->mChangedGeometries.value( fid ) );
    mOldChanged = true;
  }
}

OrvVectorLayerUndoCommandChangeGeometry::~OrvVectorLayerUndoCommandChangeGeometry()
{
  // The command owns both geometries: the new one was handed over by the caller or copied in
  // mergeWith(), the old one is the constructor's copy. Either may be null.
  delete mOldGeom;
  delete mNewGeom;
}

void OrvVectorLayerUndoCommandChangeGeometry::setGeometry( const OrvGeometry &geom, bool changed )
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  // What the signal reports. It differs from geom only when a buffered change is dropped and the
  // provider has a geometry to show.
  OrvGeometry shown = geom;
  if ( mFid < 0 )
  {
    // Looked up with find() because operator[] would insert a blank feature when the id is no
    // longer in the map.
    OrvFeatureMap::iterator it = b->mAddedFeatures.find( mFid );
    if ( it != b->mAddedFeatures.end() )
      it->setGeometry( geom );
  }
  else if ( changed )
    b->mChangedGeometries.insert( mFid, geom );
  else
  {
    b->mChangedGeometries.remove( mFid );
    // The provider's geometry is what the layer shows again.
    OrvVectorDataProvider *provider = b->L ? b->L->dataProvider() : nullptr;
    if ( provider )
    {
      // If the provider does not return the feature, or returns it without a geometry, shown stays
      // the empty geometry that undo() passed in.
      OrvFeature f;
      OrvFeatureRequest request( mFid );
      request.setSubsetOfAttributes( OrvAttributeList() );
      if ( provider->getFeatures( request ).nextFeature( f ) && f.constGeometry() )
        shown = *f.constGeometry();
    }
  }
  if ( cache() )
    cache()->removeGeometry( mFid );
  emit b->geometryChanged( mFid, shown );
}

void OrvVectorLayerUndoCommandChangeGeometry::undo()
{
  setGeometry( mOldGeom ? *mOldGeom : OrvGeometry(), mOldChanged );
}

void OrvVectorLayerUndoCommandChangeGeometry::redo()
{
  setGeometry( mNewGeom ? *mNewGeom : OrvGeometry(), true );
}

bool OrvVectorLayerUndoCommandChangeGeometry::mergeWith( const QUndoCommand *other )
{
  // This command keeps its own old geometry and takes over only the newer result: a change from A
  // to B followed by one from B to C becomes A to C, and a single undo returns to A.
  if ( !other || other->id() != id() )
    return false;
  const OrvVectorLayerUndoCommandChangeGeometry *merge = dynamic_cast<const OrvVectorLayerUndoCommandChangeGeometry *>( other );
  if ( !merge || merge->mFid != mFid || merge->mBuffer != mBuffer )
    return false;
  // The geometry is copied, not taken, because the other command still owns its own and deletes it
  // in its destructor.
  delete mNewGeom;
  mNewGeom = merge->mNewGeom ? new OrvGeometry( *merge->mNewGeom ) : nullptr;
  return true;
}

// Changing an attribute value.

OrvVectorLayerUndoCommandChangeAttribute::OrvVectorLayerUndoCommandChangeAttribute( OrvVectorLayerEditBuffer *buffer, OrvFeatureId fid, int fieldIndex,
    const QVariant &newValue, const QVariant &oldValue, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mFid( fid )
  , mFieldIndex( fieldIndex )
  , mOldValue( oldValue )
  , mNewValue( newValue )
{
  // The caller's old value is kept only for a provider feature with no buffered value for the
  // field. Otherwise the buffer's own value replaces it, since that is what undo has to put back.
  if ( !buffer )
    return;
  if ( fid < 0 )
  {
    mOldValue = buffer->mAddedFeatures.value( fid ).attribute( fieldIndex );
    mFirstChange = false;
    return;
  }
  OrvChangedAttributesMap::const_iterator it = buffer->mChangedAttributeValues.constFind( fid );
  if ( it != buffer->mChangedAttributeValues.constEnd() && it->contains( fieldIndex ) )
  {
    mOldValue = it->value( fieldIndex );
    mFirstChange = false;
  }
}

void OrvVectorLayerUndoCommandChangeAttribute::undo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  QVariant shown = mOldValue;
  if ( mFid < 0 )
  {
    OrvFeatureMap::iterator it = b->mAddedFeatures.find( mFid );
    if ( it != b->mAddedFeatures.end() )
      it->setAttribute( mFieldIndex, mOldValue );
  }
  else if ( !mFirstChange )
    b->mChangedAttributeValues[mFid].insert( mFieldIndex, mOldValue );
  else
  {
    OrvChangedAttributesMap::iterator it = b->mChangedAttributeValues.find( mFid );
    if ( it != b->mChangedAttributeValues.end() )
    {
      // Undoing the first change removes the entry instead of storing the old value, so the field
      // no longer counts as changed. The feature's map goes too when this was its last field;
      // otherwise an empty map would still list the feature as changed.
      it->remove( mFieldIndex );
      if ( it->isEmpty() )
        b->mChangedAttributeValues.erase( it );
    }
    // The value shown again is the provider's.
    OrvVectorLayer *l = b->L;
    // Only a provider field can be read back, and it is read by its index in the provider, which
    // may differ from its index in the layer. For other fields, or when the read fails, the signal
    // carries the caller's old value.
    if ( l && l->dataProvider() && l->fields().fieldOrigin( mFieldIndex ) == OrvFields::OriginProvider )
    {
      OrvFeature f;
      OrvFeatureRequest request( mFid );
      request.setFlags( OrvFeatureRequest::NoGeometry );
      if ( l->dataProvider()->getFeatures( request ).nextFeature( f ) )
        shown = f.attribute( l->fields().fieldOriginIndex( mFieldIndex ) );
    }
  }
  emit b->attributeValueChanged( mFid, mFieldIndex, shown );
}

void OrvVectorLayerUndoCommandChangeAttribute::redo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  if ( mFid < 0 )
  {
    OrvFeatureMap::iterator it = b->mAddedFeatures.find( mFid );
    if ( it != b->mAddedFeatures.end() )
      it->setAttribute( mFieldIndex, mNewValue );
  }
  else
    b->mChangedAttributeValues[mFid].insert( mFieldIndex, mNewValue );
  emit b->attributeValueChanged( mFid, mFieldIndex, mNewValue );
}

// Adding an attribute.

OrvVectorLayerUndoCommandAddAttribute::OrvVectorLayerUndoCommandAddAttribute( OrvVectorLayerEditBuffer *buffer, const OrvField &field, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mField( field )
{
}

void OrvVectorLayerUndoCommandAddAttribute::undo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  // The index is -1 until redo has run, so there is nothing to undo before that.
  if ( !b || mFieldIndex < 0 )
    return;
  // The field is found by value. Searching from the end picks the one appended last when two equal
  // fields were added, which is this command's own if commands are undone in reverse order.
  const int i = b->mAddedAttributes.lastIndexOf( mField );
  if ( i < 0 )
    return;
  b->mAddedAttributes.removeAt( i );
  b->handleAttributeDeleted( mFieldIndex );
  b->updateLayerFields();
  emit b->attributeDeleted( mFieldIndex );
}

void OrvVectorLayerUndoCommandAddAttribute::redo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b )
    return;
  // The index is read before the append, while the count is still one past the last field: with 4
  // editable fields, 0 to 3, the new one gets 4. It is read afresh on each redo, and undo relies
  // on it.
  mFieldIndex = b->editableFieldCount();
  b->handleAttributeAdded( mFieldIndex );
  b->mAddedAttributes.append( mField );
  b->updateLayerFields();
  emit b->attributeAdded( mFieldIndex );
}

// Deleting an attribute.

OrvVectorLayerUndoCommandDeleteAttribute::OrvVectorLayerUndoCommandDeleteAttribute( OrvVectorLayerEditBuffer *buffer, int fieldIndex, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mFieldIndex( fieldIndex )
{
  // Without a layer the origin index stays -1, and undo and redo then do nothing.
  if ( !buffer || !buffer->L )
    return;
  const OrvFields fields = buffer->L->fields();
  mProviderField = fields.fieldOrigin( fieldIndex ) == OrvFields::OriginProvider;
  // For a provider field this is the index in the provider, as listed in mDeletedAttributeIds; for
  // an added field it is the position in mAddedAttributes.
  mOriginIndex = fields.fieldOriginIndex( fieldIndex );
  if ( !mProviderField && mOriginIndex >= 0 && mOriginIndex < buffer->mAddedAttributes.size() )
    mOldField = buffer->mAddedAttributes.at( mOriginIndex );
  // The rename and the values are saved here, before redo() deletes the field, as undo() has no
  // other source for them.
  mWasRenamed = buffer->mRenamedAttributes.contains( fieldIndex );
  mOldName = buffer->mRenamedAttributes.value( fieldIndex );
  for ( OrvChangedAttributesMap::const_iterator it = buffer->mChangedAttributeValues.constBegin(); it != buffer->mChangedAttributeValues.constEnd(); ++it )
  {
    if ( it->contains( fieldIndex ) )
      mDeletedValues.insert( it.key(), it->value( fieldIndex ) );
  }
  // Added features hold complete attributes and not single changes, so each of them gives a value,
  // even an unset one.
  for ( OrvFeatureMap::const_iterator it = buffer->mAddedFeatures.constBegin(); it != buffer->mAddedFeatures.constEnd(); ++it )
    mDeletedValues.insert( it.key(), it->attribute( fieldIndex ) );
}

void OrvVectorLayerUndoCommandDeleteAttribute::undo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b || mOriginIndex < 0 )
    return;
  // An added field returns to its old position, or to the end if the list has become shorter:
  // origin index 3 in a list of 2 gives position 2.
  if ( mProviderField )
    b->mDeletedAttributeIds.removeOne( mOriginIndex );
  else
    b->mAddedAttributes.insert( std::min( mOriginIndex, b->mAddedAttributes.size() ), mOldField );
  // The saved name and values are keyed by the field's index, so they go back only after the
  // buffer has taken in that the index belongs to a field again.
  b->handleAttributeAdded( mFieldIndex );
  if ( mWasRenamed )
    b->mRenamedAttributes.insert( mFieldIndex, mOldName );
  for ( QMap<OrvFeatureId, QVariant>::const_iterator it = mDeletedValues.constBegin(); it != mDeletedValues.constEnd(); ++it )
  {
    // An added feature that has left the buffer is skipped. For the other ids operator[] is
    // wanted, as it makes the map of changes when the feature has none.
    if ( it.key() < 0 )
    {
      OrvFeatureMap::iterator f = b->mAddedFeatures.find( it.key() );
      if ( f != b->mAddedFeatures.end() )
        f->setAttribute( mFieldIndex, it.value() );
    }
    else
      b->mChangedAttributeValues[it.key()].insert( mFieldIndex, it.value() );
  }
  b->updateLayerFields();
  emit b->attributeAdded( mFieldIndex );
}

void OrvVectorLayerUndoCommandDeleteAttribute::redo()
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b || mOriginIndex < 0 )
    return;
  if ( mProviderField )
  {
    b->mDeletedAttributeIds.append( mOriginIndex );
    // Keeps the ids ascending whatever the order of deletion: deleting 5 and then 2 leaves 2, 5.
    // Undo removes by value, so sorting does not disturb it.
    std::sort( b->mDeletedAttributeIds.begin(), b->mDeletedAttributeIds.end() );
  }
  else if ( mOriginIndex < b->mAddedAttributes.size() )
    b->mAddedAttributes.removeAt( mOriginIndex );
  b->handleAttributeDeleted( mFieldIndex );
  b->updateLayerFields();
  emit b->attributeDeleted( mFieldIndex );
}

// Renaming an attribute.

OrvVectorLayerUndoCommandRenameAttribute::OrvVectorLayerUndoCommandRenameAttribute( OrvVectorLayerEditBuffer *buffer, int fieldIndex, const QString &newName, QUndoCommand *parent )
  : OrvVectorLayerUndoCommand( buffer, parent )
  , mFieldIndex( fieldIndex )
  , mNewName( newName )
{
  if ( !buffer || !buffer->L )
    return;
  const OrvFields fields = buffer->L->fields();
  mProviderField = fields.fieldOrigin( fieldIndex ) == OrvFields::OriginProvider;
  mOriginIndex = fields.fieldOriginIndex( fieldIndex );
  // A provider field's new name is an entry beside the field, so the old name is that of an
  // earlier rename, or empty when there was none. An added field carries its name itself.
  if ( mProviderField )
  {
    mWasRenamed = buffer->mRenamedAttributes.contains( fieldIndex );
    mOldName = buffer->mRenamedAttributes.value( fieldIndex );
  }
  else if ( mOriginIndex >= 0 && mOriginIndex < buffer->mAddedAttributes.size() )
    mOldName = buffer->mAddedAttributes.at( mOriginIndex ).name();
}

void OrvVectorLayerUndoCommandRenameAttribute::apply( const QString &name, bool renamed )
{
  OrvVectorLayerEditBuffer *b = buffer();
  if ( !b || mOriginIndex < 0 )
    return;
  if ( !mProviderField )
  {
    if ( mOriginIndex < b->mAddedAttributes.size() )
      b->mAddedAttributes[mOriginIndex].setName( name );
  }
  else if ( renamed )
    b->mRenamedAttributes.insert( mFieldIndex, name );
  else
    b->mRenamedAttributes.remove( mFieldIndex );
  b->updateLayerFields();
  // Read back after updateLayerFields(), because undoing a first rename passes an empty name: the
  // entry is removed, and only the layer's fields know the name that shows again.
  const QString shown = b->L ? b->L->fields().at( mFieldIndex ).name() : name;
  emit b->attributeRenamed( mFieldIndex, shown );
}

void OrvVectorLayerUndoCommandRenameAttribute::undo()
{
  // If a provider field a is renamed to b and then to c, undoing the second command stores b
  // again, while undoing the first removes the entry. For an added field the flag has no effect,
  // as the name is set on the field.
  apply( mOldName, mProviderField ? mWasRenamed : true );
}

void OrvVectorLayerUndoCommandRenameAttribute::redo()
{
  apply( mNewName, true );
}
