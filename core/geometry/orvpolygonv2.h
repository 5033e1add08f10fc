/*
 * Narrows the curve polygon to straight rings by overriding the ring setters, the WKB methods and
 * the conversions. It adds no data members, so copying and comparing are left to the base class.
 */
#ifndef ORVPOLYGONV2_H
#define ORVPOLYGONV2_H

#include "geometry/orvcurvepolygonv2.h"

/**
 * Polygon whose rings are line strings. Curved rings handed to it are
 * segmentized.
 */
class ORVO_CORE_EXPORT OrvPolygonV2 : public OrvCurvePolygonV2
{
  public:
    OrvPolygonV2();
    OrvPolygonV2( const OrvPolygonV2 &p ) = default;
    OrvPolygonV2 &operator=( const OrvPolygonV2 &p ) = default;

    /* Takes an OrvPolygonV2, and the base class does the whole comparison. */
    bool operator==( const OrvPolygonV2 &other ) const { return OrvCurvePolygonV2::operator==( other ); }
    bool operator!=( const OrvPolygonV2 &other ) const { return !operator==( other ); }

    OrvPolygonV2 *clone() const override;
    QString geometryType() const override { return QStringLiteral( "Polygon" ); }
    void clear() override;

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    int wkbSize() const override;
    QByteArray asWkb() const override;

    OrvPolygonV2 *surfaceToPolygon() const override;
    /* The default tolerance is one degree in radians (90 degrees / 90). The implementation ignores
       both arguments. */
    OrvPolygonV2 *toPolygon( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    OrvAbstractGeometryV2 *toCurveType() const override;
    OrvAbstractGeometryV2 *boundary() const override;

    /* Takes over the ring; a curved one is deleted once its line string is made. */
    void setExteriorRing( OrvCurveV2 *ring ) override;
    void addInteriorRing( OrvCurveV2 *ring ) override;
};

#endif
