#ifndef ORVGEOMETRY_H
#define ORVGEOMETRY_H

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QSharedDataPointer>
#include <QString>
#include <QVector>

#include "geometry/orvabstractgeometryv2.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvtypes.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"

class OrvCurveV2;
class OrvGeometryEngine;
class OrvGeometryPrivate;
class OrvMapToPixel;
class OrvPointV2;
class QPainter;
class OrvVectorLayer;
class QTransform;

typedef QVector<OrvPoint> OrvPolyline;
typedef QVector<QVector<OrvPoint>> OrvPolygon;
typedef QVector<OrvPoint> OrvMultiPoint;
typedef QVector<QVector<OrvPoint>> OrvMultiPolyline;
typedef QVector<QVector<QVector<OrvPoint>>> OrvMultiPolygon;

/**
 * A geometry value: holds at most one geometry of the geometry tree and
 * offers conversions, measures, predicates and overlay operations on it.
 * Copies share the geometry until one of them changes.
 */
class ORVO_CORE_EXPORT OrvGeometry : public OrvWatchedValue
{
  public:
    //! One problem found by validation, with its location when known.
    class ORVO_CORE_EXPORT Error
    {
      public:
        Error() : mMessage( QStringLiteral( "none" ) ) {}
        explicit Error( const QString &m ) : mMessage( m ) {}
        Error( const QString &m, const OrvPoint &p ) : mMessage( m ), mLocation( p ), mHasLocation( true ) {}

        QString what() const { return mMessage; }
        OrvPoint where() const { return mLocation; }
        bool hasWhere() const { return mHasLocation; }
        bool operator==( const Error &other ) const { return mMessage == other.mMessage && mHasLocation == other.mHasLocation && mLocation == other.mLocation; }

      private:
        QString mMessage;
        OrvPoint mLocation;
        bool mHasLocation = false;
    };

    OrvGeometry();
    OrvGeometry( const OrvGeometry &other );
    OrvGeometry &operator=( const OrvGeometry &other );
    //! Exchanges the values of this geometry and \a other. \note not available in Python bindings
    void swap( OrvGeometry &other ) noexcept { d.swap( other.d ); }
    //! Takes ownership of geom (null for an empty value).
    explicit OrvGeometry( OrvAbstractGeometryV2 *geom );
    ~OrvGeometry();

    //! The held geometry (still owned by this value); null when none.
    //! The value stops sharing it with copies.
    OrvAbstractGeometryV2 *geometry();
    const OrvAbstractGeometryV2 *constGet() const;
    //! Takes ownership of geom, replacing the held geometry.
    void setGeometry( OrvAbstractGeometryV2 *geom );
    bool isEmpty() const;

    static OrvGeometry fromWkt( const QString &wkt );
    static OrvGeometry fromPoint( const OrvPoint &point );
    static OrvGeometry fromMultiPoint( const OrvMultiPoint &multipoint );
    static OrvGeometry fromPolyline( const OrvPolyline &polyline );
    static OrvGeometry fromMultiPolyline( const OrvMultiPolyline &multiline );
    static OrvGeometry fromPolygon( const OrvPolygon &polygon );
    static OrvGeometry fromMultiPolygon( const OrvMultiPolygon &multipoly );
    static OrvGeometry fromRect( const OrvRectangle &rect );
    static OrvGeometry fromQPointF( QPointF point );
    static OrvGeometry fromQPolygonF( const QPolygonF &polygon );
    static OrvPolygon createPolygonFromQPolygonF( const QPolygonF &polygon );
    static OrvPolyline createPolylineFromQPolygonF( const QPolygonF &polygon );
    //! A new engine on geometry (not owned by it); the caller owns the engine.
    static OrvGeometryEngine *createGeometryEngine( const OrvAbstractGeometryV2 *geometry );
    static void convertPointList( const QList<OrvPoint> &input, QList<OrvPointV2> &output );
    static void convertPointList( const QList<OrvPointV2> &input, QList<OrvPoint> &output );
    static OrvGeometry unaryUnion( const QList<OrvGeometry> &geometryList );
    static bool compare( const OrvPolyline &p1, const OrvPolyline &p2, double epsilon = 4 * std::numeric_limits<double>::epsilon() );
    static bool compare( const OrvPolygon &p1, const OrvPolygon &p2, double epsilon = 4 * std::numeric_limits<double>::epsilon() );
    static bool compare( const OrvMultiPolygon &p1, const OrvMultiPolygon &p2, double epsilon = 4 * std::numeric_limits<double>::epsilon() );

    //! Reads a geometry from WKB bytes; the value is empty when they are not
    //! a geometry.
    void fromWkb( const unsigned char *wkb, int length );
    void fromWkb( const QByteArray &wkb ) { fromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), wkb.size() ); }
    //! The WKB bytes (empty for an empty value).
    QByteArray asWkb() const;
    int wkbSize() const;
    Orvo::WkbType wkbType() const;
    Orvo::GeometryType type() const;
    bool isMultipart() const;
    QString exportToWkt( int precision = 17 ) const;
    QString exportToGeoJSON( int precision = 17 ) const;

    OrvPoint asPoint() const;
    OrvPolyline asPolyline() const;
    OrvPolygon asPolygon() const;
    OrvMultiPoint asMultiPoint() const;
    OrvMultiPolyline asMultiPolyline() const;
    OrvMultiPolygon asMultiPolygon() const;
    QList<OrvGeometry> asGeometryCollection() const;
    QPointF asQPointF() const;
    QPolygonF asQPolygonF() const;

    OrvGeometry convertToType( Orvo::GeometryType destType, bool destMultipart = false ) const;
    bool convertToMultiType();
    bool convertToSingleType();
    void convertToStraightSegment();
    bool requiresConversionToStraightSegments() const;
    void draw( QPainter &p ) const;

    // Measures and predicates.
    double area() const;
    double length() const;
    double distance( const OrvGeometry &geom ) const;
    OrvRectangle boundingBox() const;
    bool intersects( const OrvRectangle &r ) const;
    bool intersects( const OrvGeometry *geometry ) const;
    bool contains( const OrvPoint *p ) const;
    bool contains( const OrvGeometry *geometry ) const;
    bool disjoint( const OrvGeometry *geometry ) const;
    bool equals( const OrvGeometry *geometry ) const;
    bool touches( const OrvGeometry *geometry ) const;
    bool overlaps( const OrvGeometry *geometry ) const;
    bool within( const OrvGeometry *geometry ) const;
    bool crosses( const OrvGeometry *geometry ) const;
    bool isGeosEqual( const OrvGeometry &geom ) const;
    bool isGeosValid() const;
    bool isGeosEmpty() const;
    void validateGeometry( QList<Error> &errors ) const;

    // Operations that make geometries.
    OrvGeometry *buffer( double distance, int segments ) const;
    OrvGeometry *buffer( double distance, int segments, int endCapStyle, int joinStyle, double mitreLimit ) const;
    OrvGeometry *offsetCurve( double distance, int segments, int joinStyle, double mitreLimit ) const;
    OrvGeometry *simplify( double tolerance ) const;
    OrvGeometry smooth( unsigned int iterations = 1, double offset = 0.25 ) const;
    OrvPolyline smoothLine( const OrvPolyline &polyline, unsigned int iterations = 1, double offset = 0.25 ) const;
    OrvPolygon smoothPolygon( const OrvPolygon &polygon, unsigned int iterations = 1, double offset = 0.25 ) const;
    OrvGeometry *centroid() const;
    OrvGeometry *pointOnSurface() const;
    OrvGeometry *convexHull() const;
    OrvGeometry *interpolate( double distance ) const;
    double interpolateAngle( double distance ) const;
    double lineLocatePoint( const OrvGeometry &point ) const;
    OrvGeometry *intersection( const OrvGeometry *geometry ) const;
    OrvGeometry *combine( const OrvGeometry *geometry ) const;
    OrvGeometry *difference( const OrvGeometry *geometry ) const;
    OrvGeometry *symDifference( const OrvGeometry *geometry ) const;
    OrvGeometry mergeLines() const;
    OrvGeometry extrude( double x, double y );
    OrvGeometry nearestPoint( const OrvGeometry &other ) const;
    OrvGeometry shortestLine( const OrvGeometry &other ) const;

    // Vertex access and editing.
    OrvPoint vertexAt( int atVertex ) const;
    bool vertexIdFromVertexNr( int nr, OrvVertexId &id ) const;
    int vertexNrFromVertexId( OrvVertexId i ) const;
    OrvPoint closestVertex( const OrvPoint &point, int &atVertex, int &beforeVertex, int &afterVertex, double &sqrDist ) const;
    double closestVertexWithContext( const OrvPoint &point, int &atVertex ) const;
    double closestSegmentWithContext( const OrvPoint &point, OrvPoint &minDistPoint, int &afterVertex, double *leftOf = nullptr, double epsilon = 1e-8 ) const;
    double sqrDistToVertexAt( OrvPoint &point, int atVertex ) const;
    double distanceToVertex( int vertex ) const;
    double angleAtVertex( int vertex ) const;
    void adjacentVertices( int atVertex, int &beforeVertex, int &afterVertex ) const;
    bool insertVertex( double x, double y, int beforeVertex );
    bool moveVertex( double x, double y, int atVertex );
    bool moveVertex( const OrvPointV2 &p, int atVertex );
    bool deleteVertex( int atVertex );
    int addRing( const QList<OrvPoint> &ring );
    int addRing( OrvCurveV2 *ring );
    int addPart( const QList<OrvPoint> &points, Orvo::GeometryType geomType = Orvo::UnknownGeometry );
    int addPart( const QList<OrvPointV2> &points, Orvo::GeometryType geomType = Orvo::UnknownGeometry );
    //! Takes ownership of part.
    int addPart( OrvAbstractGeometryV2 *part, Orvo::GeometryType geomType = Orvo::UnknownGeometry );
    int addPart( const OrvGeometry &newPart );
    bool deleteRing( int ringNum, int partNum = 0 );
    bool deletePart( int partNum );
    int splitGeometry( const QList<OrvPoint> &splitLine, QList<OrvGeometry> &newGeometries, bool topological, QList<OrvPoint> &topologyTestPoints );
    int reshapeGeometry( const QList<OrvPoint> &reshapeWithLine );
    int makeDifference( const OrvGeometry *other );
    int translate( double dx, double dy );
    int rotate( double rotation, const OrvPoint &center );
    int transform( const OrvCoordinateTransform &ct );
    int transform( const QTransform &t );
    //! Replaces map coordinates by the output's pixel coordinates (defined with the map-to-pixel transform).
    void mapToPixel( const OrvMapToPixel &mtp );

    /**
     * Removes from this polygon what the features of the layers that avoid
     * intersections (the project's snapping settings) cover, but for the
     * features of \a ignoreFeatures. 0 when done (also with nothing to
     * avoid), 1 for a geometry that is not a polygon, 2 when the geometry
     * engine fails, 3 when nothing would be left (the geometry is kept then).
     * Defined with the vector layer, whose features it reads.
     */
    int avoidIntersections( const QMap<OrvVectorLayer *, QSet<OrvFeatureId>> &ignoreFeatures = ( QMap<OrvVectorLayer *, QSet<OrvFeatureId>>() ) );

  private:
    void detach();
    void changed();
    //! The result of an engine's operation: null where it gave none, with its error logged.
    static OrvGeometry *fromResult( OrvAbstractGeometryV2 *g, const char *operation, const QString &error );
    //! Vertex id of a vertex number (false when out of range).
    bool vertexId( int nr, OrvVertexId &id ) const;

    QSharedDataPointer<OrvGeometryPrivate> d;
};

Q_DECLARE_METATYPE( OrvGeometry )
Q_DECLARE_METATYPE( OrvGeometry::Error )

#endif
