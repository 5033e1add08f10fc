#ifndef ORVMEMORYFEATUREITERATOR_H
#define ORVMEMORYFEATUREITERATOR_H

#include <memory>

#include <QList>

#include "crs/orvcoordinatereferencesystem.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturesource.h"
#include "feature/orvfields.h"
#include "providers/memory/orvmemoryrecord.h"
#include "providers/orvproviderfeaturefilter.h"

class OrvMemoryProvider;
struct OrvMemoryIndexState;

/**
 * The features of a memory provider as they were when the source was made
 * (the records are shared until the provider changes them; they are taken
 * under the provider's lock).
 */
class OrvMemoryFeatureSource : public OrvAbstractFeatureSource
{
  public:
    explicit OrvMemoryFeatureSource( const OrvMemoryProvider *p );

    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

    //! The provider's change count when the source was made.
    quint64 generation() const { return mGeneration; }

  private:
    friend class OrvMemoryFeatureIterator;

    OrvFields mFields;
    OrvMemoryRecords mRecords;
    QString mSubsetString;
    std::shared_ptr<OrvMemoryIndexState> mIndex;
    quint64 mGeneration = 0;
};

/**
 * Iterates over a memory feature source, filtering in-process. It keeps a
 * copy of the source (which shares the records), so it stays good when the
 * source goes first.
 */
class OrvMemoryFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvMemoryFeatureIterator( const OrvMemoryFeatureSource &source, const OrvFeatureRequest &request );
    ~OrvMemoryFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &feature ) override;
    // Every filter is applied in fetchFeature().
    bool nextFeatureFilterExpression( OrvFeature &f ) override { return fetchFeature( f ); }
    bool nextFeatureFilterFids( OrvFeature &f ) override { return fetchFeature( f ); }

  private:
    OrvMemoryFeatureSource mSource;
    OrvProviderFeatureFilter mFilter;
    std::unique_ptr<OrvExpression> mSubsetExpression;
    OrvExpressionContext mSubsetContext;
    //! Ids to visit, when the filter names them (ids or index candidates); else every feature in order.
    bool mUseIdList = false;
    QList<OrvFeatureId> mIds;
    int mIdPos = 0;
    int mPos = 0;
    //! Whether features are read with their geometries.
    bool mReadGeometry = true;
};

#endif
