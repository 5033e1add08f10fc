#ifndef ORVCIRCULARSTRINGV2_H
#define ORVCIRCULARSTRINGV2_H

#include <QVector>

#include "orvcurvev2.h"

/**
 * Curve made of circular arcs: every three consecutive points (sharing end
 * points) define one arc through them.
 */
class ORVO_CORE_EXPORT OrvCircularStringV2 : public OrvCurveV2
{
  public:
    OrvCircularStringV2();
    OrvCircularStringV2( const OrvCircularStringV2 &other );
    OrvCircularStringV2 &operator=( const OrvCircularStringV2 &other );

    bool operator==( const OrvCurveV2 &other ) const override;
    bool operator!=( const OrvCurveV2 &other ) const override { return !operator==( other ); }

    OrvPointV2 pointN( int i ) const;
    void setPoints( const QList<OrvPointV2> &points );

    OrvCircularStringV2 *clone() const override;
    void clear() override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "CircularString" ); }
    bool hasCurvedSegments() const override { return true; }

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
    void points( QList<OrvPointV2> &pts ) const override;

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;

    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId position ) override;
    OrvCircularStringV2 *reversed() const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( OrvVertexId vertex ) const override;

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;

    bool fromWktNode( const OrvGeometryUtils::WktNode &node );
    void readPoints( OrvConstWkbPtr &wkb, OrvWKBTypes::Type type );
    QVector<OrvPointV2> pointVector() const;

  protected:
    OrvRectangle calculateBoundingBox() const override;

  private:
    //! The segmentized points of the arcs, first point included.
    QVector<OrvPointV2> segmentized( double tolerance, SegmentationToleranceType toleranceType ) const;

    QVector<double> mX;
    QVector<double> mY;
    QVector<double> mZ;
    QVector<double> mM;
};

#endif
