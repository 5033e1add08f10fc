/*
 * Declares a curve whose stored points are read as a run of circular arcs. The overrides here are
 * the operations whose result depends on the arcs between the points or that return this type, and
 * the others come from the base class. Code that needs straight pieces goes through curveToLine(),
 * while segmentized() gives the same kind of points as a plain vector.
 */
#ifndef ORVCIRCULARSTRINGV2_H
#define ORVCIRCULARSTRINGV2_H

#include <QVector>

#include "geometry/orvpointsequencecurvev2.h"

/**
 * Curve made of circular arcs: every three consecutive points (sharing end
 * points) define one arc through them.
 */
class ORVO_CORE_EXPORT OrvCircularStringV2 : public OrvPointSequenceCurveV2
{
  public:
    OrvCircularStringV2();
    OrvCircularStringV2( const OrvCircularStringV2 &other ) = default;
    OrvCircularStringV2 &operator=( const OrvCircularStringV2 &other ) = default;

    bool operator==( const OrvCurveV2 &other ) const override;
    bool operator!=( const OrvCurveV2 &other ) const override { return !operator==( other ); }

    OrvCircularStringV2 *clone() const override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "CircularString" ); }
    // True whatever the points are, even when the three points of an arc lie on one straight line.
    bool hasCurvedSegments() const override { return true; }

    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    double length() const override;
    // The default tolerance is one degree in radians: M_PI_2 / 90 is about 0.01745.
    OrvLineStringV2 *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;

    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;

    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool deleteVertex( OrvVertexId position ) override;
    OrvCircularStringV2 *reversed() const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( OrvVertexId vertex ) const override;

  protected:
    // An arc can reach beyond its points: on the unit circle, the arc from (1, 0) through (0.6,
    // 0.8) to (-1, 0) rises to y = 1, so the box of the points alone would be too low.
    OrvRectangle calculateBoundingBox() const override;

  private:
    //! The segmentized points of the arcs, first point included.
    QVector<OrvPointV2> segmentized( double tolerance, SegmentationToleranceType toleranceType ) const;
};

#endif
