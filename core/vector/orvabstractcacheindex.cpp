/*
 * By default a completed request teaches the index nothing.
 */
#include "vector/orvabstractcacheindex.h"

void OrvAbstractCacheIndex::requestCompleted( const OrvFeatureRequest &featureRequest, const OrvFeatureIds &fids )
{
  Q_UNUSED( featureRequest )
  Q_UNUSED( fids )
}
