/*
 * Declares a cache index for single feature ids that keeps nothing but a plain pointer to its
 * cache, so the cache has to outlive it and its answers depend on what is cached at the time of
 * the call.
 */
#ifndef ORVCACHEINDEXFEATUREID_H
#define ORVCACHEINDEXFEATUREID_H

#include "vector/orvabstractcacheindex.h"
#include "runtime/orvo_core_export.h"

class OrvVectorLayerCache;

//! Answers requests for one feature id that the cache holds.
class ORVO_CORE_EXPORT OrvCacheIndexFeatureId : public OrvAbstractCacheIndex
{
  public:
    explicit OrvCacheIndexFeatureId( OrvVectorLayerCache *cache );

    void flushFeature( OrvFeatureId fid ) override;
    void flush() override;
    void requestCompleted( const OrvFeatureRequest &featureRequest, const OrvFeatureIds &fids ) override;
    bool getCacheIterator( OrvFeatureIterator &featureIterator, const OrvFeatureRequest &featureRequest ) override;

  private:
    OrvVectorLayerCache *C = nullptr;
};

#endif
