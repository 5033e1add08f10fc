#ifndef ORVLINESTRINGV2_H
#define ORVLINESTRINGV2_H

#include <QVector>

#include "geometry/orvpointsequencecurvev2.h"

/**
 * Curve made of straight segments between an ordered list of vertices.
 */
class ORVO_CORE_EXPORT OrvLineStringV2 : public OrvPointSequenceCurveV2
{
  public:
    OrvLineStringV2();
    OrvLineStringV2( const OrvLineStringV2 &other ) = default;
    OrvLineStringV2 &operator=( const OrvLineStringV2 &other ) = default;

    bool operator==( const OrvCurveV2 &other ) const override;
    bool operator!=( const OrvCurveV2 &other ) const override { return !operator==( other ); }

    //! Coordinates by index: NaN (z and m: 0) for an index outside the line.
    double xAt( int index ) const;
    double yAt( int index ) const;
    double zAt( int index ) const;
    double mAt( int index ) const;
    //! Setters by index: an index outside the line changes nothing.
    void setXAt( int index, double x );
    void setYAt( int index, double y );
    void setZAt( int index, double z );
    void setMAt( int index, double m );
    void append( const OrvLineStringV2 *line );
    void addVertex( const OrvPointV2 &pt );
    void close();
    QPolygonF asQPolygonF() const;

    OrvLineStringV2 *clone() const override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "LineString" ); }

    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    double length() const override;
    OrvLineStringV2 *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    int nCoordinates() const override { return mX.size(); }

    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;

    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool deleteVertex( OrvVertexId position ) override;
    OrvLineStringV2 *reversed() const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const override;
    OrvPointV2 centroid() const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( OrvVertexId vertex ) const override;
    OrvAbstractGeometryV2 *toCurveType() const override;

    bool convertTo( OrvWKBTypes::Type type ) override;

    //! Sets the points from an interleaved buffer of n (x, y[, z]) tuples.
    void setInterleaved( const double *buf, int n, bool hasZ );
    //! The points as an interleaved buffer of (x, y[, z]) tuples.
    QVector<double> interleaved( bool withZ ) const;

  protected:
    OrvRectangle calculateBoundingBox() const override;
};

#endif
