#ifndef ORVVECTORLAYERCACHE_H
#define ORVVECTORLAYERCACHE_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvAbstractCacheIndex;
class OrvVectorLayer;

/**
 * Features of one vector layer kept in memory: up to the cache size (the
 * least recently cached go first), or every feature with a full cache.
 * Requests the cache covers are answered from memory; the others read the
 * layer and fill the cache. The cache follows the layer's edits, and is
 * emptied when the layer's fields change.
 */
class ORVO_CORE_EXPORT OrvVectorLayerCache : public QObject
{
    Q_OBJECT

  public:
    OrvVectorLayerCache( OrvVectorLayer *layer, int cacheSize, QObject *parent = nullptr );
    ~OrvVectorLayerCache() override;

    void setCacheSize( int cacheSize );
    int cacheSize() const { return mCacheSize; }
    void setCacheGeometry( bool cacheGeometry );
    bool cacheGeometry() const { return mCacheGeometry; }
    //! Keeps only these attributes (the others read as null from the cache).
    void setCacheSubsetOfAttributes( const OrvAttributeList &attributes );
    void setCacheAddedAttributes( bool cacheAddedAttributes );
    //! Keeps every feature of the layer (read at once), whatever the cache size.
    void setFullCache( bool fullCache );
    bool hasFullCache() const { return mFullCache; }
    //! Takes over \a cacheIndex.
    void addCacheIndex( OrvAbstractCacheIndex *cacheIndex );
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &featureRequest = OrvFeatureRequest() );
    bool isFidCached( OrvFeatureId fid ) const { return mCache.contains( fid ); }
    OrvFeatureIds cachedFeatureIds() const;
    //! Fills \a feature with the feature \a featureId, from the cache unless \a skipCache; false when there is none.
    bool featureAtId( OrvFeatureId featureId, OrvFeature &feature, bool skipCache = false );
    bool removeCachedFeature( OrvFeatureId fid );
    OrvVectorLayer *layer() { return mLayer.data(); }

    //! Fills \a f with the cached feature \a fid; false when it is not cached.
    bool cachedFeature( OrvFeatureId fid, OrvFeature &f ) const;
    //! Keeps a copy of \a feat.
    void cacheFeature( const OrvFeature &feat );

  protected:
    //! Whether every feature \a featureRequest asks for is in the cache.
    bool checkInformationCovered( const OrvFeatureRequest &featureRequest );
    void featureRemoved( OrvFeatureId fid );
    void requestCompleted( const OrvFeatureRequest &featureRequest, const OrvFeatureIds &fids );

  signals:
    void invalidated();
    void featureAdded( OrvFeatureId fid );
    void attributeValueChanged( OrvFeatureId fid, int field, const QVariant &value );
    void cachedLayerDeleted();
    void finished();

  private slots:
    void onFeatureAdded( OrvFeatureId fid );
    void onFeatureDeleted( OrvFeatureId fid );
    void onAttributeValueChanged( OrvFeatureId fid, int field, const QVariant &value );
    void onGeometryChanged( OrvFeatureId fid, const OrvGeometry &geom );
    void onLayerDeleted();
    void invalidate();

  private:
    void trim();

    QPointer<OrvVectorLayer> mLayer;
    QHash<OrvFeatureId, OrvFeature> mCache;
    //! Cached ids, oldest first.
    QList<OrvFeatureId> mOrder;
    int mCacheSize = 0;
    bool mCacheGeometry = true;
    bool mFullCache = false;
    OrvAttributeList mCachedAttributes;
    bool mSubsetOfAttributes = false;
    QList<OrvAbstractCacheIndex *> mCacheIndices;

    friend class OrvCachedFeatureIterator;
    friend class OrvCachedFeatureWriterIterator;
};

#endif
