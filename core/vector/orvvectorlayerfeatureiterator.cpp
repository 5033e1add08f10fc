/*
 * Reads a layer's features with its unsaved edits, joined fields and expression fields applied.
 * The source copies the edit buffer, joins and expressions when it is made, and iterators work
 * from those copies. An iterator goes through provider features, then changed geometries (for a
 * rectangle only), then added features. Provider features are put into the layer's field order and
 * overlaid with changed values; joined values and then expression values follow. With no edits,
 * joins or expressions, the provider's iterator answers the request alone.
 */
#include "vector/orvvectorlayerfeatureiterator.h"

#include "app/orvmessagelog.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "geometry/orvgeometryengine.h"
#include "layers/orvmaplayerregistry.h"
#include "providers/orvfilterrect.h"
#include "providers/orvjoinedrows.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvjoinkey.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerjoinbuffer.h"
#include "vector/orvvectorlayerjoinlookup.h"

#include <algorithm>
#include <memory>

OrvVectorLayerFeatureSource::OrvVectorLayerFeatureSource( OrvVectorLayer *layer )
{
  OrvVectorDataProvider *provider = layer->dataProvider();
  if ( provider )
  {
    mProviderSource = provider->featureSource();
    mProviderFields = provider->fields();
    // A valid layer whose provider could not open its source again (at a
    // reload, the file now damaged) has no features to give: that is a
    // failed read, not an empty layer.
    if ( !mProviderSource && layer->isValid() && !provider->isValid() )
      mProviderError = QStringLiteral( "the data source of layer %1 cannot be read: %2" ).arg( layer->name(), provider->error().summary() );
  }
  mFields = layer->fields();
  if ( OrvVectorLayerEditBuffer *buffer = layer->editBuffer() )
  {
    mAddedFeatures = buffer->mAddedFeatures;
    mDeletedFeatureIds = buffer->mDeletedFeatureIds;
    mChangedAttributeValues = buffer->mChangedAttributeValues;
    mChangedGeometries = buffer->mChangedGeometries;
    // Attribute changes alone change the field layout, which the
    // provider's own filter would not know.
    mHasEdits = buffer->isModified();
  }
  if ( OrvVectorLayerJoinBuffer *joins = layer->joinBuffer() )
  {
    // Must come before the loop: each Join takes a copy of its info, and the iterator later reads
    // the cached rows and the cache's read error from that copy.
    joins->createJoinCaches();
    for ( const OrvVectorJoinInfo &info : joins->vectorJoins() )
    {
      Join j;
      j.info = info;
      j.joinLayer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( info.joinLayerId ) );
      j.targetField = mFields.fieldNameIndex( info.targetFieldName );
      j.offset = joins->joinedFieldsOffset( &info, mFields );
      if ( j.joinLayer )
      {
        j.joinField = j.joinLayer->fields().fieldNameIndex( info.joinFieldName );
        if ( j.joinField >= 0 )
          j.joinFieldType = j.joinLayer->fields().at( j.joinField ).type();
        j.joinedIndices = OrvVectorLayerJoinBuffer::joinedFieldIndices( info, j.joinLayer );
      }
      // A join lacking its layer, either key field or its place among the fields is left out, so
      // the iterator can use these indexes unchecked.
      if ( j.joinLayer && j.targetField >= 0 && j.joinField >= 0 && j.offset >= 0 )
        mJoins << j;
    }
  }
  if ( OrvExpressionFieldBuffer *expressions = layer->expressionFieldBuffer() )
  {
    mExpressions = expressions->expressions();
    // Collected in field order and matched to mExpressions by position: the second expression
    // field gets the value of the second expression.
    for ( int i = 0; i < mFields.count(); ++i )
    {
      if ( mFields.fieldOrigin( i ) == OrvFields::OriginExpression )
        mExpressionIndexes << i;
    }
  }
}

OrvVectorLayerFeatureSource::~OrvVectorLayerFeatureSource()
{
  delete mProviderSource;
}

// The iterator borrows this source (false), so the source must outlive it.
OrvFeatureIterator OrvVectorLayerFeatureSource::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvVectorLayerFeatureIterator( this, false, request ) );
}

// Runs before the iterator's own members are set, so it works from the source alone and repeats
// the test that mPassThrough stores later.
OrvFeatureRequest OrvVectorLayerFeatureIterator::baseRequest( const OrvVectorLayerFeatureSource *source, const OrvFeatureRequest &request )
{
  const bool passThrough = !source->mHasEdits && source->mJoins.isEmpty() && source->mExpressions.isEmpty();
  if ( !passThrough )
    return request;
  // The provider's iterator filters; a rectangle left here would be
  // taken for a filter of this iterator's own.
  OrvFeatureRequest r( request );
  // Limit and order go as well; the provider's iterator gets them in mUserRequest, which stays
  // whole.
  r.setFilterRect( OrvRectangle() ).disableFilter();
  r.setLimit( -1 );
  r.setOrderBy( OrvFeatureRequest::OrderBy() );
  return r;
}

OrvVectorLayerFeatureIterator::OrvVectorLayerFeatureIterator( OrvVectorLayerFeatureSource *source, bool ownSource, const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( baseRequest( source, request ) )
  , mSource( source )
  , mOwnSource( ownSource )
  , mUserRequest( request )
{
  // Must be set before startProviderIteration(), which chooses the provider's request by it.
  mPassThrough = !source->mHasEdits && source->mJoins.isEmpty() && source->mExpressions.isEmpty();
  if ( !mSource->mExpressions.isEmpty() )
  {
    // The fields go into the context before prepare(), so that column names are resolved against
    // the layer's fields. Each expression is parsed once here, not once for each feature.
    mExpressionContext.setFields( mSource->mFields );
    for ( const OrvExpressionFieldBuffer::ExpressionField &e : qAsConst( mSource->mExpressions ) )
    {
      OrvExpression exp( e.expression );
      exp.prepare( &mExpressionContext );
      mPreparedExpressions << exp;
    }
  }
  startProviderIteration();
}

OrvVectorLayerFeatureIterator::~OrvVectorLayerFeatureIterator()
{
  // Closed before the source goes, because the provider's iterator was opened on the provider
  // source that mSource deletes.
  close();
  if ( mOwnSource )
    delete mSource;
}

// Serves the constructor and rewind(), so each position of each pass is reset here.
void OrvVectorLayerFeatureIterator::startProviderIteration()
{
  mPhase = ProviderFeatures;
  mChangedGeometryIt = mSource->mChangedGeometries.constBegin();
  mAddedIt = mSource->mAddedFeatures.constBegin();
  mAddedIdPos = 0;
  mAddedIds.reset();
  // Stays null unless the request names ids; null makes the last pass walk all added features,
  // otherwise it looks up just these ids.
  if ( mUserRequest.filterType() == OrvFeatureRequest::FilterFid )
  {
    mAddedIds.reset( new QVector<OrvFeatureId>( 1, mUserRequest.filterFid() ) );
  }
  else if ( mUserRequest.filterType() == OrvFeatureRequest::FilterFids )
  {
    // In the order of the map, as the whole map is read.
    const OrvFeatureIds fids = mUserRequest.filterFids();
    mAddedIds.reset( new QVector<OrvFeatureId>( fids.constBegin(), fids.constEnd() ) );
    std::sort( mAddedIds->begin(), mAddedIds->end() );
  }
  if ( !mSource->mProviderSource )
  {
    // Going to Done skips the added features too, so none are handed out beside the error.
    if ( !mSource->mProviderError.isEmpty() )
    {
      setReadError( mSource->mProviderError );
      mPhase = Done;
      return;
    }
    // Without a provider source the added features can still be read.
    mPhase = ChangedGeometries;
    return;
  }
  if ( mPassThrough )
  {
    // The provider gets the request as it is: whether it compiled the filter is the layer's answer too.
    mProviderIterator = mSource->mProviderSource->getFeatures( mUserRequest );
    mCompileStatus = mProviderIterator.compileStatus();
    return;
  }

  // A fresh request, without the user's expression, limit, order or attribute subset. The provider
  // knows only stored values: where an edit changed 3 to 7, a filter for 7 would drop the feature
  // there. Join keys and expression fields may also need attributes the user did not ask for.
  OrvFeatureRequest r;
  const OrvFeatureRequest::FilterType filter = mUserRequest.filterType();
  OrvFeatureRequest::Flags flags = mUserRequest.flags() & OrvFeatureRequest::ExactIntersect;
  // NoGeometry is passed on only if nothing here may need the geometry: the caller, a rectangle,
  // the filter expression, an expression field or an order. The order clauses are not looked into,
  // so any order asks for it.
  bool needGeometry = !( mUserRequest.flags() & OrvFeatureRequest::NoGeometry ) || filter == OrvFeatureRequest::FilterRect;
  if ( filter == OrvFeatureRequest::FilterExpression && mUserRequest.filterExpression() && mUserRequest.filterExpression()->needsGeometry() )
    needGeometry = true;
  for ( const OrvExpressionFieldBuffer::ExpressionField &e : qAsConst( mSource->mExpressions ) )
    needGeometry = needGeometry || OrvExpression( e.expression ).needsGeometry();
  if ( !mUserRequest.orderBy().isEmpty() )
    needGeometry = true;
  if ( !needGeometry )
    flags |= OrvFeatureRequest::NoGeometry;
  switch ( filter )
  {
    case OrvFeatureRequest::FilterFid:
      // Ids below zero and deleted ones are not asked of the provider. An added feature is still
      // found, as the last pass looks its id up.
      if ( mUserRequest.filterFid() < 0 || mSource->mDeletedFeatureIds.contains( mUserRequest.filterFid() ) )
      {
        mPhase = ChangedGeometries;
        return;
      }
      r.setFilterFid( mUserRequest.filterFid() );
      break;
    case OrvFeatureRequest::FilterFids:
    {
      // From {-2, 4, 9} with 9 deleted the provider is asked for 4 only; -2 is left to the added
      // features.
      OrvFeatureIds fids;
      for ( OrvFeatureId fid : mUserRequest.filterFids() )
      {
        if ( fid >= 0 && !mSource->mDeletedFeatureIds.contains( fid ) )
          fids.insert( fid );
      }
      r.setFilterFids( fids );
      break;
    }
    case OrvFeatureRequest::FilterRect:
      r.setFilterRect( mUserRequest.filterRect() );
      break;
    default:
      break;
  }
  r.setFlags( flags );
  mProviderIterator = mSource->mProviderSource->getFeatures( r );
}

// Tests geometries held in the edit buffer, which the provider cannot filter; its own features
// arrive already filtered.
bool OrvVectorLayerFeatureIterator::passesRect( const OrvGeometry *geometry ) const
{
  if ( mUserRequest.filterType() != OrvFeatureRequest::FilterRect )
    return true;
  return orvMeetsFilterRect( mUserRequest, geometry );
}

bool OrvVectorLayerFeatureIterator::fromProviderFeature( const OrvFeature &in, OrvFeature &out, bool changedGeometry )
{
  const OrvFields &fields = mSource->mFields;
  OrvAttributes attrs( fields.count() );
  const OrvAttributes pattrs = in.attributes();
  // Layer and provider indexes can differ: a layer field 2 with origin index 4 takes the
  // provider's value 4. Fields from elsewhere, or with an index out of range, start as a null of
  // their type.
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( fields.fieldOrigin( i ) == OrvFields::OriginProvider )
    {
      const int p = fields.fieldOriginIndex( i );
      attrs[i] = p >= 0 && p < pattrs.size() ? pattrs.at( p ) : QVariant( fields.at( i ).type() );
    }
    else
      attrs[i] = QVariant( fields.at( i ).type() );
  }
  // Changed values are keyed by layer field index, so they go in after the reordering. They must
  // precede addComputedValues(), so that an edited key finds its new joined row.
  OrvChangedAttributesMap::const_iterator changes = mSource->mChangedAttributeValues.constFind( in.id() );
  if ( changes != mSource->mChangedAttributeValues.constEnd() )
  {
    for ( OrvAttributeMap::const_iterator v = changes->constBegin(); v != changes->constEnd(); ++v )
    {
      if ( v.key() >= 0 && v.key() < attrs.size() )
        attrs[v.key()] = v.value();
    }
  }
  out.setFeatureId( in.id() );
  out.setFields( fields, false );
  out.setAttributes( attrs );
  // The caller may pass in a feature used before, so a missing geometry is written as an empty
  // one.
  if ( changedGeometry )
    out.setGeometry( mSource->mChangedGeometries.value( in.id() ) );
  else if ( in.constGeometry() )
    out.setGeometry( *in.constGeometry() );
  else
    out.setGeometry( OrvGeometry() );
  out.setValid( true );
  return addComputedValues( out );
}

// Fills joined fields first and expression fields second, so expressions can use joined values.
// Returns false only when a join layer or its cache could not be read, with the read error set.
bool OrvVectorLayerFeatureIterator::addComputedValues( OrvFeature &f )
{
  if ( mSource->mJoins.isEmpty() && mPreparedExpressions.isEmpty() )
    return true;
  OrvAttributes attrs = f.attributes();
  // Makes room for the joined and expression fields, as an added feature may hold fewer values.
  attrs.resize( mSource->mFields.count() );
  if ( mJoinLookups.size() != static_cast<size_t>( mSource->mJoins.size() ) )
    mJoinLookups.resize( static_cast<size_t>( mSource->mJoins.size() ) );
  // The joins share attrs in turn, so a later join can take its key from a field that an earlier
  // one filled.
  for ( int n = 0; n < mSource->mJoins.size(); ++n )
  {
    const OrvVectorLayerFeatureSource::Join &j = mSource->mJoins.at( n );
    const QVariant key = attrs.value( j.targetField );
    OrvAttributes joined;
    // A null key is not looked up, so it never matches null keys in the join layer; its joined
    // fields become null below.
    if ( key.isNull() || !key.isValid() )
      ;
    else if ( const std::shared_ptr<const OrvJoinedRows> &rows = mUserRequest.joinedRows() )
    {
      // The request's own rows stand for the layer's lookup and cache.
      const OrvAttributes row = rows->row( j.info.joinLayerId, j.info.joinFieldName, key, j.info.memoryCache );
      // This row holds the join layer's full attributes, so the wanted ones are picked here; the
      // cache and the lookup give them already picked.
      if ( !row.isEmpty() )
      {
        for ( int idx : j.joinedIndices )
          joined << row.value( idx );
      }
    }
    else if ( j.info.memoryCache )
    {
      // A cache the join layer could not fill answers no row.
      if ( !j.info.cacheReadError.isEmpty() )
      {
        setReadError( j.info.cacheReadError );
        return false;
      }
      // The key is brought to the join field's type first, since the target field may have
      // another. An unknown key gives no values.
      joined = j.info.cachedAttributes.value( OrvJoinKey::of( key, j.joinFieldType ) );
    }
    else if ( j.joinLayer )
    {
      // The join layer is read once for this iterator, when a key is first
      // looked up; an iterator of a few features asks it for each key.
      std::unique_ptr<OrvVectorLayerJoinLookup> &lookup = mJoinLookups[static_cast<size_t>( n )];
      if ( !lookup )
        lookup.reset( new OrvVectorLayerJoinLookup( j.joinLayer, j.joinField, j.joinedIndices,
                                                    namesFewFeatures() ? OrvVectorLayerJoinLookup::ByKey : OrvVectorLayerJoinLookup::ReadWhole ) );
      joined = lookup->joined( key );
      // A join layer that cannot be read ends the iteration with its error.
      if ( !lookup->readError().isEmpty() )
      {
        setReadError( lookup->readError() );
        return false;
      }
    }
    // With offset 5 and joinedIndices {1, 3}, the join layer's fields 1 and 3 land in fields 5 and
    // 6. Without a row both become null, replacing whatever was there.
    for ( int k = 0; k < j.joinedIndices.size(); ++k )
    {
      const int idx = j.offset + k;
      if ( idx < attrs.size() )
        attrs[idx] = k < joined.size() ? joined.at( k ) : QVariant( mSource->mFields.at( idx ).type() );
    }
  }
  f.setAttributes( attrs );
  for ( int e = 0; e < mPreparedExpressions.size() && e < mSource->mExpressionIndexes.size(); ++e )
  {
    // Set again for each expression, because the one before has just stored its value in f: with a
    // = 5, a first field a * 2 gives 10, and a second that adds 1 to it gives 11.
    mExpressionContext.setFeature( f );
    OrvExpression &expression = mPreparedExpressions[e];
    const QVariant v = expression.evaluate( &mExpressionContext );
    const int idx = mSource->mExpressionIndexes.at( e );
    // The feature reads on, the field null, and the log says why.
    if ( expression.hasEvalError() && !mExpressionFailureLogged )
    {
      // One message for each iterator, even after a rewind, and not one for each feature.
      mExpressionFailureLogged = true;
      OrvMessageLog::logMessage( QStringLiteral( "The expression field %1 (%2) could not be evaluated: %3" )
                                 .arg( mSource->mFields.at( idx ).name(), expression.expression(), expression.evalErrorString() ),
                                 QStringLiteral( "Expressions" ) );
    }
    attrs[idx] = v;
    f.setAttributes( attrs );
  }
  return true;
}

bool OrvVectorLayerFeatureIterator::namesFewFeatures() const
{
  // Past this many, reading the join layer once costs less than asking it for each.
  const int few = 16;
  // 16 ids are still looked up key by key; 17 make the join layer be read whole, as does any other
  // filter, however few features it finds.
  return mUserRequest.filterType() == OrvFeatureRequest::FilterFid
         || ( mUserRequest.filterType() == OrvFeatureRequest::FilterFids && mUserRequest.filterFids().size() <= few );
}

// Gives one feature a call. A pass that runs out sets the next phase and falls through to its
// loop, so the caller sees no gap between passes.
bool OrvVectorLayerFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;

  if ( mPassThrough )
  {
    if ( !mProviderIterator.nextFeature( f ) )
    {
      // Failed, the iterator stays open: a rewind reads again.
      if ( !takeReadError( mProviderIterator.readError() ) )
        close();
      return false;
    }
    f.setFields( mSource->mFields, false );
    return true;
  }

  while ( mPhase == ProviderFeatures )
  {
    OrvFeature pf;
    if ( !mProviderIterator.isValid() || !mProviderIterator.nextFeature( pf ) )
    {
      if ( takeReadError( mProviderIterator.readError() ) )
        return false;
      // Without a rectangle the first pass has already given changed features their new geometry,
      // so the second is not needed.
      mPhase = mUserRequest.filterType() == OrvFeatureRequest::FilterRect ? ChangedGeometries : AddedFeatures;
      break;
    }
    if ( mSource->mDeletedFeatureIds.contains( pf.id() ) )
      continue;
    const bool changed = mSource->mChangedGeometries.contains( pf.id() );
    // With a rectangle, features whose geometry changed are read in the
    // next pass, against their new geometry.
    if ( changed && mUserRequest.filterType() == OrvFeatureRequest::FilterRect )
      continue;
    return fromProviderFeature( pf, f, changed );
  }

  // Finds features moved into the rectangle, which the provider would miss by their stored
  // geometry, and leaves out those moved away from it.
  while ( mPhase == ChangedGeometries )
  {
    if ( mUserRequest.filterType() != OrvFeatureRequest::FilterRect || mChangedGeometryIt == mSource->mChangedGeometries.constEnd() )
    {
      mPhase = AddedFeatures;
      break;
    }
    const OrvFeatureId fid = mChangedGeometryIt.key();
    const OrvGeometry geom = mChangedGeometryIt.value();
    // Advanced before the checks, so that each continue below goes on to the next entry.
    ++mChangedGeometryIt;
    if ( fid < 0 || mSource->mDeletedFeatureIds.contains( fid ) || !passesRect( &geom ) || !mSource->mProviderSource )
      continue;
    OrvFeatureRequest r( fid );
    // Only the attributes are needed, as the geometry comes from the edit buffer. No rectangle is
    // set, since the stored geometry may lie outside it.
    r.setFlags( OrvFeatureRequest::NoGeometry );
    OrvFeature pf;
    OrvFeatureIterator byId = mSource->mProviderSource->getFeatures( r );
    if ( !byId.nextFeature( pf ) )
    {
      if ( takeReadError( byId.readError() ) )
        return false;
      continue;
    }
    return fromProviderFeature( pf, f, true );
  }

  while ( mPhase == AddedFeatures )
  {
    const OrvFeatureMap &addedFeatures = mSource->mAddedFeatures;
    const OrvFeatureRequest::FilterType filter = mUserRequest.filterType();
    OrvFeatureMap::const_iterator added;
    if ( mAddedIds )
    {
      // A request by ids looks each one up.
      if ( mAddedIdPos >= mAddedIds->size() )
      {
        mPhase = Done;
        break;
      }
      // Ids of provider features are in the list too; they have no entry here and are passed over.
      added = addedFeatures.constFind( mAddedIds->at( mAddedIdPos++ ) );
      if ( added == addedFeatures.constEnd() )
        continue;
    }
    else
    {
      if ( mAddedIt == addedFeatures.constEnd() )
      {
        mPhase = Done;
        break;
      }
      added = mAddedIt++;
    }
    if ( !passesRect( added->constGeometry() ) )
      continue;
    f = *added;
    f.setFields( mSource->mFields, false );
    OrvAttributes attrs = f.attributes();
    attrs.resize( mSource->mFields.count() );
    f.setAttributes( attrs );
    f.setValid( true );
    // The & binds before the &&, so the geometry is dropped when NoGeometry is set and the filter
    // is not a rectangle.
    if ( mUserRequest.flags() & OrvFeatureRequest::NoGeometry && filter != OrvFeatureRequest::FilterRect )
      f.setGeometry( OrvGeometry() );
    return addComputedValues( f );
  }

  // Reached once all passes are done. Closing here makes later calls return false at once.
  close();
  return false;
}

// Works until the iterator is closed, so not after a read to the end, but still after a failed
// provider read.
bool OrvVectorLayerFeatureIterator::rewind()
{
  if ( mClosed )
    return false;
  startProviderIteration();
  return true;
}

// Only the first call closes and returns true. An owned source is kept until the destructor.
bool OrvVectorLayerFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mProviderIterator.close();
  mClosed = true;
  return true;
}
