/*
 * Serves features from a layer cache, or reads them from the layer and fills the cache on the way.
 * The reading iterator settles its sorted ids when it is built and looks each one up only when it
 * is fetched. The writing one passes the request to the layer, gathers the ids it meets and
 * reports them to the cache from close(). Both hold the cache by QPointer, so they find a null
 * pointer once the cache is deleted.
 */
#include "vector/orvcachedfeatureiterator.h"

#include "providers/orvfilterrect.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayercache.h"

OrvCachedFeatureIterator::OrvCachedFeatureIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest, const OrvFeatureIds &featureIds )
  : OrvAbstractFeatureIterator( featureRequest )
  , mVectorLayerCache( vlCache )
{
  for ( OrvFeatureId fid : featureIds )
  {
    if ( vlCache && vlCache->isFidCached( fid ) )
      mFeatureIds << fid;
  }
  // Sorting makes the features come in ascending id order, whatever order featureIds has.
  std::sort( mFeatureIds.begin(), mFeatureIds.end() );
}

static OrvFeatureIds idsFor( OrvVectorLayerCache *cache, const OrvFeatureRequest &request )
{
  if ( !cache )
    return OrvFeatureIds();
  switch ( request.filterType() )
  {
    case OrvFeatureRequest::FilterFid:
      return OrvFeatureIds() << request.filterFid();
    case OrvFeatureRequest::FilterFids:
      return request.filterFids();
    default:
      // Other filters start from all cached ids; fetchFeature() then tests a rectangle for each
      // feature.
      return cache->cachedFeatureIds();
  }
}

OrvCachedFeatureIterator::OrvCachedFeatureIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest )
  : OrvCachedFeatureIterator( vlCache, featureRequest, idsFor( vlCache, featureRequest ) )
{
}

bool OrvCachedFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  while ( mVectorLayerCache && mPosition < mFeatureIds.size() )
  {
    // The position moves on before the lookup is judged, so a feature that the cache can no longer
    // give is passed over, not tried again.
    if ( !mVectorLayerCache->cachedFeature( mFeatureIds.at( mPosition++ ), f ) )
      continue;
    if ( mRequest.filterType() == OrvFeatureRequest::FilterRect && !orvMeetsFilterRect( mRequest, f.constGeometry() ) )
      continue;
    return true;
  }
  // At the end the ids stay, so that rewind() can start again.
  mClosed = true;
  return false;
}

bool OrvCachedFeatureIterator::rewind()
{
  // Reaching the end sets mClosed alone and can be rewound; close() has emptied the ids, so
  // nothing is left to go through.
  if ( mReleased || !mVectorLayerCache )
    return false;
  mClosed = false;
  mPosition = 0;
  mFetchedCount = 0;
  return true;
}

bool OrvCachedFeatureIterator::close()
{
  mClosed = true;
  mReleased = true;
  mFeatureIds.clear();
  return true;
}

static OrvFeatureRequest passedOn( const OrvFeatureRequest &request )
{
  // The layer's iterator filters (its rectangle too), orders and limits.
  OrvFeatureRequest r( request );
  r.setFilterRect( OrvRectangle() ).disableFilter();
  r.setLimit( -1 );
  r.setOrderBy( OrvFeatureRequest::OrderBy() );
  return r;
}

OrvCachedFeatureWriterIterator::OrvCachedFeatureWriterIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest )
  : OrvAbstractFeatureIterator( passedOn( featureRequest ) )
  , mVectorLayerCache( vlCache )
  , mLayerRequest( featureRequest )
{
  // Cached features must be whole: every attribute, and the geometry when the cache keeps geometries.
  mLayerRequest.setFlags( mLayerRequest.flags() & ~OrvFeatureRequest::SubsetOfAttributes );
  if ( vlCache && vlCache->cacheGeometry() && mLayerRequest.filterType() != OrvFeatureRequest::FilterRect )
    mLayerRequest.setFlags( mLayerRequest.flags() & ~OrvFeatureRequest::NoGeometry );
  if ( vlCache && vlCache->layer() )
    mFeatIt = vlCache->layer()->getFeatures( mLayerRequest );
}

bool OrvCachedFeatureWriterIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  if ( mFeatIt.nextFeature( f ) )
  {
    mFids.insert( f.id() );
    if ( mVectorLayerCache )
      mVectorLayerCache->cacheFeature( f );
    return true;
  }
  // The error has to be taken before close(), which looks at readError() to decide whether the ids
  // may be reported to the cache.
  takeReadError( mFeatIt.readError() );
  close();
  return false;
}

bool OrvCachedFeatureWriterIterator::rewind()
{
  mFids.clear();
  return mFeatIt.rewind();
}

bool OrvCachedFeatureWriterIterator::close()
{
  // fetchFeature() closes at the end by itself; this check keeps a later close() by the caller
  // from reporting the ids a second time.
  if ( mClosed )
    return false;
  // Features missing for a read error do not make the request's answer.
  if ( mVectorLayerCache && readError().isEmpty() )
    mVectorLayerCache->requestCompleted( mLayerRequest, mFids );
  mFeatIt.close();
  mClosed = true;
  return true;
}
