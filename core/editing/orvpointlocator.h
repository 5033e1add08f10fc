#ifndef ORVPOINTLOCATOR_H
#define ORVPOINTLOCATOR_H

#include <QFlags>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <memory>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"
#include "runtime/orvtypes.h"
#include "vector/orvvectorlayer.h"

class OrvCoordinateTransform;
class OrvGeometry;
class OrvPointLocatorIndex;

/**
 * Answers which vertex, edge or polygon of one vector layer's features lies
 * at or near a point, through an R-tree of the features' bounding boxes and
 * a cache of their geometries.
 *
 * Geometries are taken in the destination CRS when one is given (else in
 * the layer's own CRS) and, when an extent is given, only features whose
 * box meets the extent are indexed. Distances and tolerances are in the
 * units of that CRS.
 *
 * The index is built on first use (or by init()) and is kept in step with
 * the layer's edits: added and deleted features and changed geometries
 * update it in place; a reload of the layer's data, a change of its CRS or
 * the end of an edit session (feature ids may change on commit) drop it, to
 * be built again on the next query. All queries may run on any thread; the
 * locator serializes them.
 *
 * Vertex indexes are those of OrvGeometry::vertexAt(): vertices numbered
 * through every part and ring, closing vertices of rings included.
 */
class ORVO_CORE_EXPORT OrvPointLocator : public QObject
{
    Q_OBJECT

  public:
    enum Type
    {
      Invalid = 0,
      Vertex = 1,
      Edge = 2,
      Area = 4,
      All = Vertex | Edge | Area,
    };
    Q_DECLARE_FLAGS( Types, Type )

    //! One thing found near a point.
    class ORVO_CORE_EXPORT Match
    {
      public:
        Match() = default;
        Match( Type t, OrvVectorLayer *vl, OrvFeatureId fid, double dist, const OrvPoint &pt, int vertexIndex = 0,
               const OrvPoint *edgePoints = nullptr );

        Type type() const { return mType; }
        bool isValid() const { return mType != Invalid; }
        bool hasVertex() const { return mType == Vertex; }
        bool hasEdge() const { return mType == Edge; }
        bool hasArea() const { return mType == Area; }
        //! Distance from the query point (for an area match: 0).
        double distance() const { return mDist; }
        //! The vertex, the nearest point of the edge, or the query point for an area.
        OrvPoint point() const { return mPoint; }
        //! The layer of the feature; null once the layer is deleted.
        OrvVectorLayer *layer() const { return mLayer.data(); }
        OrvFeatureId featureId() const { return mFid; }
        //! The vertex; for an edge the vertex the edge starts at.
        int vertexIndex() const { return mVertexIndex; }
        void edgePoints( OrvPoint &pt1, OrvPoint &pt2 ) const
        {
          pt1 = mEdgePoints[0];
          pt2 = mEdgePoints[1];
        }

      protected:
        Type mType = Invalid;
        double mDist = 0;
        OrvPoint mPoint;
        QPointer<OrvVectorLayer> mLayer;
        OrvFeatureId mFid = 0;
        int mVertexIndex = 0;
        OrvPoint mEdgePoints[2];
    };

    typedef QList<Match> MatchList;

    //! Decides whether a candidate is acceptable during a query.
    struct ORVO_CORE_EXPORT MatchFilter
    {
      virtual ~MatchFilter() = default;
      virtual bool acceptMatch( const Match &match ) = 0;
    };

    /**
     * A locator of the features of \a layer; \a destCRS (null or invalid:
     * the layer's CRS) and \a extent (null: no limit) are copied.
     */
    explicit OrvPointLocator( OrvVectorLayer *layer, const OrvCoordinateReferenceSystem *destCRS = nullptr,
                              const OrvRectangle *extent = nullptr, QObject *parent = nullptr );
    ~OrvPointLocator() override;

    //! The layer; null once the layer is deleted.
    OrvVectorLayer *layer() const { return mLayer; }
    //! The CRS the locator works in; null when it works in the layer's CRS.
    const OrvCoordinateReferenceSystem *destCRS() const;
    //! The extent the index is limited to; null when it is not limited.
    const OrvRectangle *extent() const { return mExtent.get(); }
    //! Limits the index to \a extent (null: no limit); the index is dropped.
    void setExtent( const OrvRectangle *extent );

    /**
     * Builds the index unless it is built. False when the layer is gone or
     * has no geometries, or when more than \a maxFeaturesToIndex features
     * (when not negative) would be indexed; the index is then absent.
     */
    bool init( int maxFeaturesToIndex = -1 );
    bool hasIndex() const;

    //! The nearest vertex within \a tolerance of \a point that \a filter accepts; an invalid match when none.
    Match nearestVertex( const OrvPoint &point, double tolerance, MatchFilter *filter = nullptr );
    //! The nearest point on an edge within \a tolerance of \a point that \a filter accepts.
    Match nearestEdge( const OrvPoint &point, double tolerance, MatchFilter *filter = nullptr );
    //! Every edge that meets \a rect (measured from its centre), nearest first.
    MatchList edgesInRect( const OrvRectangle &rect, MatchFilter *filter = nullptr );
    //! Every edge within \a tolerance of \a point, nearest first.
    MatchList edgesInRect( const OrvPoint &point, double tolerance, MatchFilter *filter = nullptr );
    //! The polygon features that contain \a point.
    MatchList pointInPolygon( const OrvPoint &point );

    //! Number of geometries the locator keeps.
    int cachedGeometryCount() const;

  protected:
    bool rebuildIndex( int maxFeaturesToIndex = -1 );
    void destroyIndex();

  private slots:
    void onFeatureAdded( OrvFeatureId fid );
    void onFeatureDeleted( OrvFeatureId fid );
    void onGeometryChanged( OrvFeatureId fid, const OrvGeometry &geom );
    void onLayerReset();

  private:
    //! Builds the index when absent; false when it cannot be built.
    bool ensureIndex();
    //! Under the lock: whether a search for \a kind within \a tolerance of \a point can find anything (the index built).
    bool searchable( const OrvPoint &point, double tolerance, Type kind );
    //! The nearest vertex or edge (\a kind) within \a tolerance of \a point, found nearest first.
    Match nearest( const OrvPoint &point, double tolerance, Type kind );
    //! The nearest vertex or edge (\a kind) that \a filter accepts, found nearest first.
    Match nearestAccepted( const OrvPoint &point, double tolerance, MatchFilter *filter, Type kind );
    bool rebuildIndexLocked( int maxFeaturesToIndex );
    void destroyIndexLocked();
    //! The geometry as the locator keeps it (transformed), false when it has none.
    bool prepareGeometry( const OrvGeometry &source, OrvGeometry &out ) const;
    void updateFeature( OrvFeatureId fid, const OrvGeometry *geom );
    MatchList edgesInArea( const OrvRectangle &area, const OrvPoint &from, MatchFilter *filter );
    //! Offers the candidates, nearest first, to the filter.
    static MatchList filtered( MatchList candidates, MatchFilter *filter, int maxResults );

    QPointer<OrvVectorLayer> mLayer;
    OrvCoordinateReferenceSystem mDestCRS;
    std::unique_ptr<OrvCoordinateTransform> mTransform;
    std::unique_ptr<OrvRectangle> mExtent;
    std::unique_ptr<OrvPointLocatorIndex> mIndex;
    mutable QMutex mMutex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvPointLocator::Types )

#endif
