/*
 * Keeps a vector layer's uncommitted edits in memory and writes them to its data provider in one
 * commit. Each edit call checks the provider's capabilities, the target and the value, then pushes
 * an undo command that is given this buffer; the call itself changes no container. Negative
 * feature ids are looked up only among the buffered new features, other ids in the provider less
 * the buffered deletions. The update helpers lay the buffered edits over fields and features, and
 * the two attribute handlers renumber buffered values when a field comes or goes. A commit has to
 * settle the attributes first, because values are matched to columns by position.
 */
#include "vector/orvvectorlayereditbuffer.h"

#include <QUndoStack>

#include <algorithm>
#include <functional>

#include "app/orvmessagelog.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvvariantutils.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerundocommand.h"
#include "geometry/orvwkbtypes.h"

OrvVectorLayerEditBuffer::OrvVectorLayerEditBuffer( OrvVectorLayer *layer )
  : L( layer )
{
  // Each move of the stack's index, by a push, an undo or a redo, becomes one layerModified().
  // Without a layer or a stack the buffer still comes into being, and push() refuses edits for as
  // long as there is no stack.
  if ( L && L->undoStack() )
    connect( L->undoStack(), &QUndoStack::indexChanged, this, &OrvVectorLayerEditBuffer::undoIndexChanged );
}

OrvVectorLayerEditBuffer::~OrvVectorLayerEditBuffer() = default;

bool OrvVectorLayerEditBuffer::isModified() const
{
  // Judged by the containers, not by the undo stack's position. commitChanges() uses the answer to
  // decide whether to open a commit on the provider at all.
  return !mAddedFeatures.isEmpty() || !mDeletedFeatureIds.isEmpty() || !mChangedAttributeValues.isEmpty()
         || !mChangedGeometries.isEmpty() || !mAddedAttributes.isEmpty() || !mDeletedAttributeIds.isEmpty()
         || !mRenamedAttributes.isEmpty();
}

void OrvVectorLayerEditBuffer::undoIndexChanged( int )
{
  emit layerModified();
}

bool OrvVectorLayerEditBuffer::push( QUndoCommand *cmd )
{
  if ( !L || !L->undoStack() )
  {
    // Callers pass a freshly made command and keep no pointer to it, so a refused one has to be
    // freed here.
    delete cmd;
    return false;
  }
  // The true that follows says that the command was handed to the layer, not what the command did.
  L->pushEditCommand( cmd );
  return true;
}

QUndoCommand *OrvVectorLayerEditBuffer::commandParent() const
{
  // A QUndoCommand made with a parent becomes part of it and is undone and redone with it; null
  // makes a command that stands alone.
  return L ? L->mEditCommand : nullptr;
}

// With 3 provider fields, 1 field added in the buffer and 2 of another origin the result is 4.
// commitChanges() takes it both as the number of leading fields to compare with the provider's and
// as the length of a new feature's attributes.
int OrvVectorLayerEditBuffer::editableFieldCount() const
{
  if ( !L )
    return 0;
  const OrvFields &fields = L->mUpdatedFields;
  int n = 0;
  for ( int i = 0; i < fields.count(); ++i )
  {
    const OrvFields::FieldOrigin origin = fields.fieldOrigin( i );
    if ( origin == OrvFields::OriginProvider || origin == OrvFields::OriginEdit )
      ++n;
  }
  return n;
}

// A missing layer or provider counts as a missing capability. A true result therefore also proves
// that the layer and its provider are not null, and callers use L right afterwards on the strength
// of that.
static bool providerCan( const OrvVectorLayer *layer, int capability )
{
  const OrvVectorDataProvider *provider = layer ? layer->dataProvider() : nullptr;
  return provider && ( provider->capabilities() & capability );
}

bool OrvVectorLayerEditBuffer::featureExists( OrvFeatureId fid ) const
{
  if ( !L )
    return false;
  if ( fid < 0 )
    return mAddedFeatures.contains( fid );
  // This has to come before the provider is asked: until the commit the provider still has the
  // features that are deleted here.
  if ( mDeletedFeatureIds.contains( fid ) )
    return false;
  return providerHasFeature( fid );
}

bool OrvVectorLayerEditBuffer::providerHasFeature( OrvFeatureId fid ) const
{
  OrvVectorDataProvider *provider = L ? L->mDataProvider : nullptr;
  if ( !provider )
    return false;
  // Many edits (a script changing every feature) would ask the provider
  // once per edit: after a few, its ids are read in one pass instead.
  const int oneByOne = 32;
  // The counter goes up before it is compared, so the first 32 lookups are single requests and the
  // 33rd reads all ids. Once they are loaded the counter is no longer touched. The cache members
  // are mutable because this check is const.
  if ( !mProviderFidsLoaded && ++mProviderLookups > oneByOne )
  {
    OrvFeatureRequest request;
    // Only the ids matter, so the geometry is left out and the empty attribute subset asks for no
    // values.
    request.setFlags( OrvFeatureRequest::NoGeometry | OrvFeatureRequest::SubsetOfAttributes );
    request.setSubsetOfAttributes( OrvAttributeList() );
    OrvFeatureIterator it = provider->getFeatures( request );
    OrvFeature f;
    mProviderFids.clear();
    while ( it.nextFeature( f ) )
      mProviderFids.insert( f.id() );
    mProviderFidsLoaded = true;
  }
  if ( mProviderFidsLoaded )
    return mProviderFids.contains( fid );
  return providerHasFeatureNow( fid );
}

// Neither uses nor fills the set of ids kept by providerHasFeature(), so the answer is the
// provider's at the moment of the call, at the price of one request each time.
bool OrvVectorLayerEditBuffer::providerHasFeatureNow( OrvFeatureId fid ) const
{
  OrvVectorDataProvider *provider = L ? L->mDataProvider : nullptr;
  if ( !provider )
    return false;
  OrvFeatureRequest request( fid );
  request.setFlags( OrvFeatureRequest::NoGeometry | OrvFeatureRequest::SubsetOfAttributes );
  request.setSubsetOfAttributes( OrvAttributeList() );
  OrvFeature f;
  OrvFeatureIterator it = provider->getFeatures( request );
  return it.nextFeature( f ) && f.id() == fid;
}

// The value is converted in place, so callers pass a copy when theirs must stay as it is. The
// error text is optional, and some refusals, such as a missing layer, set none.
bool OrvVectorLayerEditBuffer::acceptValue( int field, QVariant &value, QString *error ) const
{
  if ( !L )
    return false;
  const OrvFields &fields = L->mUpdatedFields;
  // The index must be proved valid before the origin and the field are read with it.
  if ( !fields.exists( field ) )
  {
    if ( error )
      *error = QStringLiteral( "field index %1 out of range" ).arg( field );
    return false;
  }
  const OrvFields::FieldOrigin origin = fields.fieldOrigin( field );
  if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
  {
    if ( error )
      *error = QStringLiteral( "field %1 is computed and cannot be edited" ).arg( fields.at( field ).name() );
    return false;
  }
  const OrvField fld = fields.at( field );
  // An invalid or null value skips the conversion and is replaced by a variant made from the
  // field's type. Null is thus accepted for any editable field; constraints are not looked at
  // here.
  if ( !value.isValid() || value.isNull() )
  {
    value = QVariant( fld.type() );
    return true;
  }
  if ( !fld.convertCompatible( value, error ) )
    return false;
  return true;
}

// Differs from acceptGeometry() in one case: a null pointer is refused, while an empty geometry
// passes.
bool OrvVectorLayerEditBuffer::adaptGeometry( OrvGeometry *geometry ) const
{
  if ( !geometry )
    return false;
  return acceptGeometry( *geometry );
}

// May change the geometry in place. For a MultiLineString layer a LineString is converted and
// accepted; for a Polygon layer a Point is refused, and a MultiPolygon is refused unless the
// provider's single type holds parts.
bool OrvVectorLayerEditBuffer::acceptGeometry( OrvGeometry &geometry ) const
{
  // An empty geometry has no type to compare, and letting it through is what allows a feature
  // without geometry and the clearing of an existing one, even on a layer of type NoGeometry.
  if ( !L || geometry.isEmpty() )
    return true;
  const OrvWKBTypes::Type layerType = OrvWKBTypes::fromOldWkbType( L->wkbType() );
  if ( layerType == OrvWKBTypes::Unknown )
    return true;
  if ( layerType == OrvWKBTypes::NoGeometry )
    return false;
  const OrvWKBTypes::Type geomType = geometry.constGet()->wkbType();
  // Logs the reason and gives false, so that a check can refuse and return in one statement.
  auto refuse = [&]( const QString &why ) {
    OrvMessageLog::logMessage( QStringLiteral( "The layer %1 does not take the geometry: %2" ).arg( L->name(), why ), QStringLiteral( "Editing" ) );
    return false;
  };
  // Compared by kind first, so the two checks below only have to tell single from multi within the
  // same kind.
  if ( OrvWKBTypes::geometryType( geomType ) != OrvWKBTypes::geometryType( layerType ) )
    return refuse( QStringLiteral( "a %1 is not a geometry of its type (%2)" )
                   .arg( OrvWKBTypes::displayString( geomType ), OrvWKBTypes::displayString( layerType ) ) );
  // The conversion's own result is the answer: a geometry that cannot be made multi is refused.
  if ( OrvWKBTypes::isMultiType( layerType ) && !OrvWKBTypes::isMultiType( geomType ) )
    return geometry.convertToMultiType();
  // A shapefile's lines and polygons hold parts: its single type stores the multi one.
  const OrvVectorDataProvider *provider = L->dataProvider();
  const bool holdsParts = provider && provider->singleTypeHoldsParts();
  if ( !OrvWKBTypes::isMultiType( layerType ) && OrvWKBTypes::isMultiType( geomType ) && !holdsParts )
    return refuse( QStringLiteral( "a %1 has parts, which its type (%2) does not hold" )
                   .arg( OrvWKBTypes::displayString( geomType ), OrvWKBTypes::displayString( layerType ) ) );
  return true;
}

// All checks run on copies of the attributes and the geometry, so a refused feature is left as the
// caller passed it.
bool OrvVectorLayerEditBuffer::addFeature( OrvFeature &f )
{
  if ( !providerCan( L, OrvVectorDataProvider::AddFeatures ) )
    return false;
  const OrvFields &fields = L->mUpdatedFields;
  OrvAttributes attrs = f.attributes();
  // Surplus values are refused rather than cut off, since no field could be named for them.
  // Missing ones are filled up: 3 values on a layer of 5 fields get 2 invalid ones, which
  // acceptValue() then turns into nulls of the fields' types.
  if ( attrs.size() > fields.count() )
    return false;
  attrs.resize( fields.count() );
  for ( int i = 0; i < attrs.size(); ++i )
  {
    const OrvFields::FieldOrigin origin = fields.fieldOrigin( i );
    if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
    {
      // Values of fields that are neither the provider's nor the buffer's are dropped without an
      // error, so a feature copied from the layer with its computed values can still be added.
      attrs[i] = QVariant();
      continue;
    }
    if ( !acceptValue( i, attrs[i] ) )
      return false;
  }
  OrvGeometry geom;
  if ( f.constGeometry() )
    geom = *f.constGeometry();
  if ( !acceptGeometry( geom ) )
    return false;

  // The caller's feature is overwritten only from here on, with the converted values and geometry
  // that go into the command.
  f.setFields( fields, false );
  f.setAttributes( attrs );
  f.setGeometry( geom );
  f.setValid( true );
  return push( new OrvVectorLayerUndoCommandAddFeature( this, f, commandParent() ) );
}

bool OrvVectorLayerEditBuffer::addFeatures( OrvFeatureList &features )
{
  if ( !providerCan( L, OrvVectorDataProvider::AddFeatures ) )
    return false;
  bool ok = true;
  // The call stands before "&& ok" so that it runs for each feature even after a refusal. The
  // result is false if one was refused, but the others stay buffered.
  for ( OrvFeature &f : features )
    ok = addFeature( f ) && ok;
  return ok;
}

bool OrvVectorLayerEditBuffer::deleteFeature( OrvFeatureId fid )
{
  // A negative id is a feature that so far lives only in the buffer, so removing it asks nothing
  // of the provider's DeleteFeatures; the capability that let it be added is enough. The change
  // methods below choose in the same way.
  if ( fid < 0 ? !providerCan( L, OrvVectorDataProvider::AddFeatures ) : !providerCan( L, OrvVectorDataProvider::DeleteFeatures ) )
    return false;
  if ( !featureExists( fid ) )
    return false;
  return push( new OrvVectorLayerUndoCommandDeleteFeature( this, fid, commandParent() ) );
}

bool OrvVectorLayerEditBuffer::deleteFeatures( const OrvFeatureIds &fids )
{
  // All ids are checked before the first deletion, so one unknown id among many refuses the call
  // with nothing deleted.
  for ( OrvFeatureId fid : fids )
  {
    if ( !featureExists( fid ) )
      return false;
  }
  bool ok = true;
  for ( OrvFeatureId fid : fids )
    ok = deleteFeature( fid ) && ok;
  return ok;
}

bool OrvVectorLayerEditBuffer::changeGeometry( OrvFeatureId fid, OrvGeometry *geom )
{
  if ( fid < 0 ? !providerCan( L, OrvVectorDataProvider::AddFeatures ) : !providerCan( L, OrvVectorDataProvider::ChangeGeometries ) )
    return false;
  if ( !L->isSpatial() || !featureExists( fid ) )
    return false;
  // A null pointer stands for an empty geometry and so clears the feature's. Any conversion to
  // multi happens on this copy; the caller's object is not changed.
  OrvGeometry copy = geom ? *geom : OrvGeometry();
  if ( !acceptGeometry( copy ) )
    return false;
  return push( new OrvVectorLayerUndoCommandChangeGeometry( this, fid, new OrvGeometry( copy ), commandParent() ) );
}

bool OrvVectorLayerEditBuffer::changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  if ( fid < 0 ? !providerCan( L, OrvVectorDataProvider::AddFeatures ) : !providerCan( L, OrvVectorDataProvider::ChangeAttributeValues ) )
    return false;
  // The conversion needs a value it can change. It also runs before featureExists(), which may
  // have to query the provider.
  QVariant value = newValue;
  if ( !acceptValue( field, value ) )
    return false;
  if ( !featureExists( fid ) )
    return false;
  return push( new OrvVectorLayerUndoCommandChangeAttribute( this, fid, field, value, oldValue, commandParent() ) );
}

bool OrvVectorLayerEditBuffer::changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues )
{
  if ( fid < 0 ? !providerCan( L, OrvVectorDataProvider::AddFeatures ) : !providerCan( L, OrvVectorDataProvider::ChangeAttributeValues ) )
    return false;
  OrvAttributeMap converted;
  // All values are converted before anything is pushed: if the second of three does not fit its
  // field, the first is not buffered either.
  for ( OrvAttributeMap::const_iterator it = newValues.constBegin(); it != newValues.constEnd(); ++it )
  {
    QVariant value = it.value();
    if ( !acceptValue( it.key(), value ) )
      return false;
    converted.insert( it.key(), value );
  }
  if ( !featureExists( fid ) )
    return false;
  bool ok = true;
  // One command is pushed per field. A field without an entry in oldValues passes an invalid
  // variant as its old value.
  for ( OrvAttributeMap::const_iterator it = converted.constBegin(); it != converted.constEnd(); ++it )
    ok = push( new OrvVectorLayerUndoCommandChangeAttribute( this, fid, it.key(), it.value(), oldValues.value( it.key() ), commandParent() ) ) && ok;
  return ok;
}

bool OrvVectorLayerEditBuffer::addAttribute( const OrvField &field )
{
  if ( !providerCan( L, OrvVectorDataProvider::AddAttributes ) )
    return false;
  // The name is looked up among all the layer's fields, so it may not repeat that of a computed
  // field either.
  if ( field.name().isEmpty() || L->mUpdatedFields.indexFromName( field.name() ) >= 0 )
    return false;
  // Asked now so that a type the provider cannot store is refused here rather than in the middle
  // of a commit.
  if ( !L->dataProvider()->supportedType( field ) )
    return false;
  return push( new OrvVectorLayerUndoCommandAddAttribute( this, field, commandParent() ) );
}

// The index counts the layer's present fields, whereas mDeletedAttributeIds holds provider
// indexes. The two drift apart: once provider field 1 is deleted, layer index 1 is provider field
// 2.
bool OrvVectorLayerEditBuffer::deleteAttribute( int index )
{
  if ( !providerCan( L, OrvVectorDataProvider::DeleteAttributes ) )
    return false;
  const OrvFields &fields = L->mUpdatedFields;
  if ( !fields.exists( index ) )
    return false;
  const OrvFields::FieldOrigin origin = fields.fieldOrigin( index );
  if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
    return false;
  return push( new OrvVectorLayerUndoCommandDeleteAttribute( this, index, commandParent() ) );
}

bool OrvVectorLayerEditBuffer::renameAttribute( int index, const QString &newName )
{
  if ( !providerCan( L, OrvVectorDataProvider::RenameAttributes ) )
    return false;
  const OrvFields &fields = L->mUpdatedFields;
  if ( !fields.exists( index ) || newName.isEmpty() )
    return false;
  const OrvFields::FieldOrigin origin = fields.fieldOrigin( index );
  if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
    return false;
  const int existing = fields.indexFromName( newName );
  // A field may be given the name it already has; only a name held by another field is refused.
  if ( existing >= 0 && existing != index )
    return false;
  return push( new OrvVectorLayerUndoCommandRenameAttribute( this, index, newName, commandParent() ) );
}

void OrvVectorLayerEditBuffer::rollBack()
{
  if ( L && L->undoStack() )
  {
    QUndoStack *stack = L->undoStack();
    // Undone one at a time, newest first, so that each command finds the buffer in the state it
    // left behind.
    while ( stack->canUndo() )
      stack->undo();
  }
  // Whatever the stack no longer held (a stage of a failed commit, a
  // cleared stack) goes too.
  mAddedFeatures.clear();
  mDeletedFeatureIds.clear();
  mChangedAttributeValues.clear();
  mChangedGeometries.clear();
  mAddedAttributes.clear();
  mDeletedAttributeIds.clear();
  mRenamedAttributes.clear();
  // The fields are rebuilt after the containers are empty, because updateFields() applies whatever
  // attribute edits these still hold.
  updateLayerFields();
  emit layerModified();
}

// The order matters: deletions count in provider indexes, additions go to the end of what is left,
// and renames count in the list that results from both.
void OrvVectorLayerEditBuffer::updateFields( OrvFields &fields )
{
  // Going from the highest index down keeps the lower ones valid, which relies on the list being
  // in ascending order. Deleting 1 and 3 from A B C D E removes D, then B, and leaves A C E; going
  // upwards would remove B, then E.
  for ( int i = mDeletedAttributeIds.size() - 1; i >= 0; --i )
    fields.remove( mDeletedAttributeIds.at( i ) );
  // The origin index is the position in mAddedAttributes, which ties the layer field to its
  // buffered definition.
  for ( int i = 0; i < mAddedAttributes.size(); ++i )
    fields.append( mAddedAttributes.at( i ), OrvFields::OriginEdit, i );
  if ( mRenamedAttributes.isEmpty() )
    return;
  OrvFields renamed;
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvField f = fields.at( i );
    if ( mRenamedAttributes.contains( i ) )
      f.setName( mRenamedAttributes.value( i ) );
    // Origin and origin index are carried over, so a renamed field still counts as the provider's
    // or the buffer's own.
    renamed.append( f, fields.fieldOrigin( i ), fields.fieldOriginIndex( i ) );
  }
  fields = renamed;
}

void OrvVectorLayerEditBuffer::updateFeatureGeometry( OrvFeature &f )
{
  // Asking contains() tells a buffered empty geometry, which clears the feature's, from no
  // geometry edit at all.
  if ( mChangedGeometries.contains( f.id() ) )
    f.setGeometry( mChangedGeometries.value( f.id() ) );
}

void OrvVectorLayerEditBuffer::updateChangedAttributes( OrvFeature &f )
{
  OrvChangedAttributesMap::const_iterator it = mChangedAttributeValues.constFind( f.id() );
  if ( it == mChangedAttributeValues.constEnd() )
    return;
  OrvAttributes attrs = f.attributes();
  for ( OrvAttributeMap::const_iterator v = it->constBegin(); v != it->constEnd(); ++v )
  {
    // A feature may carry fewer attributes than the layer has fields; values for positions it does
    // not have are skipped.
    if ( v.key() >= 0 && v.key() < attrs.size() )
      attrs[v.key()] = v.value();
  }
  f.setAttributes( attrs );
}

void OrvVectorLayerEditBuffer::updateAttributeMapIndex( OrvAttributeMap &map, int index, int offset ) const
{
  // A new map is filled because shifting keys in place could overwrite entries not yet visited.
  // From {0:a, 2:b, 4:c}, index 2 with offset 1 gives {0:a, 3:b, 5:c}, and with offset -1 gives
  // {0:a, 3:c}, as the deleted attribute's own value is dropped.
  OrvAttributeMap updated;
  for ( OrvAttributeMap::const_iterator it = map.constBegin(); it != map.constEnd(); ++it )
  {
    if ( it.key() < index )
      updated.insert( it.key(), it.value() );
    else if ( offset < 0 && it.key() == index )
      continue;
    else
      updated.insert( it.key() + offset, it.value() );
  }
  map = updated;
}

// Three containers are keyed or ordered by layer field index and must move together: changed
// values, the attributes of new features and renames. If one were left behind, its entries would
// refer to the neighbouring field.
void OrvVectorLayerEditBuffer::handleAttributeAdded( int index )
{
  for ( OrvChangedAttributesMap::iterator it = mChangedAttributeValues.begin(); it != mChangedAttributeValues.end(); ++it )
    updateAttributeMapIndex( it.value(), index, 1 );
  for ( OrvFeatureMap::iterator it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    OrvAttributes attrs = it->attributes();
    // An index equal to the size appends. A shorter list is left alone, since the new position
    // lies beyond its end.
    if ( index <= attrs.size() )
      attrs.insert( index, QVariant() );
    it->setAttributes( attrs );
  }
  OrvFieldNameMap renamed;
  // With a field added at 2, a rename of field 1 stays at 1 and one of field 2 moves to 3.
  for ( OrvFieldNameMap::const_iterator it = mRenamedAttributes.constBegin(); it != mRenamedAttributes.constEnd(); ++it )
    renamed.insert( it.key() >= index ? it.key() + 1 : it.key(), it.value() );
  mRenamedAttributes = renamed;
}

void OrvVectorLayerEditBuffer::handleAttributeDeleted( int index )
{
  for ( OrvChangedAttributesMap::iterator it = mChangedAttributeValues.begin(); it != mChangedAttributeValues.end(); )
  {
    updateAttributeMapIndex( it.value(), index, -1 );
    // A feature whose only buffered value belonged to the deleted attribute loses its entry; an
    // empty one would keep isModified() true. erase() returns the next entry, so the loop only
    // steps forward in the other case.
    if ( it->isEmpty() )
      it = mChangedAttributeValues.erase( it );
    else
      ++it;
  }
  for ( OrvFeatureMap::iterator it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    OrvAttributes attrs = it->attributes();
    if ( index < attrs.size() )
      attrs.remove( index );
    it->setAttributes( attrs );
  }
  OrvFieldNameMap renamed;
  for ( OrvFieldNameMap::const_iterator it = mRenamedAttributes.constBegin(); it != mRenamedAttributes.constEnd(); ++it )
  {
    // The deleted field's own rename is dropped and later ones move down: {1:x, 3:y} becomes {2:y}
    // when field 1 goes.
    if ( it.key() != index )
      renamed.insert( it.key() > index ? it.key() - 1 : it.key(), it.value() );
  }
  mRenamedAttributes = renamed;
}

void OrvVectorLayerEditBuffer::updateLayerFields()
{
  if ( L )
    L->updateFields();
}

// Two flags steer the commit. Once ok is false the later groups are skipped; written records that
// at least one group has been cleared from the buffer. The result is true only if all groups and
// the closing of the commit succeeded, otherwise commitErrors holds the reasons.
bool OrvVectorLayerEditBuffer::commitChanges( QStringList &commitErrors )
{
  OrvVectorDataProvider *provider = L ? L->dataProvider() : nullptr;
  if ( !provider )
  {
    commitErrors << tr( "ERROR: no provider" );
    return false;
  }
  const int caps = provider->capabilities();
  const QString layerId = L->id();
  bool written = false;
  bool ok = true;

  // The edits go to the data source in one commit of the provider's: all of
  // them or, should one group fail, none (where the provider can do that),
  // and the buffer keeps them all then. The buffer is cleared group by
  // group (the layer's fields follow the attribute changes on the way) from
  // a copy that is put back when the commit fails; what was committed is
  // told only once the whole commit stands.
  QString commitError;
  // With nothing buffered no provider commit is opened, and the same flag then keeps
  // endEditCommit() from being called without a matching begin.
  const bool anything = isModified();
  if ( anything && !provider->beginEditCommit( commitError ) )
  {
    commitErrors << tr( "ERROR: the changes could not be written: %1" ).arg( commitError );
    return false;
  }
  const bool atomic = anything && provider->editCommitIsAtomic();
  // The Qt containers share their data until one side changes, so these copies cost little.
  const OrvFeatureMap addedFeatures = mAddedFeatures;
  const OrvFeatureIds deletedFeatureIds = mDeletedFeatureIds;
  const OrvChangedAttributesMap changedAttributeValues = mChangedAttributeValues;
  const OrvGeometryMap changedGeometries = mChangedGeometries;
  const QList<OrvField> addedAttributes = mAddedAttributes;
  const OrvAttributeList deletedAttributeIds = mDeletedAttributeIds;
  const OrvFieldNameMap renamedAttributes = mRenamedAttributes;
  // The notifications wait here as closures. They capture their data by value, because the
  // containers are cleared long before the closures run.
  QList<std::function<void()>> committed;

  auto providerErrors = [&]()
  {
    if ( provider->hasErrors() )
    {
      commitErrors << tr( "Provider errors:" );
      for ( const QString &e : provider->errors() )
        commitErrors << QStringLiteral( "    " ) + e;
      // Cleared once copied, so that a later failure does not report the same messages again.
      provider->clearErrors();
    }
  };
  // Errors left from earlier work with the provider would otherwise be listed as this commit's.
  provider->clearErrors();

  // Attributes: deletions, additions, renames; then the provider's fields
  // must be the layer's editable fields, or values would go to the wrong
  // columns.
  if ( !mDeletedAttributeIds.isEmpty() )
  {
    // The capability is tested first, so a provider without it is not called and the group fails
    // in the same way as a refused write.
    if ( ( caps & OrvVectorDataProvider::DeleteAttributes ) && provider->deleteAttributes( mDeletedAttributeIds.toSet() ) )
    {
      committed << [this, layerId, ids = mDeletedAttributeIds] { emit committedAttributesDeleted( layerId, ids ); };
      mDeletedAttributeIds.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n attribute(s) not deleted.", nullptr, mDeletedAttributeIds.size() );
      providerErrors();
      ok = false;
    }
  }
  if ( ok && !mAddedAttributes.isEmpty() )
  {
    if ( ( caps & OrvVectorDataProvider::AddAttributes ) && provider->addAttributes( mAddedAttributes ) )
    {
      committed << [this, layerId, fields = mAddedAttributes] { emit committedAttributesAdded( layerId, fields ); };
      mAddedAttributes.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n new attribute(s) not added", nullptr, mAddedAttributes.size() );
      providerErrors();
      ok = false;
    }
  }
  if ( ok && !mRenamedAttributes.isEmpty() )
  {
    if ( ( caps & OrvVectorDataProvider::RenameAttributes ) && provider->renameAttributes( mRenamedAttributes ) )
    {
      committed << [this, layerId, names = mRenamedAttributes] { emit committedAttributesRenamed( layerId, names ); };
      mRenamedAttributes.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n attribute(s) not renamed", nullptr, mRenamedAttributes.size() );
      providerErrors();
      ok = false;
    }
  }
  // The groups that went through have left the buffer and are now in the provider, so the layer's
  // fields must be rebuilt before they are compared below.
  if ( written )
    L->updateFields();

  int editable = 0;
  if ( ok )
  {
    const OrvFields layerFields = L->fields();
    const OrvFields providerFields = provider->fields();
    editable = editableFieldCount();
    // Count and names are compared position by position, which takes the editable fields to be the
    // first ones of the layer. The same two names in swapped order have an equal count but fail at
    // position 0.
    bool match = providerFields.count() == editable;
    for ( int i = 0; match && i < editable; ++i )
      match = providerFields.at( i ).name() == layerFields.at( i ).name();
    if ( !match )
    {
      commitErrors << tr( "ERROR: the provider's fields are not the layer's fields; no values were written" );
      ok = false;
    }
  }

  // Values and geometries of the provider's features that stay.
  if ( ok && !mChangedAttributeValues.isEmpty() )
  {
    OrvChangedAttributesMap changes;
    for ( OrvChangedAttributesMap::const_iterator it = mChangedAttributeValues.constBegin(); it != mChangedAttributeValues.constEnd(); ++it )
    {
      // Values of features that are about to be deleted are left out: with edits for 4 and 7, and
      // 7 deleted, only those of 4 are written.
      if ( !mDeletedFeatureIds.contains( it.key() ) )
        changes.insert( it.key(), it.value() );
    }
    // If all changed features are also deleted, nothing is left to write. The provider is not
    // called, and the group still counts as done and is cleared.
    if ( changes.isEmpty() || ( ( caps & OrvVectorDataProvider::ChangeAttributeValues ) && provider->changeAttributeValues( changes ) ) )
    {
      committed << [this, layerId, changes] { emit committedAttributeValuesChanges( layerId, changes ); };
      mChangedAttributeValues.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n attribute value change(s) not applied.", nullptr, changes.size() );
      providerErrors();
      ok = false;
    }
  }
  if ( ok && !mChangedGeometries.isEmpty() )
  {
    OrvGeometryMap changes;
    for ( OrvGeometryMap::const_iterator it = mChangedGeometries.constBegin(); it != mChangedGeometries.constEnd(); ++it )
    {
      // Filtered like the values above; the deletions come after this group, so these features are
      // still in the provider.
      if ( !mDeletedFeatureIds.contains( it.key() ) )
        changes.insert( it.key(), it.value() );
    }
    if ( changes.isEmpty() || ( ( caps & OrvVectorDataProvider::ChangeGeometries ) && provider->changeGeometryValues( changes ) ) )
    {
      committed << [this, layerId, changes] { emit committedGeometriesChanges( layerId, changes ); };
      mChangedGeometries.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n geometry change(s) not applied.", nullptr, changes.size() );
      providerErrors();
      ok = false;
    }
  }
  if ( ok && !mDeletedFeatureIds.isEmpty() )
  {
    if ( ( caps & OrvVectorDataProvider::DeleteFeatures ) && provider->deleteFeatures( mDeletedFeatureIds ) )
    {
      committed << [this, layerId, ids = mDeletedFeatureIds]
      {
        emit committedFeaturesRemoved( layerId, ids );
        // Geometries cached under the deleted ids would otherwise outlive their features.
        for ( OrvFeatureId fid : ids )
          L->cache()->removeGeometry( fid );
      };
      mDeletedFeatureIds.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n feature(s) not deleted.", nullptr, mDeletedFeatureIds.size() );
      providerErrors();
      ok = false;
    }
  }
  if ( ok && !mAddedFeatures.isEmpty() )
  {
    // Read again here because the attribute groups above may have changed the provider's fields.
    const OrvFields providerFields = provider->fields();
    OrvFeatureList features;
    for ( const OrvFeature &added : qAsConst( mAddedFeatures ) )
    {
      OrvFeature f( providerFields, added.id() );
      OrvAttributes attrs = added.attributes();
      // Cuts off the computed values at the end: with 4 editable fields and 2 others, 6 values
      // become the 4 that the provider has columns for.
      attrs.resize( editable );
      f.setAttributes( attrs );
      if ( added.constGeometry() && !added.constGeometry()->isEmpty() )
        f.setGeometry( *added.constGeometry() );
      features << f;
    }
    if ( ( caps & OrvVectorDataProvider::AddFeatures ) && provider->addFeatures( features ) )
    {
      // The list is captured after provider->addFeatures(), so it carries anything that call wrote
      // into it. The keys are the temporary negative ids, under which nothing should stay cached
      // once the features are committed.
      committed << [this, layerId, features, ids = mAddedFeatures.keys()]
      {
        emit committedFeaturesAdded( layerId, features );
        for ( OrvFeatureId fid : ids )
          L->cache()->removeGeometry( fid );
      };
      mAddedFeatures.clear();
      written = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n feature(s) not added.", nullptr, features.size() );
      providerErrors();
      ok = false;
    }
  }

  bool takenBack = true;
  // The commit is closed once: with true when all groups went through, else with false. A failed
  // close sets ok to false inside the first branch, so the second is not tried after it.
  if ( anything && ok && !provider->endEditCommit( true, commitError ) )
  {
    commitErrors << tr( "ERROR: the changes could not be committed: %1" ).arg( commitError );
    providerErrors();
    ok = false;
  }
  else if ( anything && !ok && !provider->endEditCommit( false, commitError ) )
  {
    commitErrors << tr( "ERROR: the changes written so far could not be taken back: %1" ).arg( commitError );
    takenBack = false;
  }
  if ( !ok && atomic )
  {
    commitErrors << ( takenBack ? tr( "None of the changes were written; the edits are kept in the edit buffer." )
                      : tr( "The edits are kept in the edit buffer." ) );
    // Nothing reached the data source: the buffer is whole again, and the
    // undo stack still describes it.
    mAddedFeatures = addedFeatures;
    mDeletedFeatureIds = deletedFeatureIds;
    mChangedAttributeValues = changedAttributeValues;
    mChangedGeometries = changedGeometries;
    mAddedAttributes = addedAttributes;
    mDeletedAttributeIds = deletedAttributeIds;
    mRenamedAttributes = renamedAttributes;
    // The layer's fields followed the attribute groups while these were being cleared, so they
    // have to be rebuilt from the restored buffer.
    if ( written )
      L->updateFields();
    return false;
  }
  // Reached after full success, or after a failure on a provider that is not atomic. Only the
  // groups that went through are announced, in the order in which they were written.
  for ( const std::function<void()> &tell : qAsConst( committed ) )
    tell();

  // After a partial commit the undo commands describe edits that are
  // partly in the data source: they can no longer be undone.
  if ( written )
  {
    // Features may have been added or deleted, so the known ids are dropped and the next lookups
    // start again with single requests.
    mProviderFids.clear();
    mProviderFidsLoaded = false;
    mProviderLookups = 0;
  }
  if ( written )
    L->clearEditHistory();
  if ( written )
  {
    L->updateFields();
    L->updateExtents();
    emit layerModified();
  }
  // False can come with written set: some groups are then committed and announced, while the
  // failed one and those after it remain in the buffer.
  return ok;
}
