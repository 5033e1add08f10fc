#ifndef ORVCURVEPOLYGONV2_H
#define ORVCURVEPOLYGONV2_H

#include <QList>

#include "geometry/orvcurvev2.h"
#include "geometry/orvsurfacev2.h"

/**
 * Surface bounded by one exterior ring and any number of interior rings,
 * each ring any closed curve. The polygon owns its rings.
 */
class ORVO_CORE_EXPORT OrvCurvePolygonV2 : public OrvSurfaceV2
{
  public:
    OrvCurvePolygonV2();
    OrvCurvePolygonV2( const OrvCurvePolygonV2 &p );
    OrvCurvePolygonV2 &operator=( const OrvCurvePolygonV2 &p );
    ~OrvCurvePolygonV2() override;

    bool operator==( const OrvCurvePolygonV2 &other ) const;
    bool operator!=( const OrvCurvePolygonV2 &other ) const { return !operator==( other ); }

    OrvCurvePolygonV2 *clone() const override;
    void clear() override;
    int dimension() const override { return 2; }
    QString geometryType() const override { return QStringLiteral( "CurvePolygon" ); }
    OrvAbstractGeometryV2 *boundary() const override;

    bool fromWkb( OrvConstWkbPtr wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    int wkbSize() const override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const override;
    QString asJSON( int precision = 17 ) const override;

    double area() const override;
    double perimeter() const override;
    OrvPolygonV2 *surfaceToPolygon() const override;
    virtual OrvPolygonV2 *toPolygon( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const;
    OrvAbstractGeometryV2 *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    OrvAbstractGeometryV2 *toCurveType() const override { return nullptr; }
    bool hasCurvedSegments() const override;

    int numInteriorRings() const { return mInteriorRings.size(); }
    //! The exterior ring, still owned by the polygon; null when unset.
    const OrvCurveV2 *exteriorRing() const { return mExteriorRing; }
    //! The interior ring at index i, still owned by the polygon; null when
    //! there is no such ring.
    const OrvCurveV2 *interiorRing( int i ) const;
    //! Takes ownership of ring (null clears the exterior ring).
    virtual void setExteriorRing( OrvCurveV2 *ring );
    //! Takes ownership of every ring of the list; null entries are ignored.
    void setInteriorRings( const QList<OrvCurveV2 *> &rings );
    //! Takes ownership of ring; a null ring is ignored.
    virtual void addInteriorRing( OrvCurveV2 *ring );
    bool removeInteriorRing( int nr );
    /**
     * Takes \a exterior and \a interiors (none null) as the rings of a
     * polygon that has none, as they are: for builders that made each ring
     * themselves, of the kind the polygon keeps and all of the exterior
     * ring's dimensions, which the polygon takes as setExteriorRing() makes
     * it. Nothing is converted or tested.
     */
    void takeRings( OrvCurveV2 *exterior, const QList<OrvCurveV2 *> &interiors );

    void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t ) override;
    void draw( QPainter &p ) const override;

    bool nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const override;
    OrvCoordinateSequenceV2 coordinateSequence() const override;
    int nCoordinates() const override;
    OrvPointV2 vertexAt( OrvVertexId id ) const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId position ) override;

    double vertexAngle( OrvVertexId vertex ) const override;
    int vertexCount( int part = 0, int ring = 0 ) const override;
    int ringCount( int part = 0 ) const override { Q_UNUSED( part ) return ( mExteriorRing ? 1 : 0 ) + mInteriorRings.size(); }
    int partCount() const override { return ringCount( 0 ) > 0 ? 1 : 0; }

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;

    bool fromWktNode( const OrvGeometryUtils::WktNode &node );

  protected:
    //! Sets the rings to copies of those of \a p (see clonePart()); the rings are empty before.
    void copyRings( const OrvCurvePolygonV2 &p );
    OrvRectangle calculateBoundingBox() const override;
    //! The ring with index r (0 the exterior); null when there is none.
    OrvCurveV2 *ringN( int r ) const;
    //! Every ring, the exterior first, as a list of parts.
    QVector<OrvAbstractGeometryV2 *> rings() const;

    OrvCurveV2 *mExteriorRing = nullptr;
    QList<OrvCurveV2 *> mInteriorRings;
};

#endif
