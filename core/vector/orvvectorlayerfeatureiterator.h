#ifndef ORVVECTORLAYERFEATUREITERATOR_H
#define ORVVECTORLAYERFEATUREITERATOR_H

#include <QList>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

#include "vector/orvexpressionfieldbuffer.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturesource.h"
#include "feature/orvfields.h"
#include "vector/orvgeometrycache.h"
#include "runtime/orvo_core_export.h"
#include "vector/orvvectorjoininfo.h"
#include "vector/orvvectorlayereditbuffer.h"
#include "vector/orvvectorlayerjoinlookup.h"

class OrvVectorLayer;

/**
 * What a vector layer's iterators read: the provider's feature source and
 * copies of the layer's fields, edits, joins and expression fields at the
 * time the source was made.
 */
class ORVO_CORE_EXPORT OrvVectorLayerFeatureSource : public OrvAbstractFeatureSource
{
  public:
    explicit OrvVectorLayerFeatureSource( OrvVectorLayer *layer );
    ~OrvVectorLayerFeatureSource() override;

    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

  private:
    struct Join
    {
      OrvVectorJoinInfo info;
      QPointer<OrvVectorLayer> joinLayer;
      int targetField = -1;
      int joinField = -1;
      QVariant::Type joinFieldType = QVariant::Invalid;
      QVector<int> joinedIndices;
      int offset = -1;
    };

    OrvAbstractFeatureSource *mProviderSource = nullptr;
    //! Why the provider gives no features: its source, readable when the layer was made, no longer is.
    QString mProviderError;
    OrvFields mFields;
    OrvFields mProviderFields;
    bool mHasEdits = false;
    OrvFeatureMap mAddedFeatures;
    OrvFeatureIds mDeletedFeatureIds;
    OrvChangedAttributesMap mChangedAttributeValues;
    OrvGeometryMap mChangedGeometries;
    QList<Join> mJoins;
    QList<OrvExpressionFieldBuffer::ExpressionField> mExpressions;
    QList<int> mExpressionIndexes;

    friend class OrvVectorLayerFeatureIterator;
};

/**
 * Iterates over a vector layer's features as the layer shows them. Without
 * edits, joins or expression fields the request goes to the provider as it
 * is (so the provider may run the filter and order itself); otherwise the
 * provider's features are merged with the edits in three passes: the
 * provider's features, features whose buffered geometry now meets the
 * filter rectangle, then the added features.
 */
class ORVO_CORE_EXPORT OrvVectorLayerFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvVectorLayerFeatureIterator( OrvVectorLayerFeatureSource *source, bool ownSource, const OrvFeatureRequest &request );
    ~OrvVectorLayerFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &feature ) override;

  private:
    //! The request as the base applies it (with the filter and order when the provider does not run them).
    static OrvFeatureRequest baseRequest( const OrvVectorLayerFeatureSource *source, const OrvFeatureRequest &request );
    void startProviderIteration();
    //! Builds the layer's feature from a provider feature.
    bool fromProviderFeature( const OrvFeature &in, OrvFeature &out, bool changedGeometry );
    //! Adds the joined and expression values to \a f.
    bool addComputedValues( OrvFeature &f );
    //! Whether the request names only a few features by their ids.
    bool namesFewFeatures() const;
    bool passesRect( const OrvGeometry *geometry ) const;

    OrvVectorLayerFeatureSource *mSource = nullptr;
    bool mOwnSource = false;
    OrvFeatureRequest mUserRequest;
    bool mPassThrough = false;
    OrvFeatureIterator mProviderIterator;
    enum Phase
    {
      ProviderFeatures,
      ChangedGeometries,
      AddedFeatures,
      Done,
    } mPhase = ProviderFeatures;
    OrvGeometryMap::const_iterator mChangedGeometryIt;
    OrvFeatureMap::const_iterator mAddedIt;
    //! For a request by ids: the added features' ids asked for, in the map's order, and the next one.
    std::unique_ptr<QVector<OrvFeatureId>> mAddedIds;
    int mAddedIdPos = 0;
    OrvExpressionContext mExpressionContext;
    QList<OrvExpression> mPreparedExpressions;
    //! Whether an expression field that failed was logged (once per iterator).
    bool mExpressionFailureLogged = false;
    //! Per join without a memory cache: its rows by join value, read on first use.
    std::vector<std::unique_ptr<OrvVectorLayerJoinLookup>> mJoinLookups;
};

#endif
