#ifndef ORVCACHEDFEATUREITERATOR_H
#define ORVCACHEDFEATUREITERATOR_H

#include <QList>
#include <QPointer>

#include "providers/orvfeatureiterator.h"
#include "runtime/orvo_core_export.h"

class OrvVectorLayerCache;

//! Iterates over features that a layer cache holds (the request's ids, or all of them).
class ORVO_CORE_EXPORT OrvCachedFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvCachedFeatureIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest, const OrvFeatureIds &featureIds );
    OrvCachedFeatureIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest );

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &f ) override;
    //! The ids were chosen from the request: every fetched feature passes.
    bool nextFeatureFilterFids( OrvFeature &f ) override { return fetchFeature( f ); }

  private:
    QList<OrvFeatureId> mFeatureIds;
    QPointer<OrvVectorLayerCache> mVectorLayerCache;
    int mPosition = 0;
    //! Set by close(): the ids are gone, and rewind() cannot start again.
    bool mReleased = false;
};

//! Reads features from the cache's layer and keeps each in the cache on the way.
class ORVO_CORE_EXPORT OrvCachedFeatureWriterIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvCachedFeatureWriterIterator( OrvVectorLayerCache *vlCache, const OrvFeatureRequest &featureRequest );

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &f ) override;

  private:
    OrvFeatureIterator mFeatIt;
    QPointer<OrvVectorLayerCache> mVectorLayerCache;
    OrvFeatureIds mFids;
    OrvFeatureRequest mLayerRequest;
};

#endif
