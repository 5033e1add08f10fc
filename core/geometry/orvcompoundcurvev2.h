#ifndef ORVCOMPOUNDCURVEV2_H
#define ORVCOMPOUNDCURVEV2_H

#include <QList>

#include "geometry/orvcurvev2.h"

/**
 * Curve made of a chain of other curves (line strings and circular
 * strings), which it owns.
 */
class ORVO_CORE_EXPORT OrvCompoundCurveV2 : public OrvCurveV2
{
  public:
    OrvCompoundCurveV2();
    OrvCompoundCurveV2( const OrvCompoundCurveV2 &curve );
    OrvCompoundCurveV2 &operator=( const OrvCompoundCurveV2 &curve );
    ~OrvCompoundCurveV2() override;

    bool operator==( const OrvCurveV2 &other ) const override;
    bool operator!=( const OrvCurveV2 &other ) const override { return !operator==( other ); }

    int nCurves() const { return mCurves.size(); }
    //! The member curve at index i (still owned by this curve); null when
    //! there is no such member.
    const OrvCurveV2 *curveAt( int i ) const;
    //! Takes ownership of c; a null curve is ignored.
    void addCurve( OrvCurveV2 *c );
    //! Removes and deletes the member at index i; nothing for another index.
    void removeCurve( int i );
    void addVertex( const OrvPointV2 &pt );
    void close();

    OrvCompoundCurveV2 *clone() const override;
    void clear() override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "CompoundCurve" ); }
    bool hasCurvedSegments() const override;

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    int wkbSize() const override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    double length() const override;
    OrvPointV2 startPoint() const override;
    OrvPointV2 endPoint() const override;
    OrvLineStringV2 *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    int numPoints() const override;
    void points( QList<OrvPointV2> &pts ) const override;

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;

    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId position ) override;
    OrvCompoundCurveV2 *reversed() const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( OrvVertexId vertex ) const override;

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;

    bool fromWktNode( const OrvGeometryUtils::WktNode &node );

  protected:
    OrvRectangle calculateBoundingBox() const override;

  private:
    //! Member index and index within it of a vertex of the whole curve.
    bool locate( int vertex, int &curve, int &index ) const;
    //! The member curves as a list of parts.
    QVector<OrvAbstractGeometryV2 *> parts() const;

    QList<OrvCurveV2 *> mCurves;
};

#endif
