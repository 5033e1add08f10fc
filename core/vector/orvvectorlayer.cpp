/*
 * Brings a data provider, an optional edit buffer, joined and computed fields, a selection, a
 * style and form settings together as one vector layer. updateFields() merges the field sources
 * into mUpdatedFields and has to run after one of them changes, since indexes are resolved against
 * that list. Scans go through getFeatures() and check the iterator's error afterwards, so that a
 * partial read is not taken for a full one. Renderers, labels and diagrams are made and deleted by
 * factories that may be absent. A project is loaded by readXml(), which sets up the source and
 * fields before it calls readSymbology().
 */
#include "vector/orvvectorlayer.h"

#include <QDomElement>
#include <QUndoStack>
#include <cmath>

#include "vector/orvactionmanager.h"
#include "vector/orvconditionalstyle.h"
#include "vector/orveditformconfig.h"
#include "app/orvfilepathcontext.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "vector/orvexpressionfieldbuffer.h"
#include "layers/orvobjectcustomproperties.h"
#include "providers/orvproviderregistry.h"
#include "runtime/orvvariantutils.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayereditbuffer.h"
#include "vector/orvvectorlayerfeatureiterator.h"
#include "vector/orvvectorlayerjoinbuffer.h"
#include "vector/orvvectorlayerfactories.h"
#include "layers/orvmaplayerrenderer.h"
#include "layers/orvundostack.h"

// The buffers and the form settings have to exist before setDataSource(), because loading a
// provider ends in updateFields(), which uses them without a null test. With an empty path or
// provider key the layer is built without a provider.
OrvVectorLayer::OrvVectorLayer( const QString &vectorLayerPath, const QString &baseName, const QString &providerKey, bool loadDefaultStyleFlag )
  : OrvMapLayer( VectorLayer, baseName, vectorLayerPath )
  , mProviderKey( providerKey )
{
  mJoinBuffer = new OrvVectorLayerJoinBuffer( this );
  mExpressionFieldBuffer = new OrvExpressionFieldBuffer();
  mEditFormConfig = new OrvEditFormConfig( this );
  mActions = new OrvActionManager( this );
  mConditionalStyles = new OrvConditionalLayerStyles();
  // Without a label factory no label object is made, which is why later uses test both mLabel and
  // the factory.
  if ( OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance() )
    mLabel = lf->createLabel( mUpdatedFields );
  // A change in the joins comes back as a rebuild of the field list.
  connect( mJoinBuffer, &OrvVectorLayerJoinBuffer::joinedFieldsChanged, this, &OrvVectorLayer::onJoinedFieldsChanged );
  connect( this, &OrvVectorLayer::featureDeleted, this, &OrvVectorLayer::onFeatureDeleted );
  // Per-symbol counts no longer hold once features or their values change.
  connect( this, &OrvVectorLayer::featureAdded, this, &OrvVectorLayer::invalidateSymbolCountedFlag );
  connect( this, &OrvVectorLayer::featureDeleted, this, &OrvVectorLayer::invalidateSymbolCountedFlag );
  connect( this, &OrvVectorLayer::attributeValueChanged, this, &OrvVectorLayer::invalidateSymbolCountedFlag );
  connect( this, &OrvVectorLayer::geometryChanged, this, &OrvVectorLayer::invalidateSymbolCountedFlag );
  connect( this, &OrvVectorLayer::dataChanged, this, &OrvVectorLayer::invalidateSymbolCountedFlag );
  // An edit command goes onto the stack when it ends: meanwhile the stack's
  // history stays as it is.
  if ( OrvUndoStack *stack = qobject_cast<OrvUndoStack *>( undoStack() ) )
    stack->setHeld( [this] { return mEditCommand != nullptr; } );
  if ( !vectorLayerPath.isEmpty() && !providerKey.isEmpty() )
    setDataSource( vectorLayerPath, baseName, providerKey, loadDefaultStyleFlag );
}

// layerDeleted() goes out first, while the layer is still whole and its listeners can use it. The
// parts are taken down after that with signals blocked.
OrvVectorLayer::~OrvVectorLayer()
{
  emit layerDeleted();
  // What follows takes the layer apart: nothing of it is told to anyone.
  blockSignals( true );
  // The function set in the constructor captures this layer, so it is removed before the members
  // it reads go away.
  if ( OrvUndoStack *stack = qobject_cast<OrvUndoStack *>( undoStack() ) )
    stack->setHeld( nullptr );
  dropEditCommand( false );
  // Cleared while the edit buffer still exists, so that no edit command is left on the stack once
  // the buffer is gone.
  if ( mEditBuffer && undoStack() )
    undoStack()->clear();
  delete mEditBuffer;
  mEditBuffer = nullptr;
  delete mJoinBuffer;
  mJoinBuffer = nullptr;
  delete mExpressionFieldBuffer;
  mExpressionFieldBuffer = nullptr;
  delete mDataProvider;
  mDataProvider = nullptr;
  // Passing null hands the old renderer back to the factory, the one place that deletes renderers
  // here. The rendererChanged() it emits is blocked by now.
  setRendererV2( nullptr );
  OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance();
  if ( mLabel && lf )
    lf->deleteLabel( mLabel );
  mLabel = nullptr;
  setDiagramRenderer( nullptr );
  OrvVectorLayerDiagramFactory *df = OrvVectorLayerDiagramFactory::instance();
  if ( mDiagramLayerSettings && df )
    df->deleteSettings( mDiagramLayerSettings );
  mDiagramLayerSettings = nullptr;
  delete mActions;
  delete mConditionalStyles;
}

// Takes ownership of the renderer and deletes the one before through the factory. Null is accepted
// and leaves the layer without a renderer.
void OrvVectorLayer::setRendererV2( OrvFeatureRendererV2 *renderer )
{
  // Setting the current renderer again must do nothing: going on would delete the very object the
  // layer keeps.
  if ( renderer == mRenderer )
    return;
  OrvFeatureRendererV2 *old = mRenderer;
  // The new renderer is in place before the old one is deleted, so mRenderer does not point to a
  // deleted object meanwhile.
  mRenderer = renderer;
  invalidateSymbolCountedFlag();
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  if ( old && rf )
    rf->deleteRenderer( old );
  emit rendererChanged();
}

// Both custom properties are needed. A layer with "labeling" set to "pal" but no
// "labeling/enabled" counts as not enabled.
bool OrvVectorLayer::labelsEnabled() const
{
  return customProperty( QStringLiteral( "labeling" ) ).toString() == QLatin1String( "pal" )
         && customProperty( QStringLiteral( "labeling/enabled" ), false ).toBool();
}

// Draws the labels held in mLabel, which have their own switch, mLabelOn. The custom properties
// read by labelsEnabled() play no part.
void OrvVectorLayer::drawLabels( OrvRenderContext &rendererContext )
{
  OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance();
  if ( mLabelOn && mLabel && lf )
    lf->drawLabels( this, mLabel, rendererContext );
}

void OrvVectorLayer::drawVertexMarker( double x, double y, QPainter &p, VertexMarkerType type, int vertexSize )
{
  if ( type != SemiTransparentCircle && type != Cross )
    return;
  // A painter that is not active cannot be saved and restored, and coordinates that are not finite
  // have no place to draw at.
  if ( vertexSize < 1 || !std::isfinite( x ) || !std::isfinite( y ) || !p.isActive() )
    return;
  // The size is the full width, capped at 100000. A size of 7 gives 3.5, so the marker spans x -
  // 3.5 to x + 3.5.
  const double half = std::min( vertexSize, 100000 ) / 2.0;
  p.save();
  p.setPen( QPen( QColor( 255, 0, 0 ), 1 ) );
  if ( type == SemiTransparentCircle )
  {
    p.setBrush( QColor( 255, 0, 0, 63 ) );
    p.drawEllipse( QPointF( x, y ), half, half );
  }
  else
  {
    p.drawLine( QPointF( x - half, y - half ), QPointF( x + half, y + half ) );
    p.drawLine( QPointF( x - half, y + half ), QPointF( x + half, y - half ) );
  }
  p.restore();
}

// Takes ownership of the renderer, as setRendererV2() does, and likewise ignores the current one.
// No signal is emitted.
void OrvVectorLayer::setDiagramRenderer( OrvDiagramRendererV2 *r )
{
  if ( r == mDiagramRenderer )
    return;
  OrvDiagramRendererV2 *old = mDiagramRenderer;
  mDiagramRenderer = r;
  OrvVectorLayerDiagramFactory *df = OrvVectorLayerDiagramFactory::instance();
  if ( old && df )
    df->deleteRenderer( old );
}

void OrvVectorLayer::setDiagramLayerSettings( const OrvDiagramLayerSettings &s )
{
  // The layer keeps one record for its life, so that what points to it stays valid.
  OrvVectorLayerDiagramFactory *df = OrvVectorLayerDiagramFactory::instance();
  if ( !df )
    return;
  // The first call makes the record, later calls copy into it. The address test keeps a caller
  // that passes the layer's own record from assigning it to itself.
  if ( mDiagramLayerSettings )
  {
    if ( mDiagramLayerSettings != &s )
      df->assignSettings( mDiagramLayerSettings, s );
  }
  else
    mDiagramLayerSettings = df->copySettings( &s );
}

// Gives the renderer up to the caller without deleting it; the layer has none afterwards.
OrvDiagramRendererV2 *OrvVectorLayer::takeDiagramRenderer()
{
  OrvDiagramRendererV2 *r = mDiagramRenderer;
  mDiagramRenderer = nullptr;
  return r;
}

// Needs a renderer, a factory and the factory's word that this renderer is switched on.
bool OrvVectorLayer::diagramsEnabled() const
{
  OrvVectorLayerDiagramFactory *df = OrvVectorLayerDiagramFactory::instance();
  return mDiagramRenderer && df && df->rendererEnabled( mDiagramRenderer );
}

// Gives null when there is no renderer factory. The caller owns the result, as draw() shows by
// deleting it.
OrvMapLayerRenderer *OrvVectorLayer::createMapRenderer( OrvRenderContext &rendererContext )
{
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  return rf ? rf->createMapRenderer( this, rendererContext ) : nullptr;
}

// Renders once, in the calling thread, with a renderer made for this call. False means that none
// could be made or that the rendering failed.
bool OrvVectorLayer::draw( OrvRenderContext &rendererContext )
{
  OrvMapLayerRenderer *renderer = createMapRenderer( rendererContext );
  if ( !renderer )
    return false;
  const bool ok = renderer->render();
  delete renderer;
  return ok;
}

// Data source.

bool OrvVectorLayer::setDataProvider( const QString &provider )
{
  // The old provider is deleted before the new one is asked for, so a failed load does not leave
  // the layer on its former source.
  mProviderKey = provider;
  delete mDataProvider;
  mDataProvider = nullptr;
  OrvDataProvider *p = OrvProviderRegistry::instance()->provider( provider, mDataSource );
  // The registry may give a provider that is not a vector one. The cast is then null and p is
  // deleted below; when p itself is null, that delete does nothing.
  mDataProvider = qobject_cast<OrvVectorDataProvider *>( p );
  if ( !mDataProvider )
  {
    delete p;
    appendError( OrvErrorMessage( tr( "Provider %1 could not be loaded" ).arg( provider ), QStringLiteral( "vector layer" ) ) );
    return false;
  }
  // An invalid provider stays in mDataProvider, but its signals are not connected and its CRS and
  // fields are not taken over. Code that needs a working source has to ask isValid(), not just
  // test the pointer.
  if ( !mDataProvider->isValid() )
  {
    setSourceError( provider, mDataProvider->error(), mDataProvider->errors() );
    return false;
  }
  connect( mDataProvider, &OrvVectorDataProvider::raiseError, this, &OrvVectorLayer::raiseError );
  connect( mDataProvider, static_cast<void ( OrvDataProvider::* )()>( &OrvDataProvider::dataChanged ), this, &OrvMapLayer::dataChanged );
  setCrs( mDataProvider->crs(), false );
  updateFields();
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  // Only a layer without a renderer gets the default one, so changing the source keeps the style.
  // Layers without geometry or of unknown type get none.
  if ( !mRenderer && rf )
  {
    const Orvo::GeometryType type = geometryType();
    if ( type == Orvo::Point || type == Orvo::Line || type == Orvo::Polygon )
      setRendererV2( rf->defaultRenderer( type ) );
  }
  return true;
}

// Points the layer to another source. It can end with an invalid layer, and isValid() tells the
// outcome.
void OrvVectorLayer::setDataSource( const QString &dataSource, const QString &baseName, const QString &provider, bool loadDefaultStyleFlag )
{
  // The edits belong to the old source, so they are dropped before its provider is deleted.
  if ( mEditBuffer )
    rollBack( true );
  mDataSource = dataSource;
  // A null name keeps the current one, while an empty name that is not null is set.
  if ( !baseName.isNull() )
    setName( baseName );
  mValidExtent = false;
  setValid( setDataProvider( provider ) );
  if ( isValid() && loadDefaultStyleFlag )
  {
    bool ok = false;
    loadDefaultStyle( ok );
  }
  // Emitted after a failed load too, since what was read from the old source no longer holds.
  emit dataChanged();
  emit repaintRequested();
}

OrvVectorDataProvider *OrvVectorLayer::dataProvider()
{
  return mDataProvider;
}

const OrvVectorDataProvider *OrvVectorLayer::dataProvider() const
{
  return mDataProvider;
}

QString OrvVectorLayer::providerType() const
{
  return mProviderKey;
}

QString OrvVectorLayer::storageType() const
{
  return mDataProvider ? mDataProvider->storageType() : QString();
}

QString OrvVectorLayer::capabilitiesString() const
{
  return mDataProvider ? mDataProvider->capabilitiesString() : QString();
}

QString OrvVectorLayer::dataComment() const
{
  return mDataProvider ? mDataProvider->dataComment() : QString();
}

// The fields are rebuilt because the provider may read them differently under another encoding.
void OrvVectorLayer::setProviderEncoding( const QString &encoding )
{
  if ( !mDataProvider )
    return;
  mDataProvider->setEncoding( encoding );
  updateFields();
}

void OrvVectorLayer::setCoordinateSystem()
{
  if ( mDataProvider )
    setCrs( mDataProvider->crs() );
}

// Extent and geometry type.

OrvRectangle OrvVectorLayer::extent()
{
  // The box is kept until mValidExtent is cleared, by updateExtents(), reload(), or a new source
  // or filter. An extent given to setExtent() is answered here in the same way.
  if ( mValidExtent )
    return mExtent;
  OrvRectangle rect;
  // Starts as an inverted box, minimum above maximum, so that the first box combined with it
  // replaces it.
  rect.setMinimal();
  if ( !mDataProvider || !isSpatial() )
    return rect;
  // Only edits that can move the box count. Changed attribute values leave the provider's extent
  // usable.
  const bool edited = mEditBuffer && ( !mEditBuffer->mAddedFeatures.isEmpty() || !mEditBuffer->mChangedGeometries.isEmpty()
                                       || !mEditBuffer->mDeletedFeatureIds.isEmpty() );
  // A negative count means the number is unknown, so the provider is asked in that case too. With
  // a count of 0 the box stays inverted.
  if ( !edited && mDataProvider->featureCount() != 0 )
  {
    mDataProvider->updateExtents();
    rect = mDataProvider->extent();
  }
  else if ( edited )
  {
    // An edited layer is measured feature by feature through its own iterator. No attributes are
    // fetched, as only geometries matter here.
    OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setSubsetOfAttributes( OrvAttributeList() ) );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( f.constGeometry() && !f.constGeometry()->isEmpty() )
        rect.combineExtentWith( f.constGeometry()->boundingBox() );
    }
    if ( !it.readError().isEmpty() )
    {
      // The extent of part of the features is not kept for the layer's: the
      // stored features' (as the source gives it) with the edits', until the
      // features can be read.
      mDataProvider->updateExtents();
      // This box can be larger than the true one: the provider's extent still covers features
      // deleted or moved in the edit buffer.
      rect = mDataProvider->extent();
      for ( const OrvFeature &added : mEditBuffer->addedFeatures() )
      {
        if ( added.constGeometry() && !added.constGeometry()->isEmpty() )
          rect.combineExtentWith( added.constGeometry()->boundingBox() );
      }
      for ( const OrvGeometry &changed : mEditBuffer->changedGeometries() )
      {
        if ( !changed.isEmpty() )
          rect.combineExtentWith( changed.boundingBox() );
      }
      return rect.xMinimum() > rect.xMaximum() ? OrvRectangle() : rect;
    }
  }
  // Still inverted means that no geometry was found; callers get a plain empty rectangle instead.
  if ( rect.xMinimum() > rect.xMaximum() )
    rect = OrvRectangle();
  mExtent = rect;
  mValidExtent = true;
  return mExtent;
}

// Puts a known extent into the cache, so extent() does not measure the layer until the cache is
// cleared.
void OrvVectorLayer::setExtent( const OrvRectangle &rect )
{
  mExtent = rect;
  mValidExtent = true;
}

// Only drops the cached box. The work is done at the next call of extent().
void OrvVectorLayer::updateExtents()
{
  mValidExtent = false;
}

Orvo::WkbType OrvVectorLayer::wkbType() const
{
  return mDataProvider ? mDataProvider->geometryType() : Orvo::WKBUnknown;
}

Orvo::GeometryType OrvVectorLayer::geometryType() const
{
  if ( !mDataProvider )
    return Orvo::UnknownGeometry;
  // The provider's type is reduced to its family, so polygons and multi polygons both give
  // Polygon.
  switch ( OrvWKBTypes::geometryType( OrvWKBTypes::fromOldWkbType( mDataProvider->geometryType() ) ) )
  {
    case OrvWKBTypes::PointGeometry:
      return Orvo::Point;
    case OrvWKBTypes::LineGeometry:
      return Orvo::Line;
    case OrvWKBTypes::PolygonGeometry:
      return Orvo::Polygon;
    case OrvWKBTypes::NullGeometry:
      return Orvo::NoGeometry;
    default:
      return Orvo::UnknownGeometry;
  }
}

// Unknown counts as no geometry type here but as spatial in isSpatial(), so the two differ for a
// layer whose type is not known.
bool OrvVectorLayer::hasGeometryType() const
{
  const Orvo::GeometryType t = geometryType();
  return t != Orvo::NoGeometry && t != Orvo::UnknownGeometry;
}

bool OrvVectorLayer::isSpatial() const
{
  return geometryType() != Orvo::NoGeometry;
}

// Features.

long OrvVectorLayer::featureCount() const
{
  if ( !mDataProvider )
    return 0;
  // A negative count means the provider does not know. It is passed on as it is, since adding the
  // edits to it would give a false number.
  const long count = mDataProvider->featureCount();
  if ( !mEditBuffer || count < 0 )
    return count;
  // With 10 stored features, 2 added and 3 deleted the layer has 9.
  return count + mEditBuffer->mAddedFeatures.size() - mEditBuffer->mDeletedFeatureIds.size();
}

// Every feature scan of the layer goes through here. Without a provider the result is a default
// iterator, so callers need no check of their own. A loop that ends early shows only in
// readError().
OrvFeatureIterator OrvVectorLayer::getFeatures( const OrvFeatureRequest &request )
{
  if ( !mDataProvider )
    return OrvFeatureIterator();
  return OrvFeatureIterator( new OrvVectorLayerFeatureIterator( new OrvVectorLayerFeatureSource( this ), true, request ) );
}

/**
 * Reads the ids of the features \a it gives into \a ids; false when the
 * features could not all be read (the error is in the message log and the
 * thread's record of failed reads), and the ids then are not the answer.
 */
static bool idsOf( OrvFeatureIterator it, OrvFeatureIds &ids )
{
  OrvFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  return it.readError().isEmpty();
}

//! idsOf() every feature of \a layer.
static bool allIdsOf( OrvVectorLayer *layer, OrvFeatureIds &ids )
{
  // Only the ids are wanted, so neither geometries nor attributes are fetched.
  return idsOf( layer->getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::NoGeometry ).setSubsetOfAttributes( OrvAttributeList() ) ), ids );
}

OrvFeatureIds OrvVectorLayer::allFeatureIds()
{
  OrvFeatureIds ids;
  // Part of the ids would pass for all of them.
  return allIdsOf( this, ids ) ? ids : OrvFeatureIds();
}

QString OrvVectorLayer::subsetString()
{
  return mDataProvider ? mDataProvider->subsetString() : QString();
}

// Refused without a provider and during editing. The return value tells whether the provider
// accepted the filter.
bool OrvVectorLayer::setSubsetString( const QString &subset )
{
  if ( !mDataProvider || mEditBuffer )
    return false;
  const bool ok = mDataProvider->setSubsetString( subset );
  // The extent and the fields are refreshed even after a refusal, while dataChanged() is kept for
  // a filter that was applied.
  mValidExtent = false;
  updateFields();
  // Other features now: what was read of the old ones (a join's cache) is stale.
  if ( ok )
    emit dataChanged();
  emit repaintRequested();
  return ok;
}

// The provider reads its source again first; the extent and fields taken from it are renewed after
// that.
void OrvVectorLayer::reload()
{
  if ( mDataProvider )
    mDataProvider->reloadData();
  mValidExtent = false;
  updateFields();
  // Read again from the source, which may hold other data now.
  emit dataChanged();
}

// Builds the page as one HTML string. Names and values that come from the source are escaped,
// since a field name may hold characters such as < or &.
QString OrvVectorLayer::metadata()
{
  // A copy: the fields may be replaced on another thread meanwhile.
  const OrvFields fields = this->fields();
  QString html = QStringLiteral( "<html><body>" );
  html += QStringLiteral( "<h1>%1</h1>" ).arg( name().toHtmlEscaped() );
  html += QStringLiteral( "<p>%1: %2</p>" ).arg( tr( "Storage type" ), storageType().toHtmlEscaped() );
  html += QStringLiteral( "<p>%1: %2</p>" ).arg( tr( "Source" ), publicSource().toHtmlEscaped() );
  html += QStringLiteral( "<p>%1: %2</p>" ).arg( tr( "Geometry type" ), QString::fromLatin1( Orvo::vectorGeometryType( geometryType() ) ) );
  html += QStringLiteral( "<p>%1: %2</p>" ).arg( tr( "Features" ) ).arg( featureCount() );
  html += QStringLiteral( "<p>%1: %2</p>" ).arg( tr( "Capabilities" ), capabilitiesString().toHtmlEscaped() );
  html += QStringLiteral( "<table><tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th></tr>" ).arg( tr( "Field" ), tr( "Type" ), tr( "Length" ), tr( "Precision" ) );
  for ( int i = 0; i < fields.count(); ++i )
  {
    const OrvField f = fields.at( i );
    html += QStringLiteral( "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>" )
            .arg( f.name().toHtmlEscaped(), f.typeName().toHtmlEscaped() ).arg( f.length() ).arg( f.precision() );
  }
  html += QStringLiteral( "</table></body></html>" );
  return html;
}

bool OrvVectorLayer::isReadOnly() const
{
  return mReadOnly;
}

bool OrvVectorLayer::setReadOnly( bool readonly )
{
  // A layer in edit mode stays editable until it leaves it.
  if ( readonly && mEditBuffer )
    return false;
  mReadOnly = readonly;
  return true;
}

// True only for the name of a field; an expression built on fields gives false.
bool OrvVectorLayer::isFieldName( const OrvFields &fields, const QString &fieldOrExpression )
{
  return fields.fieldNameIndex( fieldOrExpression ) >= 0;
}

// Fills values with the distinct values of a field, nulls included. A negative limit means no
// limit. An unknown field, a missing provider or a failed scan leaves the list empty.
void OrvVectorLayer::uniqueValues( int index, QList<QVariant> &values, int limit )
{
  // A copy: the fields may be replaced on another thread meanwhile.
  const OrvFields fields = this->fields();
  values.clear();
  if ( !mDataProvider || !fields.exists( index ) )
    return;
  const OrvFields::FieldOrigin origin = fields.fieldOrigin( index );
  const bool edited = mEditBuffer && mEditBuffer->isModified();
  // Only a stored field without pending edits can be answered by the provider. Joined and computed
  // fields are not known to it, and edited values have not reached it. The layer's index is
  // translated to the provider's own with fieldOriginIndex().
  if ( origin == OrvFields::OriginProvider && !edited )
  {
    mDataProvider->uniqueValues( fields.fieldOriginIndex( index ), values, limit );
    return;
  }
  QSet<QString> seen;
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::NoGeometry ) );
  OrvFeature f;
  // The limit is tested first, so no feature is read once enough values are found.
  while ( ( limit < 0 || values.size() < limit ) && it.nextFeature( f ) )
  {
    const QVariant v = f.attribute( index );
    // Values are told apart by their text. Null gets a key of its own, as its text is empty and it
    // would merge with an empty string. The values 3, 3, NULL, 5 give 3, NULL, 5.
    const QString key = v.isNull() ? QStringLiteral( "\x01null" ) : v.toString();
    if ( seen.contains( key ) )
      continue;
    seen.insert( key );
    values << v;
  }
  // Values of part of the features would pass for all of them.
  if ( !it.readError().isEmpty() )
    values.clear();
}

// Scans all features for the smallest or largest value. Nulls do not take part: NULL, 4, 2 has the
// minimum 2. With nothing but nulls, or after a failed read, the result is an invalid variant.
static QVariant extremeValue( OrvVectorLayer *layer, int index, bool minimum )
{
  QVariant best;
  OrvFeatureIterator it = layer->getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::NoGeometry ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant v = f.attribute( index );
    if ( v.isNull() )
      continue;
    // best is invalid until the first value that is not null, which is taken without comparison.
    if ( !best.isValid() || ( minimum ? orvVariantCompare( v, best ) < 0 : orvVariantCompare( v, best ) > 0 ) )
      best = v;
  }
  return it.readError().isEmpty() ? best : QVariant();
}

// Follows the same split as uniqueValues(): the provider answers for a stored field without
// pending edits, otherwise the features are scanned.
QVariant OrvVectorLayer::minimumValue( int index )
{
  // A copy: the fields may be replaced on another thread meanwhile.
  const OrvFields fields = this->fields();
  if ( !mDataProvider || !fields.exists( index ) )
    return QVariant();
  if ( fields.fieldOrigin( index ) == OrvFields::OriginProvider && !( mEditBuffer && mEditBuffer->isModified() ) )
    return mDataProvider->minimumValue( fields.fieldOriginIndex( index ) );
  return extremeValue( this, index, true );
}

// Mirrors minimumValue(); a change to the choice between provider and scan belongs in both.
QVariant OrvVectorLayer::maximumValue( int index )
{
  // A copy: the fields may be replaced on another thread meanwhile.
  const OrvFields fields = this->fields();
  if ( !mDataProvider || !fields.exists( index ) )
    return QVariant();
  if ( fields.fieldOrigin( index ) == OrvFields::OriginProvider && !( mEditBuffer && mEditBuffer->isModified() ) )
    return mDataProvider->maximumValue( fields.fieldOriginIndex( index ) );
  return extremeValue( this, index, false );
}

// Gives one value for each feature, nulls included, from a field or an expression. ok turns true
// only after the last feature was read, and in every other case the list is empty.
QList<QVariant> OrvVectorLayer::getValues( const QString &fieldOrExpression, bool &ok, bool selectedOnly )
{
  // A copy: the fields may be replaced on another thread meanwhile.
  const OrvFields fields = this->fields();
  QList<QVariant> values;
  ok = false;
  // A field name wins over an expression. A name that would not parse as an expression still
  // works, because parser errors count only when no field matches.
  const int attrNum = fields.fieldNameIndex( fieldOrExpression );
  OrvExpression expression( fieldOrExpression );
  OrvExpressionContext context;
  context.setFields( fields );
  if ( attrNum < 0 )
  {
    if ( expression.hasParserError() || !expression.prepare( &context ) )
      return values;
  }
  OrvFeatureRequest request;
  // Geometries are fetched only when an expression needs them.
  if ( attrNum >= 0 || !expression.needsGeometry() )
    request.setFlags( OrvFeatureRequest::NoGeometry );
  OrvFeatureIterator it = selectedOnly ? selectedFeaturesIterator( request ) : getFeatures( request );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( attrNum >= 0 )
      values << f.attribute( attrNum );
    else
    {
      context.setFeature( f );
      values << expression.evaluate( &context );
      // One feature that cannot be evaluated voids the whole result, so the caller does not get a
      // list with gaps.
      if ( expression.hasEvalError() )
        return QList<QVariant>();
    }
  }
  if ( !it.readError().isEmpty() )
    return QList<QVariant>();
  ok = true;
  return values;
}

// Reads through getValues() and keeps what converts to a number. The values 3, NULL and "abc" give
// a list with 3 alone and a nullCount of 2, so the count also covers text that is no number.
// Positions in the list therefore do not match the features.
QList<double> OrvVectorLayer::getDoubleValues( const QString &fieldOrExpression, bool &ok, bool selectedOnly, int *nullCount )
{
  QList<double> values;
  if ( nullCount )
    *nullCount = 0;
  const QList<QVariant> variants = getValues( fieldOrExpression, ok, selectedOnly );
  if ( !ok )
    return values;
  for ( const QVariant &v : variants )
  {
    bool convertOk = false;
    const double d = v.toDouble( &convertOk );
    if ( !v.isNull() && convertOk )
      values << d;
    else if ( nullCount )
      ++*nullCount;
  }
  return values;
}

// Joins make the layer depend on others as well as the provider does. A set keeps a layer named by
// both from being listed twice.
QSet<QString> OrvVectorLayer::layerDependencies() const
{
  QSet<QString> deps;
  if ( mDataProvider )
    deps = mDataProvider->layerDependencies();
  for ( const OrvVectorJoinInfo &info : mJoinBuffer->vectorJoins() )
    deps.insert( info.joinLayerId );
  return deps;
}

// Selection.

void OrvVectorLayer::select( OrvRectangle &rect, bool addToSelection )
{
  // The older form of selectByRect(), with a flag in place of the behaviour.
  selectByRect( rect, addToSelection ? AddToSelection : SetSelection );
}

void OrvVectorLayer::select( OrvFeatureId fid )
{
  select( OrvFeatureIds() << fid );
}

// Adds to the selection. The signal names only what is new: with 1 and 2 selected, selecting 2 and
// 3 reports 3. Both signals are emitted even if nothing changed.
void OrvVectorLayer::select( const OrvFeatureIds &featureIds )
{
  const OrvFeatureIds added = featureIds - mSelectedFeatureIds;
  mSelectedFeatureIds |= featureIds;
  emit selectionChanged( added, OrvFeatureIds(), false );
  emit selectionChanged();
}

void OrvVectorLayer::deselect( OrvFeatureId fid )
{
  deselect( OrvFeatureIds() << fid );
}

// The counterpart of select(): with 1 and 2 selected, deselecting 2 and 5 reports only 2, because
// 5 was not selected.
void OrvVectorLayer::deselect( const OrvFeatureIds &featureIds )
{
  const OrvFeatureIds removed = featureIds & mSelectedFeatureIds;
  mSelectedFeatureIds -= featureIds;
  emit selectionChanged( OrvFeatureIds(), removed, false );
  emit selectionChanged();
}

// A selection of features read in part would pass for the one asked for:
// when the features cannot all be read, the selection stays as it was.

void OrvVectorLayer::selectAll()
{
  OrvFeatureIds ids;
  if ( allIdsOf( this, ids ) )
    setSelectedFeatures( ids );
}

void OrvVectorLayer::invertSelection()
{
  OrvFeatureIds ids;
  // The two sets have no id in common, so modifySelection() cancels nothing and the selection
  // flips in one step with one pair of signals.
  if ( allIdsOf( this, ids ) )
    modifySelection( ids - mSelectedFeatureIds, mSelectedFeatureIds );
}

void OrvVectorLayer::invertSelectionInRectangle( OrvRectangle &rect )
{
  // Features outside the rectangle keep their state. The changes are collected first and applied
  // together, so the selection is not altered while it is being tested in the loop.
  OrvFeatureIds toSelect, toDeselect;
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setFilterRect( rect ).setFlags( OrvFeatureRequest::ExactIntersect ).setSubsetOfAttributes( OrvAttributeList() ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( mSelectedFeatureIds.contains( f.id() ) )
      toDeselect.insert( f.id() );
    else
      toSelect.insert( f.id() );
  }
  if ( it.readError().isEmpty() )
    modifySelection( toSelect, toDeselect );
}

void OrvVectorLayer::removeSelection()
{
  // An empty selection emits nothing here, while setSelectedFeatures() would emit in any case.
  if ( mSelectedFeatureIds.isEmpty() )
    return;
  setSelectedFeatures( OrvFeatureIds() );
}

// With 1 and 2 selected and the ids 2 and 3 given, adding gives 1, 2, 3, intersecting gives 2,
// removing gives 1 and setting gives 2, 3. An unknown behaviour acts as setting.
static OrvFeatureIds combineSelection( const OrvFeatureIds &current, const OrvFeatureIds &ids, OrvVectorLayer::SelectBehaviour behaviour )
{
  switch ( behaviour )
  {
    case OrvVectorLayer::AddToSelection:
      return current | ids;
    case OrvVectorLayer::IntersectSelection:
      return current & ids;
    case OrvVectorLayer::RemoveFromSelection:
      return current - ids;
    case OrvVectorLayer::SetSelection:
    default:
      return ids;
  }
}

// The result is worked out first and then set as a whole, so listeners get one change with the ids
// that really differ.
void OrvVectorLayer::selectByIds( const OrvFeatureIds &ids, SelectBehaviour behaviour )
{
  setSelectedFeatures( combineSelection( mSelectedFeatureIds, ids, behaviour ) );
}

// The matching ids are read in full before the selection is touched, and a failed read leaves it
// alone. Geometry is left out of the request when the expression does not need it.
void OrvVectorLayer::selectByExpression( const QString &expression, SelectBehaviour behaviour )
{
  OrvFeatureRequest request;
  request.setFilterExpression( expression );
  if ( !OrvExpression( expression ).needsGeometry() )
    request.setFlags( OrvFeatureRequest::NoGeometry );
  OrvFeatureIds ids;
  if ( idsOf( getFeatures( request ), ids ) )
    selectByIds( ids, behaviour );
}

// ExactIntersect tests the geometries themselves, not just their bounding boxes, so a feature
// whose box alone touches the rectangle is not selected.
void OrvVectorLayer::selectByRect( OrvRectangle &rect, SelectBehaviour behaviour )
{
  OrvFeatureIds ids;
  if ( idsOf( getFeatures( OrvFeatureRequest().setFilterRect( rect ).setFlags( OrvFeatureRequest::ExactIntersect ).setSubsetOfAttributes( OrvAttributeList() ) ), ids ) )
    selectByIds( ids, behaviour );
}

// Selects and deselects in one step; an id found in both sets keeps its state. With 1 and 2
// selected, selecting 2, 3, 4 and deselecting 1, 4 drops 4 from both sets, reports 3 as selected
// and 1 as deselected, and leaves 2 and 3.
void OrvVectorLayer::modifySelection( OrvFeatureIds selectIds, OrvFeatureIds deselectIds )
{
  const OrvFeatureIds intersecting = selectIds & deselectIds;
  selectIds -= intersecting;
  deselectIds -= intersecting;
  // Narrowed to the ids that really change, which is what the signal is to carry.
  deselectIds &= mSelectedFeatureIds;
  selectIds -= mSelectedFeatureIds;
  mSelectedFeatureIds -= deselectIds;
  mSelectedFeatureIds |= selectIds;
  emit selectionChanged( selectIds, deselectIds, false );
  emit selectionChanged();
}

// Replaces the selection. The differences are taken before the assignment, as the old ids are gone
// afterwards. Going from 1, 2 to 2, 3 reports 3 selected and 1 deselected, with true as the last
// argument where the partial changes pass false.
void OrvVectorLayer::setSelectedFeatures( const OrvFeatureIds &ids )
{
  const OrvFeatureIds deselected = mSelectedFeatureIds - ids;
  const OrvFeatureIds selected = ids - mSelectedFeatureIds;
  mSelectedFeatureIds = ids;
  emit selectionChanged( selected, deselected, true );
  emit selectionChanged();
}

// Loads the selected features into memory. When not all can be read the list is empty, so an empty
// list does not prove an empty selection.
OrvFeatureList OrvVectorLayer::selectedFeatures()
{
  OrvFeatureList features;
  if ( mSelectedFeatureIds.isEmpty() )
    return features;
  OrvFeatureIterator it = selectedFeaturesIterator();
  OrvFeature f;
  while ( it.nextFeature( f ) )
    features << f;
  return it.readError().isEmpty() ? features : OrvFeatureList();
}

// Limits a request to the selection. The request is taken by value, so narrowing it does not alter
// the caller's. An empty selection gives a default iterator and nothing is read.
OrvFeatureIterator OrvVectorLayer::selectedFeaturesIterator( OrvFeatureRequest request )
{
  if ( mSelectedFeatureIds.isEmpty() )
    return OrvFeatureIterator();
  // A request for the ids 1, 2, 3 with 2, 3, 4 selected becomes one for 2 and 3. A request without
  // a filter takes the whole selection.
  if ( request.filterType() == OrvFeatureRequest::FilterFids || request.filterType() == OrvFeatureRequest::FilterNone )
    request.setFilterFids( request.filterType() == OrvFeatureRequest::FilterFids ? request.filterFids() & mSelectedFeatureIds : mSelectedFeatureIds );
  else if ( request.filterType() == OrvFeatureRequest::FilterFid )
  {
    // The request names a single feature: it is either selected and goes on unchanged, or there is
    // nothing to give.
    if ( !mSelectedFeatureIds.contains( request.filterFid() ) )
      return OrvFeatureIterator();
  }
  else
  {
    // A rectangle or expression filter: the selection narrows what passes.
    OrvFeatureList matching;
    // The request's filter takes part here only, in a first pass that collects ids.
    OrvFeatureIterator it = getFeatures( request );
    OrvFeatureIds ids;
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( mSelectedFeatureIds.contains( f.id() ) )
        ids.insert( f.id() );
    }
    // The iterator that failed gives its error to the caller's loop.
    if ( !it.readError().isEmpty() )
      return it;
    // Copied from the request so that its other settings, such as the flags, still hold. The id
    // filter takes the place of the first one, whose matches are already in ids.
    OrvFeatureRequest byIds( request );
    byIds.setFilterFids( ids );
    return getFeatures( byIds );
  }
  return getFeatures( request );
}

// An empty rectangle stands for no selection, for selected features without geometry and for a
// failed read alike.
OrvRectangle OrvVectorLayer::boundingBoxOfSelected()
{
  OrvRectangle rect;
  rect.setMinimal();
  if ( mSelectedFeatureIds.isEmpty() )
    return OrvRectangle();
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setFilterFids( mSelectedFeatureIds ).setSubsetOfAttributes( OrvAttributeList() ) );
  OrvFeature f;
  // Tells a box that was filled from the inverted one it started as.
  bool any = false;
  while ( it.nextFeature( f ) )
  {
    if ( f.constGeometry() && !f.constGeometry()->isEmpty() )
    {
      rect.combineExtentWith( f.constGeometry()->boundingBox() );
      any = true;
    }
  }
  return any && it.readError().isEmpty() ? rect : OrvRectangle();
}

void OrvVectorLayer::onFeatureDeleted( OrvFeatureId fid )
{
  // Keeps deleted features out of the selection. Only an id that was selected gives signals.
  if ( mSelectedFeatureIds.remove( fid ) )
  {
    emit selectionChanged( OrvFeatureIds(), OrvFeatureIds() << fid, false );
    emit selectionChanged();
  }
}

// Fields.

void OrvVectorLayer::updateFields()
{
  // Builds the list aside, lets the edit buffer, the joins and the expression fields work on it,
  // applies the settings kept by name and swaps it in. Without a provider the former list stays.
  if ( !mDataProvider )
    return;
  // Kept for the comparison at the end, so that updatedFields() is emitted only for a real change.
  const OrvFields old = mUpdatedFields;
  OrvFields fields;
  const OrvFields providerFields = mDataProvider->fields();
  for ( int i = 0; i < providerFields.count(); ++i )
    fields.append( providerFields.at( i ), OrvFields::OriginProvider, i );
  // The order of these three steps settles the field indexes, as each works on the list the one
  // before left. Expression fields come last, after stored and joined ones.
  if ( mEditBuffer )
    mEditBuffer->updateFields( fields );
  mJoinBuffer->updateFields( fields );
  mExpressionFieldBuffer->updateFields( fields );
  // Aliases and default value expressions are kept by field name.
  OrvFields configured;
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvField f = fields.at( i );
    if ( mAttributeAliasMap.contains( f.name() ) )
      f.setAlias( mAttributeAliasMap.value( f.name() ) );
    if ( mDefaultExpressionMap.contains( f.name() ) )
      f.setDefaultValueExpression( mDefaultExpressionMap.value( f.name() ) );
    // Origin and origin index are passed along. Without them a field could no longer be traced to
    // the provider, the join or the expression it comes from.
    configured.append( f, fields.fieldOrigin( i ), fields.fieldOriginIndex( i ) );
  }
  {
    // Readers on other threads copy the fields under the same lock.
    QMutexLocker locker( &mFieldsMutex );
    mUpdatedFields = configured;
  }
  // The form settings and the labels are given the new list before the signal, so listeners find
  // them up to date.
  mEditFormConfig->setFields( mUpdatedFields );
  OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance();
  if ( mLabel && lf )
    lf->setFields( mLabel, mUpdatedFields );
  if ( old != mUpdatedFields )
    emit updatedFields();
}

OrvAttributeList OrvVectorLayer::pkAttributeList() const
{
  return mDataProvider ? mDataProvider->pkAttributeIndexes() : OrvAttributeList();
}

int OrvVectorLayer::fieldNameIndex( const QString &fieldName ) const
{
  return fields().fieldNameIndex( fieldName );
}

// The alias is kept under the field's name, so it stays with the field when indexes shift.
// updateFields() then writes it into the field itself.
void OrvVectorLayer::addAttributeAlias( int attIndex, const QString &aliasString )
{
  if ( !mUpdatedFields.exists( attIndex ) )
    return;
  mAttributeAliasMap.insert( mUpdatedFields.at( attIndex ).name(), aliasString );
  updateFields();
  emit layerModified();
}

void OrvVectorLayer::remAttributeAlias( int attIndex )
{
  if ( !mUpdatedFields.exists( attIndex ) )
    return;
  // A field that had no alias causes neither a rebuild nor a signal.
  if ( mAttributeAliasMap.remove( mUpdatedFields.at( attIndex ).name() ) )
  {
    updateFields();
    emit layerModified();
  }
}

QString OrvVectorLayer::attributeAlias( int attributeIndex ) const
{
  if ( !mUpdatedFields.exists( attributeIndex ) )
    return QString();
  return mAttributeAliasMap.value( mUpdatedFields.at( attributeIndex ).name() );
}

OrvStringMap OrvVectorLayer::attributeAliases() const
{
  return mAttributeAliasMap;
}

// The alias when there is one, else the field's name; an unknown index gives an empty string.
QString OrvVectorLayer::attributeDisplayName( int attributeIndex ) const
{
  const QString alias = attributeAlias( attributeIndex );
  if ( !alias.isEmpty() )
    return alias;
  const OrvFields fields = this->fields();
  return fields.exists( attributeIndex ) ? fields.at( attributeIndex ).name() : QString();
}

// Adds a computed field and gives its index in the rebuilt list.
int OrvVectorLayer::addExpressionField( const QString &exp, const OrvField &fld )
{
  emit beforeAddingExpressionField( fld.name() );
  mExpressionFieldBuffer->addExpression( exp, fld );
  updateFields();
  // Looked up only after the rebuild, as the buffer's own order says nothing about the position in
  // the layer.
  const int idx = mUpdatedFields.indexFromName( fld.name() );
  emit attributeAdded( idx );
  return idx;
}

// Does nothing for stored and joined fields. The first signal goes out while the index still names
// the field, the last one when it no longer does.
void OrvVectorLayer::removeExpressionField( int index )
{
  if ( !mUpdatedFields.exists( index ) || mUpdatedFields.fieldOrigin( index ) != OrvFields::OriginExpression )
    return;
  emit beforeRemovingExpressionField( index );
  // The buffer counts its own expressions, so the layer's index is translated first. This has to
  // precede updateFields(), which gives out new indexes.
  mExpressionFieldBuffer->removeExpression( mUpdatedFields.fieldOriginIndex( index ) );
  updateFields();
  emit attributeDeleted( index );
}

// Replaces only the expression text; the field keeps its name, type and index, so the list is not
// rebuilt.
void OrvVectorLayer::updateExpressionField( int index, const QString &exp )
{
  if ( !mUpdatedFields.exists( index ) || mUpdatedFields.fieldOrigin( index ) != OrvFields::OriginExpression )
    return;
  mExpressionFieldBuffer->updateExpression( mUpdatedFields.fieldOriginIndex( index ), exp );
}

QString OrvVectorLayer::expressionField( int index )
{
  if ( !mUpdatedFields.exists( index ) || mUpdatedFields.fieldOrigin( index ) != OrvFields::OriginExpression )
    return QString();
  const QList<OrvExpressionFieldBuffer::ExpressionField> expressions = mExpressionFieldBuffer->expressions();
  const int i = mUpdatedFields.fieldOriginIndex( index );
  // The origin index is checked against the buffer's list before it is used.
  return i >= 0 && i < expressions.size() ? expressions.at( i ).expression : QString();
}

// An expression set on the layer comes before the provider's default. The provider is asked only
// for its own fields; joined and computed fields without an expression give an invalid variant.
QVariant OrvVectorLayer::defaultValue( int index, const OrvFeature &feature, OrvExpressionContext *context ) const
{
  if ( !mUpdatedFields.exists( index ) )
    return QVariant();
  const QString expression = mDefaultExpressionMap.value( mUpdatedFields.at( index ).name() );
  if ( expression.isEmpty() )
  {
    if ( mDataProvider && mUpdatedFields.fieldOrigin( index ) == OrvFields::OriginProvider )
      return mDataProvider->defaultValue( mUpdatedFields.fieldOriginIndex( index ) );
    return QVariant();
  }
  OrvExpressionContext own;
  // A context passed in is used directly, so the caller finds the layer's fields and the feature
  // set in it afterwards.
  OrvExpressionContext *ctx = context ? context : &own;
  ctx->setFields( mUpdatedFields );
  ctx->setFeature( feature );
  OrvExpression exp( expression );
  QVariant v = exp.evaluate( ctx );
  if ( exp.hasEvalError() )
    return QVariant();
  // convertCompatible() changes v to the type of the field. A result that does not fit the field
  // gives an invalid variant rather than a value of the wrong type.
  if ( !mUpdatedFields.at( index ).convertCompatible( v ) )
    return QVariant();
  return v;
}

QString OrvVectorLayer::defaultValueExpression( int index ) const
{
  if ( !mUpdatedFields.exists( index ) )
    return QString();
  return mDefaultExpressionMap.value( mUpdatedFields.at( index ).name() );
}

// An empty expression removes the setting, after which defaultValue() falls back to the provider.
// The rebuild brings the change into the field list.
void OrvVectorLayer::setDefaultValueExpression( int index, const QString &expression )
{
  if ( !mUpdatedFields.exists( index ) )
    return;
  if ( expression.isEmpty() )
    mDefaultExpressionMap.remove( mUpdatedFields.at( index ).name() );
  else
    mDefaultExpressionMap.insert( mUpdatedFields.at( index ).name(), expression );
  updateFields();
}

// Joins.

bool OrvVectorLayer::addJoin( const OrvVectorJoinInfo &joinInfo )
{
  // The buffer refuses a join of the layer to itself, directly or through others.
  return mJoinBuffer->addJoin( joinInfo );
}

bool OrvVectorLayer::removeJoin( const QString &joinLayerId )
{
  return mJoinBuffer->removeJoin( joinLayerId );
}

QList<OrvVectorJoinInfo> OrvVectorLayer::vectorJoins() const
{
  return mJoinBuffer->vectorJoins();
}

void OrvVectorLayer::createJoinCaches()
{
  mJoinBuffer->createJoinCaches();
}

void OrvVectorLayer::checkJoinLayerRemove( const QString &theLayerId )
{
  // A join to a layer that goes away is dropped with it.
  removeJoin( theLayerId );
}

void OrvVectorLayer::onJoinedFieldsChanged()
{
  updateFields();
}

// The calculator is made for this one call, so its parameters do not carry over to the next.
QVariant OrvVectorLayer::aggregate( OrvAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                                    const OrvAggregateCalculator::AggregateParameters &parameters, OrvExpressionContext *context, bool *ok )
{
  OrvAggregateCalculator calculator( this );
  calculator.setParameters( parameters );
  return calculator.calculate( aggregate, fieldOrExpression, context, ok );
}

// Display and older form settings.

QString OrvVectorLayer::displayField() const
{
  // The chosen field comes first, then one called "name" in any case, then the first field. With
  // the fields id and NAME, and nothing chosen, the answer is NAME. A layer without fields gives
  // an empty string.
  if ( !mDisplayField.isEmpty() )
    return mDisplayField;
  for ( int i = 0; i < mUpdatedFields.count(); ++i )
  {
    const QString name = mUpdatedFields.at( i ).name();
    if ( name.compare( QLatin1String( "name" ), Qt::CaseInsensitive ) == 0 )
      return name;
  }
  return mUpdatedFields.count() ? mUpdatedFields.at( 0 ).name() : QString();
}

void OrvVectorLayer::setDisplayField( const QString &fldName )
{
  mDisplayField = fldName;
}

// An empty configuration is filled from the current fields in the copy only, so it goes on
// following the fields until one is set.
OrvAttributeTableConfig OrvVectorLayer::attributeTableConfig() const
{
  OrvAttributeTableConfig config = mAttributeTableConfig;
  if ( config.isEmpty() )
    config.update( mUpdatedFields );
  return config;
}

void OrvVectorLayer::addAttributeEditorWidget( OrvAttributeEditorElement *data )
{
  mEditFormConfig->addTab( data );
}

QList<OrvAttributeEditorElement *> OrvVectorLayer::attributeEditorElements()
{
  return mEditFormConfig->tabs();
}

void OrvVectorLayer::clearAttributeEditorWidgets()
{
  mEditFormConfig->clearTabs();
}

OrvAttributeEditorElement *OrvVectorLayer::attributeEditorElementFromDomElement( QDomElement &elem, QObject *parent )
{
  return mEditFormConfig->attributeEditorElementFromDomElement( elem, parent );
}

bool OrvVectorLayer::fieldEditable( int idx ) const
{
  // The form settings store the opposite flag, read-only, so this method and setFieldEditable()
  // both negate.
  return !mEditFormConfig->readOnly( idx );
}

void OrvVectorLayer::setFieldEditable( int idx, bool editable )
{
  mEditFormConfig->setReadOnly( idx, !editable );
}

bool OrvVectorLayer::labelOnTop( int idx ) const
{
  return mEditFormConfig->labelOnTop( idx );
}

void OrvVectorLayer::setLabelOnTop( int idx, bool onTop )
{
  mEditFormConfig->setLabelOnTop( idx, onTop );
}

// Layer and form settings each have an enum for the layout. The casts here and in
// setEditorLayout() rely on equal numbers in both, so a value added to one has to be added to the
// other.
OrvVectorLayer::EditorLayout OrvVectorLayer::editorLayout() const
{
  return static_cast<EditorLayout>( mEditFormConfig->layout() );
}

void OrvVectorLayer::setEditorLayout( EditorLayout editorLayout )
{
  mEditFormConfig->setLayout( static_cast<OrvEditFormConfig::EditorLayout>( editorLayout ) );
}

// Cast between two enums by number, under the same condition as editorLayout().
OrvVectorLayer::FeatureFormSuppress OrvVectorLayer::featureFormSuppress() const
{
  return static_cast<FeatureFormSuppress>( mEditFormConfig->suppress() );
}

void OrvVectorLayer::setFeatureFormSuppress( FeatureFormSuppress s )
{
  mEditFormConfig->setSuppress( static_cast<OrvEditFormConfig::FeatureFormSuppress>( s ) );
}

QString OrvVectorLayer::editForm() const
{
  return mEditFormConfig->uiForm();
}

void OrvVectorLayer::setEditForm( const QString &ui )
{
  mEditFormConfig->setUiForm( ui );
}

QString OrvVectorLayer::editFormInit() const
{
  return mEditFormConfig->initFunction();
}

void OrvVectorLayer::setEditFormInit( const QString &function )
{
  mEditFormConfig->setInitFunction( function );
}

// Widget names by the number of the EditType. Some types share a widget and differ only in its
// configuration, so a name alone does not lead back to one type. The order has to follow the enum.
static const char *const sEditTypeWidgets[] = { "TextEdit", "UniqueValues", "UniqueValues", "ValueMap", "Classification", "Range", "Range",
                                                "CheckBox", "FileName", "Enumeration", "TextEdit", "Hidden", "TextEdit", "DateTime",
                                                "Range", "ValueRelation", "UuidGenerator", "Photo", "WebView", "Color", "" };

// Works the older edit type out from the widget and its configuration, the reverse of
// setEditType(). A widget without an older type gives EditorWidgetV2.
OrvVectorLayer::EditType OrvVectorLayer::editType( int idx )
{
  const QString widget = editorWidgetV2( idx );
  const QVariantMap config = editorWidgetV2Config( idx );
  if ( widget == QLatin1String( "TextEdit" ) )
  {
    // A missing "Editable" counts as true. Single-line and editable gives LineEdit, editable with
    // several lines TextEdit, and a widget that is not editable gives Immutable.
    if ( !config.value( QStringLiteral( "IsMultiline" ) ).toBool() && config.value( QStringLiteral( "Editable" ), true ).toBool() )
      return LineEdit;
    return config.value( QStringLiteral( "Editable" ), true ).toBool() ? TextEdit : Immutable;
  }
  if ( widget == QLatin1String( "UniqueValues" ) )
    return config.value( QStringLiteral( "Editable" ) ).toBool() ? UniqueValuesEditable : UniqueValues;
  if ( widget == QLatin1String( "Range" ) )
  {
    const QString style = config.value( QStringLiteral( "Style" ) ).toString();
    // A missing or unknown style counts as EditRange.
    return style == QLatin1String( "Slider" ) ? SliderRange : style == QLatin1String( "Dial" ) ? DialRange : EditRange;
  }
  if ( widget == QLatin1String( "DateTime" ) )
    return Calendar;
  // The rest have a widget of their own and are found by name. The types that share a widget are
  // left out, as they were settled above by their configuration.
  for ( int t = ValueMap; t < EditorWidgetV2; ++t )
  {
    if ( widget == QLatin1String( sEditTypeWidgets[t] ) && t != Immutable && t != TextEdit && t != EditRange && t != SliderRange && t != DialRange )
      return static_cast<EditType>( t );
  }
  return EditorWidgetV2;
}

void OrvVectorLayer::setEditType( int idx, EditType type )
{
  // The type is used as an index into the table below, so values outside it are turned away.
  if ( type < LineEdit || type >= EditorWidgetV2 )
    return;
  // Starts from the present configuration, so keys that the new type does not set stay as they
  // were.
  QVariantMap config = editorWidgetV2Config( idx );
  switch ( type )
  {
    case LineEdit:
      config.insert( QStringLiteral( "IsMultiline" ), false );
      config.insert( QStringLiteral( "Editable" ), true );
      break;
    case TextEdit:
      config.insert( QStringLiteral( "IsMultiline" ), true );
      config.insert( QStringLiteral( "Editable" ), true );
      break;
    case Immutable:
      // Only "Editable" is set, which is enough for editType() to tell Immutable from the other
      // text types.
      config.insert( QStringLiteral( "Editable" ), false );
      break;
    case UniqueValues:
    case UniqueValuesEditable:
      config.insert( QStringLiteral( "Editable" ), type == UniqueValuesEditable );
      break;
    case EditRange:
    case SliderRange:
    case DialRange:
      // The three range types share the "Range" widget, and this key is what editType() reads to
      // tell them apart.
      config.insert( QStringLiteral( "Style" ), type == SliderRange ? QStringLiteral( "Slider" ) : type == DialRange ? QStringLiteral( "Dial" ) : QStringLiteral( "SpinBox" ) );
      break;
    default:
      break;
  }
  setEditorWidgetV2( idx, QLatin1String( sEditTypeWidgets[type] ) );
  setEditorWidgetV2Config( idx, config );
}

QString OrvVectorLayer::editorWidgetV2( int fieldIdx ) const
{
  return mEditFormConfig->widgetType( fieldIdx );
}

QString OrvVectorLayer::editorWidgetV2( const QString &fieldName ) const
{
  return mEditFormConfig->widgetType( fieldName );
}

QVariantMap OrvVectorLayer::editorWidgetV2Config( int fieldIdx ) const
{
  return mEditFormConfig->widgetConfig( fieldIdx );
}

QVariantMap OrvVectorLayer::editorWidgetV2Config( const QString &fieldName ) const
{
  return mEditFormConfig->widgetConfig( fieldName );
}

void OrvVectorLayer::setEditorWidgetV2( int attrIdx, const QString &widgetType )
{
  mEditFormConfig->setWidgetType( attrIdx, widgetType );
}

void OrvVectorLayer::setEditorWidgetV2Config( int attrIdx, const QVariantMap &config )
{
  mEditFormConfig->setWidgetConfig( attrIdx, config );
}

QSize OrvVectorLayer::widgetSize( int idx )
{
  // A side that is not configured is 0.
  const QVariantMap config = editorWidgetV2Config( idx );
  return QSize( config.value( QStringLiteral( "Width" ) ).toInt(), config.value( QStringLiteral( "Height" ) ).toInt() );
}

void OrvVectorLayer::setCheckedState( int idx, const QString &checked, const QString &notChecked )
{
  // Read, changed and written back as a whole, because the setter takes a full configuration and
  // other keys would be lost.
  QVariantMap config = editorWidgetV2Config( idx );
  config.insert( QStringLiteral( "CheckedState" ), checked );
  config.insert( QStringLiteral( "UncheckedState" ), notChecked );
  setEditorWidgetV2Config( idx, config );
}

QString OrvVectorLayer::dateFormat( int idx )
{
  return editorWidgetV2Config( idx ).value( QStringLiteral( "DateFormat" ) ).toString();
}

QMap<QString, QVariant> OrvVectorLayer::valueMap( int idx )
{
  // The widget's whole configuration serves as the map; no entries are picked out.
  return editorWidgetV2Config( idx );
}

OrvVectorLayer::RangeData OrvVectorLayer::range( int idx )
{
  const QVariantMap config = editorWidgetV2Config( idx );
  RangeData r;
  // Each bound is taken only when it is present, so a missing key keeps the default of RangeData
  // instead of becoming an invalid variant.
  if ( config.contains( QStringLiteral( "Min" ) ) )
    r.mMin = config.value( QStringLiteral( "Min" ) );
  if ( config.contains( QStringLiteral( "Max" ) ) )
    r.mMax = config.value( QStringLiteral( "Max" ) );
  if ( config.contains( QStringLiteral( "Step" ) ) )
    r.mStep = config.value( QStringLiteral( "Step" ) );
  return r;
}

// Keys that are missing come out as empty strings and false.
OrvVectorLayer::ValueRelationData OrvVectorLayer::valueRelation( int idx )
{
  const QVariantMap config = editorWidgetV2Config( idx );
  return ValueRelationData( config.value( QStringLiteral( "Layer" ) ).toString(), config.value( QStringLiteral( "Key" ) ).toString(),
                            config.value( QStringLiteral( "Value" ) ).toString(), config.value( QStringLiteral( "AllowNull" ) ).toBool(),
                            config.value( QStringLiteral( "OrderByValue" ) ).toBool(), config.value( QStringLiteral( "AllowMulti" ) ).toBool(),
                            config.value( QStringLiteral( "FilterExpression" ) ).toString() );
}

// Style and XML.

void OrvVectorLayer::setFeatureBlendMode( QPainter::CompositionMode blendMode )
{
  mFeatureBlendMode = blendMode;
  emit featureBlendModeChanged( blendMode );
}

void OrvVectorLayer::setLayerTransparency( int layerTransparency )
{
  mLayerTransparency = layerTransparency;
  emit layerTransparencyChanged( layerTransparency );
}

// The order matters: provider, CRS, filter, joins and expression fields, and only then the style,
// which refers to fields by name. The result is the validity of the source; joins or a filter that
// fail are recorded as errors of the layer.
bool OrvVectorLayer::readXml( const QDomNode &layer_node )
{
  const QDomElement providerElem = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  // A node without a provider element keeps the provider key the layer has.
  const QString provider = providerElem.isNull() ? mProviderKey : providerElem.text();
  // The CRS read from the layer's XML may be one the user chose over the provider's.
  const OrvCoordinateReferenceSystem savedCrs = crs();
  // Noted before the provider is loaded, since setDataProvider() puts the provider's own CRS in
  // its place. It is set again below.
  const bool hasSavedCrs = !layer_node.firstChildElement( QStringLiteral( "srs" ) ).isNull() && savedCrs.isValid();
  if ( !provider.isEmpty() && !mDataSource.isEmpty() )
    setValid( setDataProvider( provider ) );
  if ( hasSavedCrs )
    setCrs( savedCrs, false );
  const QDomElement subsetElem = layer_node.firstChildElement( QStringLiteral( "subset" ) );
  // A source that could not be read has no filter to apply: its error says why.
  if ( mDataProvider && isValid() && !subsetElem.isNull() && subsetElem.text() != subsetString() )
  {
    if ( !setSubsetString( subsetElem.text() ) )
      appendError( OrvErrorMessage( tr( "The layer's filter %1 could not be applied" ).arg( subsetElem.text() ), QStringLiteral( "vector layer" ) ) );
  }
  QStringList joinErrors;
  mJoinBuffer->readXml( layer_node, &joinErrors );
  for ( const QString &message : qAsConst( joinErrors ) )
    appendError( OrvErrorMessage( message, QStringLiteral( "Joins" ) ) );
  mExpressionFieldBuffer->readXml( layer_node );
  // The joins and expressions just read reach the field list here, so the style finds their
  // fields.
  updateFields();
  QString error;
  readSymbology( layer_node, error );
  return isValid();
}

// Writes the source side itself and leaves the rest to writeSymbology(). The node has to be an
// element, as attributes are set on it.
bool OrvVectorLayer::writeXml( QDomNode &layer_node, QDomDocument &document )
{
  QDomElement mapLayerNode = layer_node.toElement();
  if ( mapLayerNode.isNull() )
    return false;
  mapLayerNode.setAttribute( QStringLiteral( "type" ), QStringLiteral( "vector" ) );
  mapLayerNode.setAttribute( QStringLiteral( "geometry" ), QString::fromLatin1( Orvo::vectorGeometryType( geometryType() ) ) );
  // Without a provider neither its key nor the filter is written, and readXml() then falls back to
  // the key the layer has.
  if ( mDataProvider )
  {
    QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
    provider.setAttribute( QStringLiteral( "encoding" ), mDataProvider->encoding() );
    provider.appendChild( document.createTextNode( mProviderKey ) );
    layer_node.appendChild( provider );
    QDomElement subset = document.createElement( QStringLiteral( "subset" ) );
    subset.appendChild( document.createTextNode( mDataProvider->subsetString() ) );
    layer_node.appendChild( subset );
  }
  mJoinBuffer->writeXml( layer_node, document );
  mExpressionFieldBuffer->writeXml( layer_node, document );
  QString error;
  return writeSymbology( layer_node, document, error );
}

// Reads a style into the layer. For the simple settings a missing element means "leave as it is",
// so a style that holds only some of them changes only those.
bool OrvVectorLayer::readSymbology( const QDomNode &node, QString &errorMessage )
{
  if ( node.isNull() )
  {
    errorMessage = tr( "No symbology element" );
    return false;
  }
  const QDomElement displayElem = node.firstChildElement( QStringLiteral( "previewExpression" ) );
  if ( !displayElem.isNull() )
    mDisplayExpression = displayElem.text();
  const QDomElement displayFieldElem = node.firstChildElement( QStringLiteral( "displayfield" ) );
  if ( !displayFieldElem.isNull() )
    mDisplayField = displayFieldElem.text();
  const QDomElement aliases = node.firstChildElement( QStringLiteral( "aliases" ) );
  if ( !aliases.isNull() )
  {
    // The element stands for the full set of aliases, so those of the layer are dropped first. An
    // empty element therefore clears them all.
    mAttributeAliasMap.clear();
    for ( QDomElement a = aliases.firstChildElement( QStringLiteral( "alias" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "alias" ) ) )
    {
      const QString field = a.attribute( QStringLiteral( "field" ) );
      if ( !field.isEmpty() )
        mAttributeAliasMap.insert( field, a.attribute( QStringLiteral( "name" ) ) );
    }
  }
  const QDomElement defaults = node.firstChildElement( QStringLiteral( "defaults" ) );
  if ( !defaults.isNull() )
  {
    mDefaultExpressionMap.clear();
    for ( QDomElement d = defaults.firstChildElement( QStringLiteral( "default" ) ); !d.isNull(); d = d.nextSiblingElement( QStringLiteral( "default" ) ) )
    {
      const QString field = d.attribute( QStringLiteral( "field" ) );
      // An entry with no expression is not stored, which matches setDefaultValueExpression(),
      // where empty means none.
      if ( !field.isEmpty() && !d.attribute( QStringLiteral( "expression" ) ).isEmpty() )
        mDefaultExpressionMap.insert( field, d.attribute( QStringLiteral( "expression" ) ) );
    }
  }
  const QDomElement excludeWMS = node.firstChildElement( QStringLiteral( "excludeAttributesWMS" ) );
  if ( !excludeWMS.isNull() )
  {
    mExcludeAttributesWMS.clear();
    for ( QDomElement a = excludeWMS.firstChildElement( QStringLiteral( "attribute" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "attribute" ) ) )
      mExcludeAttributesWMS.insert( a.text() );
  }
  const QDomElement excludeWFS = node.firstChildElement( QStringLiteral( "excludeAttributesWFS" ) );
  if ( !excludeWFS.isNull() )
  {
    mExcludeAttributesWFS.clear();
    for ( QDomElement a = excludeWFS.firstChildElement( QStringLiteral( "attribute" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "attribute" ) ) )
      mExcludeAttributesWFS.insert( a.text() );
  }
  const QDomElement blend = node.firstChildElement( QStringLiteral( "featureBlendMode" ) );
  if ( !blend.isNull() )
    mFeatureBlendMode = static_cast<QPainter::CompositionMode>( blend.text().toInt() );
  const QDomElement transparency = node.firstChildElement( QStringLiteral( "layerTransparency" ) );
  // Held between 0 and 100: 150 becomes 100 and -5 becomes 0. Text that is not a number gives 0.
  if ( !transparency.isNull() )
    mLayerTransparency = qBound( 0, transparency.text().toInt(), 100 );
  readEditingAndSimplification( node.toElement() );
  // Runs after the aliases and default expressions are in their maps, as it copies them into the
  // fields and passes the fields on to labels and form settings.
  updateFields();
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  if ( rf && !node.firstChildElement( QStringLiteral( "renderer-v2" ) ).isNull() )
  {
    // A renderer that cannot be read leaves the layer with the one it has.
    QString rendererError;
    // Ownership of a loaded renderer goes to the layer with setRendererV2(). On failure the
    // factory's message is handed to the caller.
    if ( OrvFeatureRendererV2 *renderer = rf->loadRenderer( node.toElement(), rendererError ) )
      setRendererV2( renderer );
    else
    {
      errorMessage = rendererError;
      return false;
    }
  }
  const QDomElement labelOn = node.firstChildElement( QStringLiteral( "label" ) );
  if ( !labelOn.isNull() )
    mLabelOn = labelOn.text().trimmed() == QLatin1String( "1" );
  OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance();
  if ( mLabel && lf )
    lf->readXml( mLabel, node );
  // The label settings of a style replace the layer's own.
  if ( !node.firstChildElement( QStringLiteral( "customproperties" ) ).isNull() )
    readCustomProperties( node, QStringLiteral( "labeling" ) );
  // The diagram factory gets the layer itself, so that it can set both the renderer and the
  // settings on it.
  if ( OrvVectorLayerDiagramFactory *f = OrvVectorLayerDiagramFactory::instance() )
    f->readXml( this, node );
  mEditFormConfig->readXml( node );
  mActions->readXML( node );
  mConditionalStyles->readXml( node );
  mAttributeTableConfig.readXml( node );
  const QDomElement annotationForm = node.firstChildElement( QStringLiteral( "annotationform" ) );
  // The path is resolved through the file path context, the counterpart of writePath() in
  // writeSymbology().
  if ( !annotationForm.isNull() )
    mAnnotationForm = OrvFilePathContext::readPath( annotationForm.text() );
  QDomElement element = node.toElement();
  // Comes last, so that listeners adding their own settings see the layer with the style already
  // read.
  emit readCustomSymbology( element, errorMessage );
  return true;
}

// Writes the names sorted. A QSet has no fixed order, and the same names would otherwise give a
// different document from one run to the next.
static void writeNameList( QDomNode &node, QDomDocument &doc, const QString &tag, const QSet<QString> &names )
{
  QDomElement list = doc.createElement( tag );
  QStringList sorted = names.values();
  sorted.sort();
  for ( const QString &name : sorted )
  {
    QDomElement a = doc.createElement( QStringLiteral( "attribute" ) );
    a.appendChild( doc.createTextNode( name ) );
    list.appendChild( a );
  }
  node.appendChild( list );
}

// Writes what readSymbology() reads, under the same element names; a setting added to one needs
// its partner in the other. The layer is not changed.
bool OrvVectorLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const
{
  if ( node.isNull() )
  {
    errorMessage = tr( "No node to write the symbology to" );
    return false;
  }
  QDomElement preview = doc.createElement( QStringLiteral( "previewExpression" ) );
  preview.appendChild( doc.createTextNode( mDisplayExpression ) );
  node.appendChild( preview );
  QDomElement displayField = doc.createElement( QStringLiteral( "displayfield" ) );
  displayField.appendChild( doc.createTextNode( mDisplayField ) );
  node.appendChild( displayField );
  QDomElement aliases = doc.createElement( QStringLiteral( "aliases" ) );
  // QMap runs in key order, so the same aliases give the same XML each time.
  for ( QMap<QString, QString>::const_iterator it = mAttributeAliasMap.constBegin(); it != mAttributeAliasMap.constEnd(); ++it )
  {
    QDomElement a = doc.createElement( QStringLiteral( "alias" ) );
    a.setAttribute( QStringLiteral( "field" ), it.key() );
    a.setAttribute( QStringLiteral( "name" ), it.value() );
    aliases.appendChild( a );
  }
  node.appendChild( aliases );
  QDomElement defaults = doc.createElement( QStringLiteral( "defaults" ) );
  for ( QMap<QString, QString>::const_iterator it = mDefaultExpressionMap.constBegin(); it != mDefaultExpressionMap.constEnd(); ++it )
  {
    QDomElement d = doc.createElement( QStringLiteral( "default" ) );
    d.setAttribute( QStringLiteral( "field" ), it.key() );
    d.setAttribute( QStringLiteral( "expression" ), it.value() );
    defaults.appendChild( d );
  }
  node.appendChild( defaults );
  writeNameList( node, doc, QStringLiteral( "excludeAttributesWMS" ), mExcludeAttributesWMS );
  writeNameList( node, doc, QStringLiteral( "excludeAttributesWFS" ), mExcludeAttributesWFS );
  QDomElement blend = doc.createElement( QStringLiteral( "featureBlendMode" ) );
  blend.appendChild( doc.createTextNode( QString::number( mFeatureBlendMode ) ) );
  node.appendChild( blend );
  QDomElement transparency = doc.createElement( QStringLiteral( "layerTransparency" ) );
  transparency.appendChild( doc.createTextNode( QString::number( mLayerTransparency ) ) );
  node.appendChild( transparency );
  writeEditingAndSimplification( node, doc );
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  if ( mRenderer && rf )
  {
    const QDomElement rendererElement = rf->saveRenderer( mRenderer, doc );
    // A factory that cannot save the renderer gives a null element, and no renderer is written.
    if ( !rendererElement.isNull() )
      node.appendChild( rendererElement );
  }
  QDomElement labelOn = doc.createElement( QStringLiteral( "label" ) );
  // Written as "1" or "0"; the reader takes only "1" as on.
  labelOn.appendChild( doc.createTextNode( mLabelOn ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) );
  node.appendChild( labelOn );
  OrvVectorLayerLabelFactory *lf = OrvVectorLayerLabelFactory::instance();
  if ( mLabel && lf )
    lf->writeXml( mLabel, node, doc );
  // The label settings (custom properties under "labeling") travel with the
  // style. A layer's project node already holds every custom property.
  if ( node.firstChildElement( QStringLiteral( "customproperties" ) ).isNull() )
  {
    // Only the label settings are copied into a set of their own, so unrelated custom properties
    // of the layer do not get into a style file.
    OrvObjectCustomProperties labeling;
    for ( const QString &key : customPropertyKeys() )
      if ( key == QLatin1String( "labeling" ) || key.startsWith( QLatin1String( "labeling/" ) ) )
        labeling.setValue( key, customProperty( key ) );
    labeling.writeXml( node, doc );
  }
  if ( OrvVectorLayerDiagramFactory *f = OrvVectorLayerDiagramFactory::instance() )
    f->writeXml( this, node, doc );
  mEditFormConfig->writeXml( node );
  mActions->writeXML( node, doc );
  mConditionalStyles->writeXml( node, doc );
  mAttributeTableConfig.writeXml( node );
  // The form file goes relative to the document being written, as symbol files do.
  QDomElement annotationForm = doc.createElement( QStringLiteral( "annotationform" ) );
  annotationForm.appendChild( doc.createTextNode( OrvFilePathContext::writePath( mAnnotationForm ) ) );
  node.appendChild( annotationForm );
  QDomElement element = node.toElement();
  // The signal carries the node, so listeners can append elements of their own, which
  // readCustomSymbology() later offers for reading.
  emit writeCustomSymbology( element, doc, errorMessage );
  return true;
}

// Reads the read-only flag and the simplification settings. Each is left as it is when its element
// is missing.
void OrvVectorLayer::readEditingAndSimplification( const QDomElement &node )
{
  const QDomElement readOnly = node.firstChildElement( QStringLiteral( "readOnly" ) );
  // A layer in edit mode is not turned read-only by a style, the same rule as in setReadOnly().
  // Clearing the flag is allowed.
  if ( !readOnly.isNull() && ( !mEditBuffer || readOnly.text() != QLatin1String( "1" ) ) )
    mReadOnly = readOnly.text() == QLatin1String( "1" );
  const QDomElement simplify = node.firstChildElement( QStringLiteral( "simplify" ) );
  if ( simplify.isNull() )
    return;
  // Gives the fallback for an attribute that is missing, not a number, or infinite or NaN, so one
  // bad value does not spoil the others.
  const auto number = [&simplify]( const char *name, double fallback )
  {
    bool ok = false;
    const double v = simplify.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  };
  // Starts from a default method, not from the layer's current one. An attribute that is missing
  // therefore goes back to its default.
  OrvVectorSimplifyMethod method;
  // The mask removes bits that are not simplification hints.
  method.setSimplifyHints( OrvVectorSimplifyMethod::SimplifyHints( static_cast<int>( number( "hints", method.simplifyHints() ) ) & OrvVectorSimplifyMethod::FullSimplification ) );
  const int algorithm = static_cast<int>( number( "algorithm", method.simplifyAlgorithm() ) );
  // A number outside the known algorithms must not be cast to the enum, so the default stays.
  if ( algorithm >= OrvVectorSimplifyMethod::Distance && algorithm <= OrvVectorSimplifyMethod::Visvalingam )
    method.setSimplifyAlgorithm( static_cast<OrvVectorSimplifyMethod::SimplifyAlgorithm>( algorithm ) );
  method.setTolerance( number( "tolerance", method.tolerance() ) );
  method.setThreshold( static_cast<float>( number( "threshold", method.threshold() ) ) );
  method.setForceLocalOptimization( number( "localOptimization", method.forceLocalOptimization() ) != 0 );
  method.setMaximumScale( static_cast<float>( number( "maximumScale", method.maximumScale() ) ) );
  mSimplifyMethod = method;
}

void OrvVectorLayer::writeEditingAndSimplification( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement readOnly = doc.createElement( QStringLiteral( "readOnly" ) );
  readOnly.appendChild( doc.createTextNode( mReadOnly ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) );
  node.appendChild( readOnly );
  QDomElement simplify = doc.createElement( QStringLiteral( "simplify" ) );
  simplify.setAttribute( QStringLiteral( "hints" ), static_cast<int>( mSimplifyMethod.simplifyHints() ) );
  simplify.setAttribute( QStringLiteral( "algorithm" ), static_cast<int>( mSimplifyMethod.simplifyAlgorithm() ) );
  // 17 significant digits bring a double back unchanged and 9 do so for a float, so saving and
  // loading again does not make the values drift.
  simplify.setAttribute( QStringLiteral( "tolerance" ), QString::number( mSimplifyMethod.tolerance(), 'g', 17 ) );
  simplify.setAttribute( QStringLiteral( "threshold" ), QString::number( mSimplifyMethod.threshold(), 'g', 9 ) );
  simplify.setAttribute( QStringLiteral( "localOptimization" ), mSimplifyMethod.forceLocalOptimization() ? 1 : 0 );
  simplify.setAttribute( QStringLiteral( "maximumScale" ), QString::number( mSimplifyMethod.maximumScale(), 'g', 9 ) );
  node.appendChild( simplify );
}

// A style and the symbology part of a project share one format, so both directions just pass on.
bool OrvVectorLayer::readStyle( const QDomNode &node, QString &errorMessage )
{
  return readSymbology( node, errorMessage );
}

bool OrvVectorLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const
{
  return writeSymbology( node, doc, errorMessage );
}

namespace
{
  // Searches the whole tree below the element, but not the element itself. The namespace prefix is
  // cut off first, so "se:Rule" and "Rule" both count.
  bool hasSldRule( const QDomElement &element )
  {
    for ( QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    {
      if ( e.tagName().section( ':', -1 ) == QLatin1String( "Rule" ) || hasSldRule( e ) )
        return true;
    }
    return false;
  }
}

// Builds a complete SLD document around the layer's renderer. The work is done in a local
// document, so on failure doc keeps what it had and errorMsg says why.
void OrvVectorLayer::exportSldStyle( QDomDocument &doc, QString &errorMsg )
{
  QDomDocument sldDoc;
  sldDoc.appendChild( sldDoc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = sldDoc.createElement( QStringLiteral( "StyledLayerDescriptor" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.1.0" ) );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/sld" ) );
  root.setAttribute( QStringLiteral( "xmlns:se" ), QStringLiteral( "http://www.opengis.net/se" ) );
  root.setAttribute( QStringLiteral( "xmlns:ogc" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  root.setAttribute( QStringLiteral( "xmlns:xsi" ), QStringLiteral( "http://www.w3.org/2001/XMLSchema-instance" ) );
  root.setAttribute( QStringLiteral( "xsi:schemaLocation" ),
                     QStringLiteral( "http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd" ) );
  sldDoc.appendChild( root );
  QDomElement namedLayer = sldDoc.createElement( QStringLiteral( "NamedLayer" ) );
  // The rules go straight into the NamedLayer element, which is attached to the root only once
  // they are written.
  if ( !writeSld( namedLayer, sldDoc, errorMsg ) )
    return;
  root.appendChild( namedLayer );
  doc = sldDoc;
}

// Appends the renderer's SLD to the node. What is copied is the content of the NamedLayer the
// factory builds, not that element, so the caller supplies the outer one, as exportSldStyle()
// does.
bool OrvVectorLayer::writeSld( QDomNode &node, QDomDocument &doc, QString &errorMessage, const OrvStringMap &props ) const
{
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  if ( !mRenderer || !rf )
  {
    errorMessage = tr( "The layer has no renderer to write as SLD" );
    return false;
  }
  const QDomElement namedLayer = rf->writeSld( mRenderer, doc, *this, props );
  // A renderer without an SLD form writes no rule, and readers could draw nothing with it.
  if ( !hasSldRule( namedLayer ) )
  {
    errorMessage = tr( "The layer's renderer has no SLD form" );
    return false;
  }
  if ( node.isNull() )
  {
    errorMessage = tr( "There is no node to write the SLD into" );
    return false;
  }
  const QDomNodeList children = namedLayer.childNodes();
  // Collected before anything is appended. The child list is live, and appending a part elsewhere
  // takes it out of this list, so an index loop over it would skip every second part.
  QList<QDomNode> parts;
  for ( int i = 0; i < children.size(); ++i )
    parts << children.at( i );
  for ( const QDomNode &part : qAsConst( parts ) )
  {
    // appendChild() gives a null node when the target cannot take the part, for instance when the
    // node is of a kind without children.
    if ( node.appendChild( part ).isNull() )
    {
      errorMessage = tr( "The SLD cannot be written into the node given" );
      return false;
    }
  }
  return true;
}

// Replaces the renderer with one read from SLD. The geometry type is passed on so that the factory
// can build one that suits the layer. When nothing can be read, the present renderer stays.
bool OrvVectorLayer::readSld( const QDomNode &node, QString &errorMessage )
{
  OrvVectorLayerRendererFactory *rf = OrvVectorLayerRendererFactory::instance();
  if ( !rf )
  {
    errorMessage = tr( "No renderer can read SLD" );
    return false;
  }
  QString error;
  OrvFeatureRendererV2 *renderer = rf->loadSld( node, geometryType(), error );
  if ( !renderer )
  {
    errorMessage = error;
    return false;
  }
  setRendererV2( renderer );
  return true;
}
