/*
 * Answers a request for a single feature id from the cache when the id is held there. No past
 * requests are recorded, so the flush and completion methods have nothing to do, and each lookup
 * asks the cache afresh.
 */
#include "vector/orvcacheindexfeatureid.h"

#include "vector/orvcachedfeatureiterator.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayercache.h"

OrvCacheIndexFeatureId::OrvCacheIndexFeatureId( OrvVectorLayerCache *cache )
  : C( cache )
{
}

void OrvCacheIndexFeatureId::flushFeature( OrvFeatureId )
{
}

void OrvCacheIndexFeatureId::flush()
{
}

void OrvCacheIndexFeatureId::requestCompleted( const OrvFeatureRequest &, const OrvFeatureIds & )
{
}

bool OrvCacheIndexFeatureId::getCacheIterator( OrvFeatureIterator &featureIterator, const OrvFeatureRequest &featureRequest )
{
  if ( !C || featureRequest.filterType() != OrvFeatureRequest::FilterFid || !C->isFidCached( featureRequest.filterFid() ) )
    return false;
  featureIterator = OrvFeatureIterator( new OrvCachedFeatureIterator( C, featureRequest ) );
  return true;
}
