#ifndef ORVTRACER_H
#define ORVTRACER_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <memory>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"
#include "runtime/orvtypes.h"

class OrvGeometry;
class OrvTracerGraph;
class OrvVectorLayer;

/**
 * Finds the shortest path between two points along the lines of the
 * features of a set of vector layers: their line strings and the rings of
 * their polygons.
 *
 * The lines are noded (split wherever they cross or touch) and form a graph
 * whose edges are the pieces between nodes, weighted by their length. A
 * point in the middle of an edge joins the graph by splitting that edge for
 * the one search. Coordinates are those of the destination CRS when
 * transformation is enabled, else those of the layers; a non-empty extent
 * limits the features read, and a positive maximum feature count refuses to
 * build a graph from more features.
 *
 * The graph is built on first use (or by init()) and is dropped when the
 * layers, CRS settings or extent change, or when a layer's features change.
 * Just before it builds the graph the tracer calls configure(), where a
 * subclass may set the layers and limits it wants.
 */
class ORVO_CORE_EXPORT OrvTracer : public QObject
{
    Q_OBJECT

  public:
    enum PathError
    {
      ErrNone,             //!< a path was found
      ErrTooManyFeatures,  //!< the graph could not be built: more features than the maximum
      ErrPoint1,           //!< the start point is not on the graph
      ErrPoint2,           //!< the end point is not on the graph
      ErrNoPath,           //!< the points are on parts of the graph that do not meet
    };

    OrvTracer();
    ~OrvTracer() override;

    //! The layers (deleted layers are left out).
    QList<OrvVectorLayer *> layers() const;
    void setLayers( const QList<OrvVectorLayer *> &layers );

    bool hasCrsTransformEnabled() const { return mCrsTransformEnabled; }
    void setCrsTransformEnabled( bool enabled );
    OrvCoordinateReferenceSystem destinationCrs() const { return mCRS; }
    void setDestinationCrs( const OrvCoordinateReferenceSystem &crs );
    OrvRectangle extent() const { return mExtent; }
    void setExtent( const OrvRectangle &extent );

    //! Most features the graph is built from; 0 (the default) for no limit.
    int maxFeatureCount() const { return mMaxFeatureCount; }
    void setMaxFeatureCount( int count ) { mMaxFeatureCount = count; }

    //! Builds the graph unless it is built; false when there are too many features.
    bool init();
    bool isInitialized() const { return static_cast<bool>( mGraph ); }
    //! Whether the lines could not be noded, so that crossings may be missing from the graph.
    bool hasTopologyProblem() const { return mHasTopologyProblem; }

    /**
     * The shortest path from \a p1 to \a p2 along the graph, from \a p1 to
     * \a p2 inclusive; empty when there is none, and \a error says why.
     */
    QVector<OrvPoint> findShortestPath( const OrvPoint &p1, const OrvPoint &p2, PathError *error = nullptr );

    //! Whether \a pt lies on a node or an edge of the graph.
    bool isPointSnapped( const OrvPoint &pt );

    //! How near a point must be to a line of the graph to be on it, in graph units.
    static constexpr double TOLERANCE = 1e-6;

  protected:
    //! Called before the graph is built; does nothing here.
    virtual void configure();
    void invalidateGraph();

  private slots:
    void onLayerChanged();
    void onLayerDestroyed( QObject *layer );

  private:
    bool buildGraph();

    std::unique_ptr<OrvTracerGraph> mGraph;
    QList<QPointer<OrvVectorLayer>> mLayers;
    bool mCrsTransformEnabled = false;
    OrvCoordinateReferenceSystem mCRS;
    OrvRectangle mExtent;
    int mMaxFeatureCount = 0;
    bool mHasTopologyProblem = false;
};

#endif
