#ifndef ORVVECTORLAYEREDITUTILS_H
#define ORVVECTORLAYEREDITUTILS_H

#include <QList>
#include <QPointer>

#include "geometry/orvgeometry.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "runtime/orvtypes.h"
#include "vector/orvvectorlayer.h"

class OrvCurveV2;
class OrvGeometryCache;
class OrvPointV2;

/**
 * Geometry edits of one vector layer's features by feature id, made with
 * the geometry engine and stored through the layer's edit buffer. Every
 * call fails (false, a failure code or InvalidLayer) when there is no
 * layer, the layer was deleted, or it is not in edit mode.
 *
 * Result codes of the ring, part, split and translate calls: 0 success;
 * ring and part: 1 not the layer's geometry type, 2 not a valid ring or
 * part, 3 it does not fit in any target feature, 4 no target feature, 5
 * no geometry, 6 not in edit mode or the edit buffer refused.
 */
class ORVO_CORE_EXPORT OrvVectorLayerEditUtils
{
  public:
    explicit OrvVectorLayerEditUtils( OrvVectorLayer *layer );

    bool insertVertex( double x, double y, OrvFeatureId atFeatureId, int beforeVertex );
    bool moveVertex( double x, double y, OrvFeatureId atFeatureId, int atVertex );
    bool moveVertex( const OrvPointV2 &p, OrvFeatureId atFeatureId, int atVertex );
    bool deleteVertex( OrvFeatureId atFeatureId, int atVertex );
    OrvVectorLayer::EditResult deleteVertexV2( OrvFeatureId featureId, int vertex );
    //! Adds \a ring to the first of \a targetFeatureIds (any feature when empty) that takes it; its id in \a modifiedFeatureId.
    int addRing( const QList<OrvPoint> &ring, const OrvFeatureIds &targetFeatureIds = OrvFeatureIds(), OrvFeatureId *modifiedFeatureId = nullptr );
    //! As above; \a ring stays the caller's.
    int addRing( OrvCurveV2 *ring, const OrvFeatureIds &targetFeatureIds = OrvFeatureIds(), OrvFeatureId *modifiedFeatureId = nullptr );
    int addPart( const QList<OrvPoint> &ring, OrvFeatureId featureId );
    int addPart( const QList<OrvPointV2> &ring, OrvFeatureId featureId );
    //! As above; \a ring stays the caller's.
    int addPart( OrvCurveV2 *ring, OrvFeatureId featureId );
    int translateFeature( OrvFeatureId featureId, double dx, double dy );
    int splitParts( const QList<OrvPoint> &splitLine, bool topologicalEditing = false );
    int splitFeatures( const QList<OrvPoint> &splitLine, bool topologicalEditing = false );
    int addTopologicalPoints( const OrvGeometry *geom );
    int addTopologicalPoints( const OrvPoint &p );
    //! Inserts a vertex at each snap to a segment of the layer's features; 0 when every vertex went in.
    int insertSegmentVerticesForSnap( const QList<OrvSnappingResult> &snapResults );
    //! The layer's geometry cache; null without a layer.
    OrvGeometryCache *cache();

  protected:
    //! The bounding box of \a list in the four values; 1 when \a list is empty.
    int boundingBoxFromPointList( const QList<OrvPoint> &list, double &xmin, double &ymin, double &xmax, double &ymax ) const;

  private:
    //! Guarded: once the layer is deleted every call fails.
    QPointer<OrvVectorLayer> L;
};

#endif
