/*
 * Holds a layer's features in a hash keyed by id, next to a list of the same ids that gives the
 * eviction order. getFeatures offers a request to the cache indices first, then either reads the
 * hash or returns an iterator that goes to the layer. cacheFeature stores a copy and trims the
 * hash to the size limit; evicted or removed ids are flushed from the indices too. Layer signals,
 * connected in the constructor, update single entries or empty the cache.
 */
#include "vector/orvvectorlayercache.h"

#include "vector/orvabstractcacheindex.h"
#include "vector/orvcachedfeatureiterator.h"
#include "vector/orvcacheindexfeatureid.h"
#include "vector/orvvectorlayer.h"

OrvVectorLayerCache::OrvVectorLayerCache( OrvVectorLayer *layer, int cacheSize, QObject *parent )
  : QObject( parent )
  , mLayer( layer )
  , mCacheSize( std::max( 0, cacheSize ) )
{
  if ( !layer )
    return;
  connect( layer, &OrvVectorLayer::featureAdded, this, &OrvVectorLayerCache::onFeatureAdded );
  connect( layer, &OrvVectorLayer::featureDeleted, this, &OrvVectorLayerCache::onFeatureDeleted );
  connect( layer, &OrvVectorLayer::attributeValueChanged, this, &OrvVectorLayerCache::onAttributeValueChanged );
  connect( layer, &OrvVectorLayer::geometryChanged, this, &OrvVectorLayerCache::onGeometryChanged );
  // Attributes are stored by position, so a change of fields can leave cached rows out of step;
  // the whole cache is dropped instead of patched.
  connect( layer, &OrvVectorLayer::updatedFields, this, &OrvVectorLayerCache::invalidate );
  connect( layer, &OrvVectorLayer::editingStopped, this, &OrvVectorLayerCache::invalidate );
  connect( layer, &OrvVectorLayer::layerDeleted, this, &OrvVectorLayerCache::onLayerDeleted );
  mCacheIndices << new OrvCacheIndexFeatureId( this );
}

OrvVectorLayerCache::~OrvVectorLayerCache()
{
  // The indices are owned here, including those handed to addCacheIndex, so callers must not
  // delete them.
  qDeleteAll( mCacheIndices );
}

void OrvVectorLayerCache::setCacheSize( int cacheSize )
{
  mCacheSize = std::max( 0, cacheSize );
  trim();
}

void OrvVectorLayerCache::setCacheGeometry( bool cacheGeometry )
{
  mCacheGeometry = cacheGeometry && mLayer && mLayer->isSpatial();
  if ( !mCacheGeometry )
  {
    for ( OrvFeature &f : mCache )
      f.setGeometry( OrvGeometry() );
  }
}

void OrvVectorLayerCache::setCacheSubsetOfAttributes( const OrvAttributeList &attributes )
{
  mCachedAttributes = attributes;
  mSubsetOfAttributes = true;
  invalidate();
}

void OrvVectorLayerCache::setCacheAddedAttributes( bool cacheAddedAttributes )
{
  // Added attributes are part of the layer's fields: with a subset, new ones join it.
  if ( cacheAddedAttributes && mLayer )
    connect( mLayer, &OrvVectorLayer::attributeAdded, this, [this]( int idx ) { if ( mSubsetOfAttributes ) mCachedAttributes << idx; }, Qt::UniqueConnection );
}

void OrvVectorLayerCache::setFullCache( bool fullCache )
{
  mFullCache = fullCache;
  if ( !mFullCache || !mLayer )
    return;
  // mFullCache is set before the read, so trim evicts nothing while the features come in. The size
  // can only grow here: 100 with a layer of 250 features becomes 250, and stays 250 when full
  // caching is later switched off.
  mCacheSize = std::max<long>( mCacheSize, mLayer->featureCount() );
  OrvFeatureRequest request;
  if ( !mCacheGeometry )
    request.setFlags( OrvFeatureRequest::NoGeometry );
  OrvFeatureIterator it( new OrvCachedFeatureWriterIterator( this, request ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
    ;
  emit finished();
}

void OrvVectorLayerCache::addCacheIndex( OrvAbstractCacheIndex *cacheIndex )
{
  // The destructor would delete a repeated pointer twice, so duplicates are dropped.
  if ( cacheIndex && !mCacheIndices.contains( cacheIndex ) )
    mCacheIndices << cacheIndex;
}

OrvFeatureIds OrvVectorLayerCache::cachedFeatureIds() const
{
  OrvFeatureIds ids;
  for ( QHash<OrvFeatureId, OrvFeature>::const_iterator it = mCache.constBegin(); it != mCache.constEnd(); ++it )
    ids.insert( it.key() );
  return ids;
}

bool OrvVectorLayerCache::cachedFeature( OrvFeatureId fid, OrvFeature &f ) const
{
  QHash<OrvFeatureId, OrvFeature>::const_iterator it = mCache.constFind( fid );
  if ( it == mCache.constEnd() )
    return false;
  f = *it;
  return true;
}

void OrvVectorLayerCache::cacheFeature( const OrvFeature &feat )
{
  OrvFeature f( feat );
  if ( !mCacheGeometry )
    f.setGeometry( OrvGeometry() );
  if ( mSubsetOfAttributes )
  {
    OrvAttributes attrs = f.attributes();
    // Unwanted attributes become null in place instead of being removed, so positions keep their
    // meaning: with only 0 and 2 cached, (a, b, c) is stored as (a, null, c).
    for ( int i = 0; i < attrs.size(); ++i )
    {
      if ( !mCachedAttributes.contains( i ) )
        attrs[i] = QVariant();
    }
    f.setAttributes( attrs );
  }
  // An id enters the order list once. Caching it again replaces the copy but keeps its old place
  // in the queue, so it is evicted no later.
  if ( !mCache.contains( f.id() ) )
    mOrder << f.id();
  mCache.insert( f.id(), f );
  trim();
}

void OrvVectorLayerCache::trim()
{
  if ( mFullCache )
    return;
  // With a size of 2 and the order 5, 8, 9, id 5 goes and 8 and 9 stay. A size of 0 evicts even
  // the feature just cached.
  while ( mCache.size() > mCacheSize && !mOrder.isEmpty() )
  {
    const OrvFeatureId fid = mOrder.takeFirst();
    mCache.remove( fid );
    for ( OrvAbstractCacheIndex *idx : qAsConst( mCacheIndices ) )
      idx->flushFeature( fid );
  }
}

bool OrvVectorLayerCache::featureAtId( OrvFeatureId featureId, OrvFeature &feature, bool skipCache )
{
  if ( !skipCache && cachedFeature( featureId, feature ) )
    return true;
  if ( !mLayer )
    return false;
  OrvFeatureIterator it = mLayer->getFeatures( OrvFeatureRequest( featureId ) );
  if ( !it.nextFeature( feature ) || feature.id() != featureId )
    return false;
  cacheFeature( feature );
  return true;
}

bool OrvVectorLayerCache::removeCachedFeature( OrvFeatureId fid )
{
  if ( !mCache.remove( fid ) )
    return false;
  mOrder.removeOne( fid );
  for ( OrvAbstractCacheIndex *idx : qAsConst( mCacheIndices ) )
    idx->flushFeature( fid );
  return true;
}

OrvFeatureIterator OrvVectorLayerCache::getFeatures( const OrvFeatureRequest &featureRequest )
{
  if ( !mLayer )
    return OrvFeatureIterator();
  for ( OrvAbstractCacheIndex *idx : qAsConst( mCacheIndices ) )
  {
    OrvFeatureIterator it;
    if ( idx->getCacheIterator( it, featureRequest ) )
      return it;
  }
  if ( checkInformationCovered( featureRequest ) )
    return OrvFeatureIterator( new OrvCachedFeatureIterator( this, featureRequest ) );
  return OrvFeatureIterator( new OrvCachedFeatureWriterIterator( this, featureRequest ) );
}

bool OrvVectorLayerCache::checkInformationCovered( const OrvFeatureRequest &featureRequest )
{
  if ( !mCacheGeometry && !( featureRequest.flags() & OrvFeatureRequest::NoGeometry ) )
    return false;
  if ( mSubsetOfAttributes )
  {
    // Without this flag the request wants all attributes, which a subset cannot supply.
    if ( !( featureRequest.flags() & OrvFeatureRequest::SubsetOfAttributes ) )
      return false;
    for ( int a : featureRequest.subsetOfAttributes() )
    {
      if ( !mCachedAttributes.contains( a ) )
        return false;
    }
  }
  switch ( featureRequest.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      return isFidCached( featureRequest.filterFid() );
    case OrvFeatureRequest::FilterFids:
      // One missing id sends the whole request to the layer: with 3 cached and 7 not, a request
      // for 3 and 7 is not covered. An empty id set counts as covered.
      for ( OrvFeatureId fid : featureRequest.filterFids() )
      {
        if ( !isFidCached( fid ) )
          return false;
      }
      return true;
    default:
      // Other filters could match features that are not cached, so only a full cache can answer
      // them.
      return mFullCache;
  }
}

void OrvVectorLayerCache::featureRemoved( OrvFeatureId fid )
{
  removeCachedFeature( fid );
}

void OrvVectorLayerCache::requestCompleted( const OrvFeatureRequest &featureRequest, const OrvFeatureIds &fids )
{
  for ( OrvAbstractCacheIndex *idx : qAsConst( mCacheIndices ) )
    idx->requestCompleted( featureRequest, fids );
}

void OrvVectorLayerCache::onFeatureAdded( OrvFeatureId fid )
{
  // Only a full cache has to take in a new feature at once; otherwise it waits until something
  // asks for it.
  if ( mFullCache && mLayer )
  {
    OrvFeature f;
    if ( mLayer->getFeatures( OrvFeatureRequest( fid ) ).nextFeature( f ) )
      cacheFeature( f );
  }
  emit featureAdded( fid );
}

void OrvVectorLayerCache::onFeatureDeleted( OrvFeatureId fid )
{
  featureRemoved( fid );
}

void OrvVectorLayerCache::onAttributeValueChanged( OrvFeatureId fid, int field, const QVariant &value )
{
  QHash<OrvFeatureId, OrvFeature>::iterator it = mCache.find( fid );
  if ( it != mCache.end() )
    it->setAttribute( field, value );
  emit attributeValueChanged( fid, field, value );
}

void OrvVectorLayerCache::onGeometryChanged( OrvFeatureId fid, const OrvGeometry &geom )
{
  QHash<OrvFeatureId, OrvFeature>::iterator it = mCache.find( fid );
  if ( it != mCache.end() && mCacheGeometry )
    it->setGeometry( geom );
}

void OrvVectorLayerCache::onLayerDeleted()
{
  // The signal goes out before the members are cleared, so directly connected slots still find the
  // cached features.
  emit cachedLayerDeleted();
  mCache.clear();
  mOrder.clear();
  mLayer = nullptr;
}

void OrvVectorLayerCache::invalidate()
{
  mCache.clear();
  mOrder.clear();
  for ( OrvAbstractCacheIndex *idx : qAsConst( mCacheIndices ) )
    idx->flush();
  emit invalidated();
  // A full cache is read again straight away, after invalidated() is emitted, so finished()
  // follows each such refill.
  if ( mFullCache && mLayer )
    setFullCache( true );
}
