#ifndef ORVSPATIALINDEX_H
#define ORVSPATIALINDEX_H

#include <QExplicitlySharedDataPointer>
#include <QList>

#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvFeature;
class OrvFeatureIterator;
class OrvPoint;
class OrvRectangle;
class OrvSpatialIndexData;

/**
 * An R-tree of feature bounding boxes, answering which features meet a
 * rectangle and which lie nearest to a point.
 *
 * Copies share one tree: a feature inserted through one copy is found
 * through every copy. refs() tells how many copies share it.
 */
class ORVO_CORE_EXPORT OrvSpatialIndex
{
  public:
    OrvSpatialIndex();
    /**
     * An index of every feature of \a fi that has a geometry, built in one
     * bulk load (much faster than inserting one by one).
     */
    explicit OrvSpatialIndex( const OrvFeatureIterator &fi );
    OrvSpatialIndex( const OrvSpatialIndex &other );
    OrvSpatialIndex &operator=( const OrvSpatialIndex &other );
    ~OrvSpatialIndex();

    //! Adds the feature's bounding box; false when it has no geometry.
    bool insertFeature( const OrvFeature &f );
    //! Adds \a bounds under \a id; false for a box with NaN bounds.
    bool insertFeature( OrvFeatureId id, const OrvRectangle &bounds );
    //! Removes the feature (found by id and bounding box); false when it was not there.
    bool deleteFeature( const OrvFeature &f );

    //! Ids of the features whose boxes meet \a rect.
    QList<OrvFeatureId> intersects( const OrvRectangle &rect ) const;
    //! Ids of the \a neighbors features nearest to \a point (more on ties).
    QList<OrvFeatureId> nearestNeighbor( const OrvPoint &point, int neighbors ) const;

    //! How many copies share this index.
    int refs() const;

  private:
    QExplicitlySharedDataPointer<OrvSpatialIndexData> d;
};

#endif
