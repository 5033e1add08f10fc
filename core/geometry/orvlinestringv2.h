#ifndef ORVLINESTRINGV2_H
#define ORVLINESTRINGV2_H

#include <QVector>

#include "orvcurvev2.h"

/**
 * Curve made of straight segments between an ordered list of vertices.
 * Coordinates are kept in four implicitly shared arrays (x, y, z, m).
 */
class ORVO_CORE_EXPORT OrvLineStringV2 : public OrvCurveV2
{
  public:
    OrvLineStringV2();
    OrvLineStringV2( const OrvLineStringV2 &other );
    OrvLineStringV2 &operator=( const OrvLineStringV2 &other );

    bool operator==( const OrvCurveV2 &other ) const override;
    bool operator!=( const OrvCurveV2 &other ) const override { return !operator==( other ); }

    //! The point at index i; a default point for an index outside the line.
    OrvPointV2 pointN( int i ) const;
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
    void setPoints( const QList<OrvPointV2> &points );
    void append( const OrvLineStringV2 *line );
    void addVertex( const OrvPointV2 &pt );
    void close();
    QPolygonF asQPolygonF() const;

    OrvLineStringV2 *clone() const override;
    void clear() override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "LineString" ); }

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    int wkbSize() const override;
    unsigned char *asWkb( int &binarySize ) const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    double length() const override;
    OrvPointV2 startPoint() const override;
    OrvPointV2 endPoint() const override;
    OrvLineStringV2 *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    int numPoints() const override { return mX.size(); }
    int nCoordinates() const override { return mX.size(); }
    void points( QList<OrvPointV2> &pt ) const override;

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;

    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId position ) override;
    OrvLineStringV2 *reversed() const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const override;
    OrvPointV2 centroid() const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( OrvVertexId vertex ) const override;
    OrvAbstractGeometryV2 *toCurveType() const override;

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    bool convertTo( OrvWKBTypes::Type type ) override;

    //! Reads the line's content from a parsed WKT node (no type check).
    bool fromWktNode( const OrvGeometryUtils::WktNode &node );
    //! Reads point count and points (after the header) for a line of the given type.
    void readPoints( OrvConstWkbPtr &wkb, OrvWKBTypes::Type type );
    void writePoints( OrvWkbWriter &w ) const;
    QVector<OrvPointV2> pointVector() const;
    //! Sets the points from an interleaved buffer of n (x, y[, z]) tuples.
    void setInterleaved( const double *buf, int n, bool hasZ );
    //! The points as an interleaved buffer of (x, y[, z]) tuples.
    QVector<double> interleaved( bool withZ ) const;

  protected:
    OrvRectangle calculateBoundingBox() const override;

  private:
    QVector<double> mX;
    QVector<double> mY;
    QVector<double> mZ;
    QVector<double> mM;

    friend class OrvCircularStringV2;
};

#endif
