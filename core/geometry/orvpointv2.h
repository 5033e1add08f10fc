/*
 * Holds one position as four doubles and answers the general geometry interface as if it were a
 * geometry of one part, one ring and one vertex. Code that walks parts, rings and vertices can
 * therefore treat a point like a line or a polygon. The inline setters call clearCache() before
 * they store a value, and they do not touch the geometry type. Whether z and m count is a matter
 * of that type, not of the values held.
 */
#ifndef ORVPOINTV2_H
#define ORVPOINTV2_H

#include <QPointF>

#include "geometry/orvabstractgeometryv2.h"
#include "types/orvpoint.h"

/**
 * Point geometry: x and y with optional z and m. Also the vertex type of
 * every other geometry class.
 */
class ORVO_CORE_EXPORT OrvPointV2 : public OrvAbstractGeometryV2
{
  public:
    // Not explicit, so a lone double converts implicitly to a point with that x and y 0.
    OrvPointV2( double x = 0.0, double y = 0.0 );
    explicit OrvPointV2( const OrvPoint &p );
    explicit OrvPointV2( QPointF p );
    //! A point of the given point type (Point, PointZ, PointM, PointZM or
    //! Point25D); any other type gives a 2D point.
    OrvPointV2( OrvWKBTypes::Type type, double x = 0.0, double y = 0.0, double z = 0.0, double m = 0.0 );

    bool operator==( const OrvPointV2 &pt ) const;
    // Defined through operator==, so a change to the comparison there carries over to both
    // operators.
    bool operator!=( const OrvPointV2 &pt ) const { return !( *this == pt ); }

    double x() const { return mX; }
    double y() const { return mY; }
    double z() const { return mZ; }
    double m() const { return mM; }
    void setX( double x ) { clearCache(); mX = x; }
    void setY( double y ) { clearCache(); mY = y; }
    // Stores the value without making the point a Z point; the same holds for setM() and measures.
    // addZValue(), addMValue() and convertTo() are the calls concerned with the type.
    void setZ( double z ) { clearCache(); mZ = z; }
    void setM( double m ) { clearCache(); mM = m; }
    // Drops z and m, so a point rebuilt from the result has lost them.
    QPointF toQPointF() const { return QPointF( mX, mY ); }
    //! Squared 2D distance to another point.
    double distanceSquared( double x, double y ) const { return ( mX - x ) * ( mX - x ) + ( mY - y ) * ( mY - y ); }

    OrvPointV2 *clone() const override;
    void clear() override;
    // A box of no width and height, built from the current x and y on each call.
    OrvRectangle boundingBox() const override { return OrvRectangle( mX, mY, mX, mY ); }
    // The topological dimension, not the number of coordinates: a PointZM gives 0 too.
    int dimension() const override { return 0; }
    QString geometryType() const override { return QStringLiteral( "Point" ); }
    // A point has no boundary, so callers must expect null here.
    OrvAbstractGeometryV2 *boundary() const override { return nullptr; }

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    int wkbSize() const override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    void draw( QPainter &p ) const override;

    bool nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const override;
    OrvCoordinateSequenceV2 coordinateSequence() const override;
    int nCoordinates() const override { return 1; }
    // The id is ignored: even an invalid one gives this point, so a caller that cares must check
    // it first.
    OrvPointV2 vertexAt( OrvVertexId ) const override { return *this; }
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    // A point has exactly one vertex, so inserting is refused, as is deleting below.
    bool insertVertex( OrvVertexId, const OrvPointV2 & ) override { return false; }
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId ) override { return false; }

    double vertexAngle( OrvVertexId ) const override { return 0.0; }
    // Part and ring indexes are ignored, so an index out of range also gives 1.
    int vertexCount( int = 0, int = 0 ) const override { return 1; }
    int ringCount( int = 0 ) const override { return 1; }
    int partCount() const override { return 1; }

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    bool convertTo( OrvWKBTypes::Type type ) override;

    //! Writes the point's coordinates (x, y and, by its type, z and m).
    void writeCoordinates( OrvWkbWriter &w ) const;

  private:
    // All four are stored whatever the type is; z and m stay 0 until something sets them.
    double mX = 0.0;
    double mY = 0.0;
    double mZ = 0.0;
    double mM = 0.0;
};

#endif
