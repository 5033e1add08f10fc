#ifndef ORVGEOMETRYSIMPLIFIER_H
#define ORVGEOMETRYSIMPLIFIER_H

#include <QPolygonF>
#include <QVector>

#include "geometry/orvgeometry.h"
#include "geometry/orvwkbptr.h"

/**
 * Simplifies geometries, in place or into a new geometry.
 */
class ORVO_CORE_EXPORT OrvAbstractGeometrySimplifier
{
  public:
    virtual ~OrvAbstractGeometrySimplifier() = default;

    //! A new simplified geometry owned by the caller; null when none.
    virtual OrvGeometry *simplify( OrvGeometry *geometry ) const = 0;
    virtual bool simplifyGeometry( OrvGeometry *geometry ) const = 0;

    //! Whether a box is so small on the device that it may be drawn as a box.
    static bool isGeneralizableByDeviceBoundingBox( const OrvRectangle &envelope, float mapToPixelTol = 1.0f );
    static bool isGeneralizableByDeviceBoundingBox( const QVector<QPointF> &points, float mapToPixelTol = 1.0f );
};

//! Topology-preserving simplification with one distance tolerance.
class ORVO_CORE_EXPORT OrvTopologyPreservingSimplifier : public OrvAbstractGeometrySimplifier
{
  public:
    explicit OrvTopologyPreservingSimplifier( double tolerance ) : mTolerance( tolerance ) {}

    OrvGeometry *simplify( OrvGeometry *geometry ) const override;
    bool simplifyGeometry( OrvGeometry *geometry ) const override;

  protected:
    double mTolerance;
};

//! Simplification for drawing: vertices closer than the map-to-pixel
//! tolerance are merged, by one of three algorithms.
class ORVO_CORE_EXPORT OrvMapToPixelSimplifier : public OrvAbstractGeometrySimplifier
{
  public:
    enum SimplifyFlag
    {
      NoFlags = 0,
      SimplifyGeometry = 1,
      SimplifyEnvelope = 2,
    };
    enum SimplifyAlgorithm
    {
      Distance = 0,
      SnapToGrid = 1,
      Visvalingam = 2,
    };

    OrvMapToPixelSimplifier( int simplifyFlags, double tolerance, SimplifyAlgorithm simplifyAlgorithm = Distance )
      : mSimplifyFlags( simplifyFlags ), mSimplifyAlgorithm( simplifyAlgorithm ), mTolerance( tolerance ) {}

    int simplifyFlags() const { return mSimplifyFlags; }
    void setSimplifyFlags( int flags ) { mSimplifyFlags = flags; }
    SimplifyAlgorithm simplifyAlgorithm() const { return mSimplifyAlgorithm; }
    void setSimplifyAlgorithm( SimplifyAlgorithm a ) { mSimplifyAlgorithm = a; }

    OrvGeometry *simplify( OrvGeometry *geometry ) const override;
    bool simplifyGeometry( OrvGeometry *geometry ) const override;
    //! Reads a line (or a ring's point run) of the given type from the
    //! cursor and fills polygon with its simplified points.
    virtual bool simplifyPoints( OrvWKBTypes::Type wkbType, OrvConstWkbPtr &sourceWkbPtr, QPolygonF &targetPoints ) const;

    static bool simplifyGeometry( OrvGeometry *geometry, int simplifyFlags, double tolerance, SimplifyAlgorithm simplifyAlgorithm = Distance );
    static bool simplifyPoints( OrvWKBTypes::Type wkbType, OrvConstWkbPtr &sourceWkbPtr, QPolygonF &targetPoints, int simplifyFlags,
                                double tolerance, SimplifyAlgorithm simplifyAlgorithm = Distance );
    static bool isGeneralizableByMapBoundingBox( const OrvRectangle &envelope, double map2pixelTol );
    bool isGeneralizableByMapBoundingBox( const OrvRectangle &envelope ) const { return isGeneralizableByMapBoundingBox( envelope, mTolerance ); }

    static float calculateLengthSquared2D( double x1, double y1, double x2, double y2 );
    static bool equalSnapToGrid( double x1, double y1, double x2, double y2, double gridOriginX, double gridOriginY, float gridInverseSizeXY );

    //! The simplified points of a run of points (a ring when isRing).
    static QVector<QPointF> simplifyPointRun( const QVector<QPointF> &pts, bool isRing, double tolerance, SimplifyAlgorithm algorithm );

  protected:
    int mSimplifyFlags;
    SimplifyAlgorithm mSimplifyAlgorithm;
    double mTolerance;
};

#endif
