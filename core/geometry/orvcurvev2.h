/*
 * Sets the contract between concrete curves and the code they share. A subclass supplies point
 * access, segmentation and drawing; the base builds closedness, boundary, vertex iteration and the
 * coordinate sequence on these. Derived values go through mCache, and clearCache() is the hook for
 * dropping them once the points have changed.
 */
#ifndef ORVCURVEV2_H
#define ORVCURVEV2_H

#include <QPainterPath>
#include <QPolygonF>

#include "geometry/orvabstractgeometryv2.h"
#include "geometry/orvgeometrymemo.h"
#include "geometry/orvpointv2.h"

class OrvLineStringV2;

namespace OrvGeometryUtils { struct WktNode; }

/**
 * Abstract curve: a one-dimensional geometry made of an ordered sequence of
 * points. Base of line strings, circular strings and compound curves, and
 * the ring type of curve polygons.
 */
class ORVO_CORE_EXPORT OrvCurveV2 : public OrvAbstractGeometryV2
{
  public:
    OrvCurveV2();
    OrvCurveV2( const OrvCurveV2 &curve );
    OrvCurveV2 &operator=( const OrvCurveV2 &curve );

    virtual bool operator==( const OrvCurveV2 &other ) const = 0;
    virtual bool operator!=( const OrvCurveV2 &other ) const = 0;

    OrvCurveV2 *clone() const override = 0;

    virtual OrvPointV2 startPoint() const = 0;
    virtual OrvPointV2 endPoint() const = 0;
    virtual bool isClosed() const;
    virtual bool isRing() const;
    // The default tolerance, M_PI_2 / 90, is about 0.01745 radians, that is one degree.
    virtual OrvLineStringV2 *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const = 0;
    virtual void addToPainterPath( QPainterPath &path ) const = 0;
    virtual void drawAsPolygon( QPainter &p ) const = 0;
    virtual void points( QList<OrvPointV2> &pt ) const = 0;
    virtual int numPoints() const = 0;
    virtual void sumUpArea( double &sum ) const = 0;
    // nextVertex() returns this result as its own, so false ends a vertex walk.
    virtual bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const = 0;
    virtual OrvCurveV2 *reversed() const = 0;

    OrvRectangle boundingBox() const override;
    void keepBoundingBox( const OrvRectangle &box ) const override { mCache.keepBoundingBox( box ); }
    OrvAbstractGeometryV2 *boundary() const override;
    bool nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const override;
    OrvCoordinateSequenceV2 coordinateSequence() const override;
    OrvPointV2 vertexAt( OrvVertexId id ) const override;
    OrvCurveV2 *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    // A curve is one part with one ring, so both arguments are ignored.
    int vertexCount( int part = 0, int ring = 0 ) const override { Q_UNUSED( part ) Q_UNUSED( ring ) return numPoints(); }
    int ringCount( int part = 0 ) const override { Q_UNUSED( part ) return numPoints() > 0 ? 1 : 0; }
    int partCount() const override { return numPoints() > 0 ? 1 : 0; }

    //! The curve's points as a QPolygonF (curves segmentized).
    QPolygonF asQPolygonF() const;

  protected:
    void clearCache() const override;

    // Mutable because boundingBox(), coordinateSequence() and keepBoundingBox() are const and
    // still work through it. Copying a curve copies it too.
    mutable OrvGeometryMemo mCache;
};

#endif
