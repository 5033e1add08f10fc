#ifndef ORVABSTRACTCACHEINDEX_H
#define ORVABSTRACTCACHEINDEX_H

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

/**
 * An index over a layer cache's features: answers a request from the cache
 * when it can (getCacheIterator), learns the ids of completed requests, and
 * forgets features when the cache does.
 */
class ORVO_CORE_EXPORT OrvAbstractCacheIndex
{
  public:
    OrvAbstractCacheIndex() = default;
    virtual ~OrvAbstractCacheIndex() = default;

    //! The cache dropped \a fid.
    virtual void flushFeature( OrvFeatureId fid ) = 0;
    //! The cache dropped everything.
    virtual void flush() = 0;
    //! The features of \a fids answered \a featureRequest; they are in the cache now.
    virtual void requestCompleted( const OrvFeatureRequest &featureRequest, const OrvFeatureIds &fids );
    //! Sets \a featureIterator to an iterator over the cache that answers \a featureRequest; false when the index cannot.
    virtual bool getCacheIterator( OrvFeatureIterator &featureIterator, const OrvFeatureRequest &featureRequest ) = 0;
};

#endif
