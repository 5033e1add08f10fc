// The editing side of the vector layer: edit mode, edit commands, features,
// attribute values and geometry edits through the edit buffer.

#include "vector/orvvectorlayer.h"

#include <QUndoStack>

#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvpointv2.h"
#include "providers/orvvectordataprovider.h"
#include "providers/orvtransaction.h"
#include "vector/orvvectorlayereditbuffer.h"
#include "vector/orvvectorlayereditpassthrough.h"
#include "vector/orvvectorlayereditutils.h"
#include "vector/orvvectorlayerundocommand.h"

// Guard for the edit methods: once it holds, mEditBuffer and mDataProvider are both non-null, so
// those methods use them without further checks.
bool OrvVectorLayer::canEdit() const
{
  return mEditBuffer && mDataProvider;
}

// Relays the buffer's signals as the layer's own, so listeners connect to the layer once and need
// not follow the buffer, which is created anew for each editing session. mEditBuffer must be set
// before the call; the connections end with the buffer.
void OrvVectorLayer::connectEditBuffer()
{
  OrvVectorLayerEditBuffer *b = mEditBuffer;
  connect( b, &OrvVectorLayerEditBuffer::layerModified, this, &OrvVectorLayer::layerModified );
  connect( b, &OrvVectorLayerEditBuffer::featureAdded, this, &OrvVectorLayer::featureAdded );
  connect( b, &OrvVectorLayerEditBuffer::featureDeleted, this, &OrvVectorLayer::featureDeleted );
  connect( b, &OrvVectorLayerEditBuffer::geometryChanged, this, &OrvVectorLayer::geometryChanged );
  connect( b, &OrvVectorLayerEditBuffer::attributeValueChanged, this, &OrvVectorLayer::attributeValueChanged );
  connect( b, &OrvVectorLayerEditBuffer::attributeAdded, this, &OrvVectorLayer::attributeAdded );
  connect( b, &OrvVectorLayerEditBuffer::attributeDeleted, this, &OrvVectorLayer::attributeDeleted );
  connect( b, &OrvVectorLayerEditBuffer::committedAttributesDeleted, this, &OrvVectorLayer::committedAttributesDeleted );
  connect( b, &OrvVectorLayerEditBuffer::committedAttributesAdded, this, &OrvVectorLayer::committedAttributesAdded );
  connect( b, &OrvVectorLayerEditBuffer::committedFeaturesAdded, this, &OrvVectorLayer::committedFeaturesAdded );
  connect( b, &OrvVectorLayerEditBuffer::committedFeaturesRemoved, this, &OrvVectorLayer::committedFeaturesRemoved );
  connect( b, &OrvVectorLayerEditBuffer::committedAttributeValuesChanges, this, &OrvVectorLayer::committedAttributeValuesChanges );
  connect( b, &OrvVectorLayerEditBuffer::committedGeometriesChanges, this, &OrvVectorLayer::committedGeometriesChanges );
  // Any change of the features can move the extent.
  connect( b, &OrvVectorLayerEditBuffer::featureAdded, this, &OrvVectorLayer::updateExtents );
  connect( b, &OrvVectorLayerEditBuffer::featureDeleted, this, &OrvVectorLayer::updateExtents );
  connect( b, &OrvVectorLayerEditBuffer::geometryChanged, this, &OrvVectorLayer::updateExtents );
}

// Discards the buffer without undoing anything, so callers must have committed or rolled back
// first. The fields and the extent were computed with the buffer in place and are renewed once it
// is gone.
void OrvVectorLayer::deleteEditBuffer()
{
  // The undo commands refer to the buffer; they go first.
  dropEditCommand( false );
  if ( undoStack() )
    undoStack()->clear();
  OrvVectorLayerEditBuffer *b = mEditBuffer;
  // The member is cleared before the delete, so whatever runs during the destruction finds no
  // buffer instead of one half destroyed.
  mEditBuffer = nullptr;
  delete b;
  updateFields();
  mValidExtent = false;
}

// Returns false when the layer cannot be edited or is being edited already. A provider that
// refuses update mode is found out only after beforeEditingStarted, so that signal is no promise
// that editingStarted follows.
bool OrvVectorLayer::startEditing()
{
  if ( !mDataProvider || mReadOnly )
    return false;
  if ( mEditBuffer )
    return false;
  // One capability in common with the mask is enough to enter edit mode; whether a particular edit
  // is possible is decided when it is made.
  if ( !( mDataProvider->capabilities() & OrvVectorDataProvider::EditingCapabilities ) )
    return false;
  emit beforeEditingStarted();
  if ( !mDataProvider->enterUpdateMode() )
    return false;
  // In a running transaction (a group begins its own on the signal
  // above) each edit goes straight into it.
  const OrvTransaction *transaction = mDataProvider->transaction();
  // The kind of buffer is chosen once for the whole session. The passthrough derives from the edit
  // buffer, so the rest of the layer uses either through the same pointer.
  if ( transaction && transaction->isActive() )
    mEditBuffer = new OrvVectorLayerEditPassthrough( this );
  else
    mEditBuffer = new OrvVectorLayerEditBuffer( this );
  connectEditBuffer();
  updateFields();
  mValidExtent = false;
  emit editingStarted();
  return true;
}

bool OrvVectorLayer::isEditable() const
{
  return mEditBuffer && mDataProvider;
}

bool OrvVectorLayer::isModified() const
{
  // Slots run before the buffer is asked, so edits they make count in the answer.
  emit beforeModifiedCheck();
  return mEditBuffer && mEditBuffer->isModified();
}

// On success the buffer goes first, then the provider leaves update mode, then listeners hear that
// editing stopped. On failure the buffer stays, the layer remains editable and mCommitErrors holds
// the reasons.
bool OrvVectorLayer::commitChanges()
{
  mCommitErrors.clear();
  if ( !mDataProvider )
  {
    mCommitErrors << tr( "ERROR: no provider" );
    return false;
  }
  if ( !mEditBuffer )
  {
    mCommitErrors << tr( "ERROR: layer not editable" );
    return false;
  }
  emit beforeCommitChanges();
  bool success = mEditBuffer->commitChanges( mCommitErrors );
  if ( success )
  {
    deleteEditBuffer();
    mDataProvider->leaveUpdateMode();
    // mEditBuffer is null here, so a buffer found after this signal can only come from a slot that
    // started editing again.
    emit editingStopped();
    // A transaction group whose commit the database refused has put the
    // layer back into editing with its edits (and said why in the
    // commit errors): nothing was written.
    if ( mEditBuffer )
      success = false;
  }
  else
    updateFields();
  mValidExtent = false;
  emit repaintRequested();
  return success;
}

// With deleteBuffer the session ends as it does after a commit; without it the layer stays in edit
// mode with an empty undo history. Returns false when there was no session to roll back.
bool OrvVectorLayer::rollBack( bool deleteBuffer )
{
  if ( !mEditBuffer )
    return false;
  emit beforeRollBack();
  // The open command is not on the undo stack, so rewinding the stack would miss its edits. They
  // are also the latest ones and have to be undone before the older ones.
  dropEditCommand( true );
  mEditBuffer->rollBack();
  // A buffer that still reports changes is rewound by undoing the whole stack down to index 0. The
  // passthrough buffer has undone the stack itself by now and reports none.
  if ( isModified() )
    undoStack()->setIndex( 0 );
  if ( deleteBuffer )
  {
    deleteEditBuffer();
    if ( mDataProvider )
      mDataProvider->leaveUpdateMode();
    emit editingStopped();
  }
  else
  {
    if ( undoStack() )
      undoStack()->clear();
    updateFields();
  }
  mValidExtent = false;
  emit repaintRequested();
  return true;
}

// Commands do not nest: a begin while one is open does nothing, and the next end or destroy closes
// the open one, whoever began it.
void OrvVectorLayer::beginEditCommand( const QString &text )
{
  if ( !mEditBuffer || mEditCommand || !undoStack() )
    return;
  // The command reaches the undo stack only when it ends: a command refused
  // or destroyed leaves the stack as it was, what could be redone included.
  mEditCommand = new OrvVectorLayerUndoCommandMacro( text );
  emit editCommandStarted( text );
}

void OrvVectorLayer::endEditCommand()
{
  if ( !mEditBuffer || !mEditCommand )
    return;
  QUndoCommand *command = mEditCommand;
  // Cleared before the push, so a slot of the undo stack's signals can begin a new command. A
  // command without children is not pushed and leaves no empty undo step.
  mEditCommand = nullptr;
  // The stack's push redoes the command; its edits are done already.
  if ( command->childCount() > 0 && undoStack() )
    undoStack()->push( command );
  else
    retireEditCommand( command );
  emit editCommandEnded();
}

void OrvVectorLayer::destroyEditCommand()
{
  if ( !mEditBuffer || !mEditCommand )
    return;
  dropEditCommand( true );
  emit editCommandDestroyed();
}

// Runs a newly made edit command. QUndoCommand appends itself to its parent when constructed, so a
// command made for the open edit command is that one's last child: with three children, child( 2 )
// is cmd. Such a child must not be pushed, since it reaches the stack with its parent.
void OrvVectorLayer::pushEditCommand( QUndoCommand *cmd )
{
  QUndoCommand *command = mEditCommand;
  const int children = command ? command->childCount() : 0;
  if ( !children || command->child( children - 1 ) != cmd )
  {
    // The stack runs redo() itself and takes ownership of the command.
    undoStack()->push( cmd );
    return;
  }
  // A slot the edit signals reaches may edit again, or end, destroy or
  // forget the command meanwhile: it is deleted once its last edit returns.
  mEditCommandsBusy << command;
  cmd->redo();
  mEditCommandsBusy.removeLast();
  // Nested edits list the same command more than once. If a slot of one edit makes another, the
  // list holds the command twice; the inner return leaves one entry and the command lives on, and
  // the outer return leaves none, so a retired command is deleted then.
  if ( !mEditCommandsBusy.contains( command ) && mEditCommandsRetired.remove( command ) )
    delete command;
  // Checked again because a slot reached from redo() may have ended the editing session.
  if ( mEditBuffer )
    emit mEditBuffer->layerModified();
}

// Takes over a command that is no longer the open one. While one of its edits is still running it
// is only parked in the retired set, and pushEditCommand() deletes it afterwards; deleting it here
// would destroy the child whose redo() is on the call stack.
void OrvVectorLayer::retireEditCommand( QUndoCommand *command )
{
  if ( mEditCommandsBusy.contains( command ) )
    mEditCommandsRetired.insert( command );
  else
    delete command;
}

// Closes the open command without pushing it. With undo false its edits stand and only the record
// of them is lost, which is what deleteEditBuffer() needs after a commit.
void OrvVectorLayer::dropEditCommand( bool undo )
{
  QUndoCommand *command = mEditCommand;
  // Detached first, so a slot reached through undo() finds no open command to end or destroy a
  // second time.
  mEditCommand = nullptr;
  if ( !command )
    return;
  // Its edits are undone, last first; the stack never saw it.
  if ( undo && command->childCount() > 0 )
  {
    command->undo();
    if ( mEditBuffer )
      emit mEditBuffer->layerModified();
  }
  retireEditCommand( command );
}

// Forgets how to undo the edits made so far, while the edits themselves stand. An open command
// with edits is replaced by an empty one with the same text, so the caller that began it can still
// end it.
void OrvVectorLayer::clearEditHistory()
{
  if ( mEditCommand && mEditCommand->childCount() > 0 )
  {
    QUndoCommand *command = mEditCommand;
    mEditCommand = new OrvVectorLayerUndoCommandMacro( command->text() );
    retireEditCommand( command );
  }
  if ( undoStack() )
    undoStack()->clear();
}

// Features and values.

bool OrvVectorLayer::addFeature( OrvFeature &feature, bool alsoUpdateExtent )
{
  // The flag changes nothing: the buffer's featureAdded signal already leads to updateExtents().
  Q_UNUSED( alsoUpdateExtent )
  if ( !canEdit() )
    return false;
  return mEditBuffer->addFeature( feature );
}

// A refused feature does not stop the others. Of three features with the second refused, two are
// added, and selected if asked, and the result is false. A caller that wants all or none opens an
// edit command and destroys it on false.
bool OrvVectorLayer::addFeatures( OrvFeatureList features, bool makeSelected )
{
  if ( !canEdit() )
    return false;
  OrvFeatureIds added;
  bool ok = true;
  for ( OrvFeature &f : features )
  {
    // The id is read only after the call, which takes the feature by reference and can give it a
    // new one.
    if ( mEditBuffer->addFeature( f ) )
      added.insert( f.id() );
    else
      ok = false;
  }
  if ( makeSelected && !added.isEmpty() )
    setSelectedFeatures( added );
  return ok;
}

// Compares f with the layer's present version of the same feature and writes only the differences,
// as one edit command.
bool OrvVectorLayer::updateFeature( OrvFeature &f )
{
  if ( !canEdit() )
    return false;
  OrvFeature current;
  if ( !getFeatures( OrvFeatureRequest( f.id() ) ).nextFeature( current ) || current.id() != f.id() )
    return false;
  // Everything is checked before anything is buffered.
  const OrvAttributes newAttrs = f.attributes();
  const OrvAttributes oldAttrs = current.attributes();
  // A shorter list is accepted: with five fields and three values, fields 3 and 4 are left alone.
  // A longer one does not match the layer's fields and is refused.
  if ( newAttrs.size() > mUpdatedFields.count() )
    return false;
  OrvAttributeMap changes, old;
  for ( int i = 0; i < newAttrs.size(); ++i )
  {
    // Only fields of the provider or added in this session can be written. A difference in another
    // one, such as an expression field, is passed over without failing the update.
    const OrvFields::FieldOrigin origin = mUpdatedFields.fieldOrigin( i );
    if ( origin != OrvFields::OriginProvider && origin != OrvFields::OriginEdit )
      continue;
    const QVariant &nv = newAttrs.at( i );
    const QVariant ov = oldAttrs.value( i );
    // Nullness is compared on its own because a null QVariant can compare equal to its type's
    // default value, such as a null integer to 0; the change from null to 0 would then be lost.
    if ( nv.isNull() == ov.isNull() && nv == ov )
      continue;
    changes.insert( i, nv );
    old.insert( i, ov );
  }
  // Two geometries are compared by their WKB bytes, so the smallest change of a coordinate counts.
  // If only one side has a geometry that is a change too; if neither has, it is not.
  const bool geometryChanged = ( f.constGeometry() && current.constGeometry() ) ? !( f.constGeometry()->asWkb() == current.constGeometry()->asWkb() )
                               : ( f.constGeometry() != nullptr ) != ( current.constGeometry() != nullptr );
  beginEditCommand( tr( "Feature updated" ) );
  bool ok = true;
  // With no difference at all ok stays true, the command ends without children and no undo step
  // appears.
  if ( !changes.isEmpty() )
    ok = mEditBuffer->changeAttributeValues( f.id(), changes, old );
  if ( ok && geometryChanged )
  {
    // A missing geometry is handed on as an empty one, which takes the stored geometry away.
    OrvGeometry g = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
    ok = mEditBuffer->changeGeometry( f.id(), &g );
  }
  if ( ok )
    endEditCommand();
  else
    destroyEditCommand();
  return ok;
}

bool OrvVectorLayer::deleteFeature( OrvFeatureId fid )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->deleteFeature( fid );
}

bool OrvVectorLayer::deleteFeatures( const OrvFeatureIds &fids )
{
  if ( !canEdit() )
    return false;
  const bool ok = mEditBuffer->deleteFeatures( fids );
  if ( ok )
    emit featuresDeleted( fids );
  return ok;
}

bool OrvVectorLayer::deleteSelectedFeatures( int *deletedCount )
{
  if ( deletedCount )
    *deletedCount = 0;
  if ( !canEdit() )
    return false;
  // A copy, since slots of the featureDeleted signals can change the selection while the loop
  // runs.
  const OrvFeatureIds selected = mSelectedFeatureIds;
  int count = 0;
  for ( OrvFeatureId fid : selected )
  {
    if ( mEditBuffer->deleteFeature( fid ) )
      ++count;
  }
  if ( deletedCount )
    *deletedCount = count;
  if ( count )
    emit featuresDeleted( selected );
  // With three selected and two deleted the result is false and deletedCount is 2. An empty
  // selection gives true, as 0 equals 0.
  return count == selected.size();
}

bool OrvVectorLayer::changeGeometry( OrvFeatureId fid, OrvGeometry *geom )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->changeGeometry( fid, geom );
}

// The explicit QVariant() selects the overload that takes an old value; a bool as the last
// argument would call this one again.
bool OrvVectorLayer::changeAttributeValue( OrvFeatureId fid, int field, const QVariant &value, bool emitSignal )
{
  Q_UNUSED( emitSignal )
  return changeAttributeValue( fid, field, value, QVariant() );
}

bool OrvVectorLayer::changeAttributeValue( OrvFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->changeAttributeValue( fid, field, newValue, oldValue );
}

bool OrvVectorLayer::changeAttributeValues( OrvFeatureId fid, const OrvAttributeMap &newValues, const OrvAttributeMap &oldValues )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->changeAttributeValues( fid, newValues, oldValues );
}

bool OrvVectorLayer::addAttribute( const OrvField &field )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->addAttribute( field );
}

bool OrvVectorLayer::deleteAttribute( int attr )
{
  if ( !mUpdatedFields.exists( attr ) )
    return false;
  // Handled before the check for edit mode: an expression field belongs to the layer, not to the
  // provider, so it can be removed without an edit buffer.
  if ( mUpdatedFields.fieldOrigin( attr ) == OrvFields::OriginExpression )
  {
    removeExpressionField( attr );
    return true;
  }
  if ( !canEdit() )
    return false;
  return mEditBuffer->deleteAttribute( attr );
}

bool OrvVectorLayer::deleteAttributes( OrvAttributeList attrs )
{
  // Deleting a field moves the ones after it down, so the highest index goes first and the
  // remaining indexes stay valid. Duplicates have to go too: for 1, 3, 3 a second delete of 3
  // would hit the field that was 4.
  std::sort( attrs.begin(), attrs.end(), std::greater<int>() );
  attrs.erase( std::unique( attrs.begin(), attrs.end() ), attrs.end() );
  bool deleted = false;
  // The call stands left of the operator, so short-circuiting cannot skip it after a first
  // success. The result is true when at least one field went.
  for ( int attr : qAsConst( attrs ) )
    deleted = deleteAttribute( attr ) || deleted;
  return deleted;
}

bool OrvVectorLayer::renameAttribute( int attr, const QString &newName )
{
  if ( !canEdit() )
    return false;
  return mEditBuffer->renameAttribute( attr, newName );
}

// Geometry edits: read the geometry as the layer shows it, edit it with the
// geometry engine, store the result through the edit buffer.

bool OrvVectorLayer::fetchGeometry( OrvFeatureId fid, OrvGeometry &geometry )
{
  // A hit in the cache spares the read; otherwise the feature is requested without attributes, as
  // only its geometry is needed.
  if ( mCache.geometry( fid, geometry ) )
    return true;
  OrvFeature f;
  OrvFeatureRequest request( fid );
  request.setSubsetOfAttributes( OrvAttributeList() );
  if ( !getFeatures( request ).nextFeature( f ) || f.id() != fid )
    return false;
  // A feature without a geometry counts as found and yields an empty one, so callers test
  // isEmpty() as well.
  geometry = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
  return true;
}

// Common path of the edits to one geometry: fetch it, edit the local object, store it. The edit
// returns 0 for success; any other code goes to the caller and nothing is stored. The value of
// failed stands for the failures around the edit: no edit mode, no geometry, or a refusal by the
// buffer.
template<typename Edit>
int OrvVectorLayer::editGeometry( OrvFeatureId fid, Edit edit, int failed )
{
  if ( !canEdit() )
    return failed;
  OrvGeometry geometry;
  if ( !fetchGeometry( fid, geometry ) || geometry.isEmpty() )
    return failed;
  const int result = edit( geometry );
  if ( result != 0 )
    return result;
  return mEditBuffer->changeGeometry( fid, &geometry ) ? 0 : failed;
}

bool OrvVectorLayer::insertVertex( double x, double y, OrvFeatureId atFeatureId, int beforeVertex )
{
  // The lambda turns the geometry's bool into the codes editGeometry() expects, where 0 is
  // success.
  return editGeometry( atFeatureId, [&]( OrvGeometry &g ) { return g.insertVertex( x, y, beforeVertex ) ? 0 : 1; }, 1 ) == 0;
}

bool OrvVectorLayer::moveVertex( double x, double y, OrvFeatureId atFeatureId, int atVertex )
{
  return editGeometry( atFeatureId, [&]( OrvGeometry &g ) { return g.moveVertex( x, y, atVertex ) ? 0 : 1; }, 1 ) == 0;
}

bool OrvVectorLayer::moveVertex( const OrvPointV2 &p, OrvFeatureId atFeatureId, int atVertex )
{
  return editGeometry( atFeatureId, [&]( OrvGeometry &g ) { return g.moveVertex( p, atVertex ) ? 0 : 1; }, 1 ) == 0;
}

// EmptyGeometry gives false here as well; callers that must tell it from a failure use
// deleteVertexV2().
bool OrvVectorLayer::deleteVertex( OrvFeatureId atFeatureId, int atVertex )
{
  return deleteVertexV2( atFeatureId, atVertex ) == Success;
}

// Does not go through editGeometry(), because each kind of failure has its own result and an
// emptied geometry has to be stored as none.
OrvVectorLayer::EditResult OrvVectorLayer::deleteVertexV2( OrvFeatureId featureId, int vertex )
{
  if ( !canEdit() )
    return InvalidLayer;
  OrvGeometry geometry;
  if ( !fetchGeometry( featureId, geometry ) || geometry.isEmpty() )
    return FetchFeatureFailed;
  if ( !geometry.deleteVertex( vertex ) )
    return EditFailed;
  if ( geometry.isEmpty() || !geometry.constGet() || geometry.constGet()->nCoordinates() == 0 )
  {
    // The last vertex went: the feature keeps no geometry.
    OrvGeometry none;
    return mEditBuffer->changeGeometry( featureId, &none ) ? EmptyGeometry : EditFailed;
  }
  return mEditBuffer->changeGeometry( featureId, &geometry ) ? Success : EditFailed;
}

int OrvVectorLayer::translateFeature( OrvFeatureId featureId, double dx, double dy )
{
  return editGeometry( featureId, [&]( OrvGeometry &g ) { return g.translate( dx, dy ); }, 1 );
}

int OrvVectorLayer::addRing( const QList<OrvPoint> &ring, OrvFeatureId *featureId )
{
  // Selected features first: the ring goes into one of them when any is selected.
  OrvVectorLayerEditUtils utils( this );
  return utils.addRing( ring, mSelectedFeatureIds, featureId );
}

// Takes ownership of the ring, which is deleted whatever the result; the caller must not use it
// afterwards.
int OrvVectorLayer::addRing( OrvCurveV2 *ring, OrvFeatureId *featureId )
{
  OrvVectorLayerEditUtils utils( this );
  const int result = utils.addRing( ring, mSelectedFeatureIds, featureId );
  delete ring;
  return result;
}

// A part needs exactly one target feature: 6 means no edit mode, 4 nothing selected and 5 more
// than one selected. Other codes come from the edit utilities.
int OrvVectorLayer::addPart( const QList<OrvPoint> &points )
{
  if ( !canEdit() )
    return 6;
  if ( mSelectedFeatureIds.size() != 1 )
    return mSelectedFeatureIds.isEmpty() ? 4 : 5;
  OrvVectorLayerEditUtils utils( this );
  return utils.addPart( points, *mSelectedFeatureIds.constBegin() );
}

int OrvVectorLayer::addPart( const QList<OrvPointV2> &points )
{
  QList<OrvPoint> pts;
  for ( const OrvPointV2 &p : points )
    pts << OrvPoint( p.x(), p.y() );
  return addPart( pts );
}

// Takes ownership of the curve. It is reduced to its points, of which the overload for point lists
// passes on x and y only.
int OrvVectorLayer::addPart( OrvCurveV2 *ring )
{
  if ( !ring )
    return 1;
  QList<OrvPointV2> points;
  ring->points( points );
  delete ring;
  return addPart( points );
}

// Returns 0 when at least one feature was split, 1 for an unusable line, and 4 without edit mode,
// without candidates or after a failed read or store. Must run inside an edit command: a failure
// halfway leaves the earlier changes in place, and the caller undoes them by destroying the
// command.
static int splitGeometries( OrvVectorLayer *layer, const QList<OrvPoint> &splitLine, bool topologicalEditing, bool parts )
{
  if ( !layer->isEditable() )
    return 4;
  if ( splitLine.size() < 2 )
    return 1;
  OrvRectangle box;
  box.setMinimal();
  for ( const OrvPoint &p : splitLine )
    box.combineExtentWith( p.x(), p.y() );
  // Refuses a line whose points all coincide. A horizontal line from (0, 5) to (10, 5) has height
  // 0 but width 10 and passes.
  if ( box.width() == 0 && box.height() == 0 )
    return 1;
  OrvFeatureRequest request;
  // The line's box may have no width or height: the geometry engine tells
  // which features the line really splits.
  request.setFilterRect( box );
  const OrvFeatureIds selected = layer->selectedFeaturesIds();
  if ( !selected.isEmpty() )
    request.setFilterFids( selected );
  // The features are collected before the first edit, so the pieces added below cannot turn up in
  // the iteration.
  OrvFeatureList features;
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    // The selection is tested again here, so the outcome does not depend on how the request
    // combines the rectangle with the ids.
    if ( f.constGeometry() && !f.constGeometry()->isEmpty() && ( selected.isEmpty() || selected.contains( f.id() ) ) )
      features << f;
  }
  // A split of the features read before a failed read would miss the rest: nothing is split.
  if ( !it.readError().isEmpty() )
    return 4;
  int result = 4;
  bool splitAny = false;
  for ( OrvFeature &feature : features )
  {
    OrvGeometry g = *feature.constGeometry();
    QList<OrvGeometry> newGeometries;
    QList<OrvPoint> topologyTestPoints;
    const int r = g.splitGeometry( splitLine, newGeometries, topologicalEditing, topologyTestPoints );
    // Code 1 passes the feature over without affecting the result; other codes are remembered in
    // case nothing is split.
    if ( r == 1 )
      continue;
    if ( r != 0 )
    {
      result = r;
      continue;
    }
    if ( parts )
    {
      // The pieces stay in the feature as parts of a multi geometry.
      OrvGeometry multi = g;
      multi.convertToMultiType();
      for ( const OrvGeometry &piece : qAsConst( newGeometries ) )
        multi.addPart( piece );
      if ( !layer->changeGeometry( feature.id(), &multi ) )
        return 4;
    }
    else
    {
      // The feature keeps its id and the piece left in g; each further piece becomes a new feature
      // with the same attributes. A cut into three pieces thus adds two features.
      if ( !layer->changeGeometry( feature.id(), &g ) )
        return 4;
      for ( const OrvGeometry &piece : qAsConst( newGeometries ) )
      {
        OrvFeature copy( feature );
        copy.setGeometry( piece );
        if ( !layer->addFeature( copy ) )
          return 4;
      }
    }
    if ( topologicalEditing )
    {
      // Comes after the pieces are stored, so the search for neighbours that lack a vertex sees
      // the geometries as they are now.
      for ( const OrvPoint &p : qAsConst( topologyTestPoints ) )
        layer->addTopologicalPoints( p );
    }
    splitAny = true;
  }
  // One successful split outweighs the codes of the other features. With none, the last remembered
  // code is returned, or 4 if every candidate gave code 1.
  return splitAny ? 0 : ( features.isEmpty() ? 4 : result );
}

int OrvVectorLayer::splitFeatures( const QList<OrvPoint> &splitLine, bool topologicalEditing )
{
  if ( !canEdit() )
    return 4;
  beginEditCommand( tr( "Features split" ) );
  const int r = splitGeometries( this, splitLine, topologicalEditing, false );
  // Any code but 0 undoes what was already stored, so a split is made completely or not at all.
  if ( r == 0 )
    endEditCommand();
  else
    destroyEditCommand();
  return r;
}

int OrvVectorLayer::splitParts( const QList<OrvPoint> &splitLine, bool topologicalEditing )
{
  if ( !canEdit() )
    return 4;
  beginEditCommand( tr( "Parts split" ) );
  const int r = splitGeometries( this, splitLine, topologicalEditing, true );
  if ( r == 0 )
    endEditCommand();
  else
    destroyEditCommand();
  return r;
}

// Returns 0 when at least one feature was reshaped, otherwise 1. The new geometries are gathered
// while reading and stored afterwards, so no edit happens under the open iterator and no command
// is begun when there is nothing to store.
int OrvVectorLayer::reshape( const QList<OrvPoint> &reshapeLine )
{
  if ( !canEdit() )
    return 1;
  if ( reshapeLine.size() < 2 )
    return 1;
  OrvRectangle box;
  box.setMinimal();
  for ( const OrvPoint &p : reshapeLine )
    box.combineExtentWith( p.x(), p.y() );
  OrvFeatureRequest request;
  request.setFilterRect( box ).setSubsetOfAttributes( OrvAttributeList() );
  if ( !mSelectedFeatureIds.isEmpty() )
    request.setFilterFids( mSelectedFeatureIds );
  OrvFeatureIterator it = getFeatures( request );
  OrvFeature f;
  QList<QPair<OrvFeatureId, OrvGeometry>> reshaped;
  while ( it.nextFeature( f ) )
  {
    if ( !f.constGeometry() || f.constGeometry()->isEmpty() )
      continue;
    OrvGeometry g = *f.constGeometry();
    if ( g.reshapeGeometry( reshapeLine ) == 0 )
      reshaped << qMakePair( f.id(), g );
  }
  if ( reshaped.isEmpty() )
    return 1;
  beginEditCommand( tr( "Features reshaped" ) );
  for ( QPair<OrvFeatureId, OrvGeometry> &r : reshaped )
  {
    if ( !mEditBuffer->changeGeometry( r.first, &r.second ) )
    {
      // One refused geometry takes back those already stored in this command.
      destroyEditCommand();
      return 1;
    }
  }
  endEditCommand();
  return 0;
}

int OrvVectorLayer::addTopologicalPoints( const OrvGeometry *geom )
{
  if ( !canEdit() )
    return 1;
  if ( !geom || geom->isEmpty() )
    return 1;
  int result = 0;
  QList<OrvPointV2> vertices;
  OrvVertexId id;
  OrvPointV2 v;
  // The vertices are copied first, so geom is not being walked while the edits run. A vertex that
  // fails gives 2 in the end, but the rest are still tried.
  while ( geom->constGet()->nextVertex( id, v ) )
    vertices << v;
  for ( const OrvPointV2 &p : qAsConst( vertices ) )
  {
    if ( addTopologicalPoints( OrvPoint( p.x(), p.y() ) ) != 0 )
      result = 2;
  }
  return result;
}

int OrvVectorLayer::addTopologicalPoints( const OrvPoint &p )
{
  if ( !canEdit() )
    return 1;
  // A vertex goes into every segment of another feature that passes within
  // a small tolerance of the point and has no vertex there yet.
  const double tolerance = 1e-8;
  OrvRectangle box( p.x() - tolerance, p.y() - tolerance, p.x() + tolerance, p.y() + tolerance );
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setFilterRect( box ).setSubsetOfAttributes( OrvAttributeList() ) );
  OrvFeature f;
  QList<QPair<OrvFeatureId, int>> inserts;
  while ( it.nextFeature( f ) )
  {
    if ( !f.constGeometry() || f.constGeometry()->isEmpty() )
      continue;
    OrvPoint closest;
    int atVertex = -1, beforeVertex = -1, afterVertex = -1;
    double dist = -1;
    f.constGeometry()->closestVertex( p, atVertex, beforeVertex, afterVertex, dist );
    // The distances are squares, so the limit is squared too: 1e-8 becomes 1e-16. A negative value
    // means that no vertex was found.
    if ( dist >= 0 && dist < tolerance * tolerance )
      continue;
    int afterSeg = -1;
    OrvPoint snapped;
    const double segDist = f.constGeometry()->closestSegmentWithContext( p, snapped, afterSeg );
    // At most one insertion is noted for each feature read, so no earlier insertion shifts the
    // index. afterSeg is the vertex at the segment's end, and the new one goes before it.
    if ( segDist >= 0 && segDist < tolerance * tolerance && afterSeg >= 0 )
      inserts << qMakePair( f.id(), afterSeg );
  }
  for ( const QPair<OrvFeatureId, int> &ins : qAsConst( inserts ) )
  {
    // The coordinates of p itself are inserted, not the snapped ones, so the features share
    // exactly the same point.
    if ( !insertVertex( p.x(), p.y(), ins.first, ins.second ) )
      return 2;
  }
  return 0;
}
