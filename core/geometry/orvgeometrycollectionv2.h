#ifndef ORVGEOMETRYCOLLECTIONV2_H
#define ORVGEOMETRYCOLLECTIONV2_H

#include <QVector>
#include <functional>

#include "geometry/orvabstractgeometryv2.h"
#include "geometry/orvgeometrymemo.h"

/**
 * An ordered list of part geometries of any kind, which the collection owns.
 */
class ORVO_CORE_EXPORT OrvGeometryCollectionV2 : public OrvAbstractGeometryV2
{
  public:
    OrvGeometryCollectionV2();
    OrvGeometryCollectionV2( const OrvGeometryCollectionV2 &c );
    OrvGeometryCollectionV2 &operator=( const OrvGeometryCollectionV2 &c );
    ~OrvGeometryCollectionV2() override;

    OrvGeometryCollectionV2 *clone() const override;
    void clear() override;
    OrvRectangle boundingBox() const override;
    void keepBoundingBox( const OrvRectangle &box ) const override { mCache.keepBoundingBox( box ); }
    int dimension() const override;
    QString geometryType() const override { return QStringLiteral( "GeometryCollection" ); }
    OrvAbstractGeometryV2 *boundary() const override;

    int numGeometries() const { return mGeometries.size(); }
    //! The part at index n, still owned by the collection; null for another index.
    OrvAbstractGeometryV2 *geometryN( int n ) const;
    //! Takes ownership of g when it returns true; when the part is refused
    //! (false) the caller keeps it. Refused: a part of the wrong kind, a part
    //! that another collection holds, this collection or one holding it, and
    //! a part that would nest the whole tree deeper than
    //! OrvGeometryUtils::MAX_NESTING_LEVELS (logged).
    virtual bool addGeometry( OrvAbstractGeometryV2 *g );
    //! Takes ownership of g and inserts it before index (at the end for an
    //! index past the end); ownership as for addGeometry().
    virtual bool insertGeometry( OrvAbstractGeometryV2 *g, int index );
    virtual bool removeGeometry( int nr );
    /**
     * Takes \a parts (none null) as the parts of a collection that has
     * none, as they are: for builders that made each part themselves, of a
     * kind the collection accepts and holding no collection. The collection
     * takes the first part's dimensions, as addGeometry() makes it. Nothing
     * is converted or tested.
     */
    void takeParts( const QVector<OrvAbstractGeometryV2 *> &parts );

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
    int nCoordinates() const override;
    OrvPointV2 vertexAt( OrvVertexId id ) const override;
    double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const override;
    bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) override;
    bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) override;
    bool deleteVertex( OrvVertexId position ) override;

    double length() const override;
    double area() const override;
    double perimeter() const override;
    bool hasCurvedSegments() const override;
    OrvAbstractGeometryV2 *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;

    double vertexAngle( OrvVertexId vertex ) const override;
    int vertexCount( int part = 0, int ring = 0 ) const override;
    int ringCount( int part = 0 ) const override;
    int partCount() const override { return mGeometries.size(); }

    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;

    bool fromWktNode( const OrvGeometryUtils::WktNode &node );
    //! Reads a collection from WKT: the text's type must be one of subtypes
    //! (given as geometries whose geometryType() names them); untyped
    //! children take defaultChildWkbType.
    bool fromCollectionWkt( const QString &wkt, const QList<OrvAbstractGeometryV2 *> &subtypes, const QString &defaultChildWkbType = QString() );

  protected:
    OrvRectangle calculateBoundingBox() const override;
    void clearCache() const override;
    virtual bool wktOmitChildType() const { return false; }
    //! The WKB flat type of the collection when empty (its own class).
    virtual OrvWKBTypes::Type baseType() const { return OrvWKBTypes::GeometryCollection; }
    //! The WKT type word children get when they carry none.
    virtual QString defaultChildType() const { return QString(); }
    //! Whether this collection accepts a part of that kind.
    virtual bool acceptsPart( const OrvAbstractGeometryV2 *g ) const { Q_UNUSED( g ) return true; }
    //! Marks part as held by this collection (every part in mGeometries is).
    void adopt( OrvAbstractGeometryV2 *part ) { part->mParent = this; }
    //! Appends copies of the parts of \a c (see clonePart()).
    void copyParts( const OrvGeometryCollectionV2 &c );

    QVector<OrvAbstractGeometryV2 *> mGeometries;
    mutable OrvGeometryMemo mCache;

  private:
    //! Reads the parts of a parsed collection: untyped children take
    //! defaultChild, and with subtypes given, each child must be of one of
    //! those kinds.
    bool readWktNode( const OrvGeometryUtils::WktNode &node, const QString &defaultChild, const QList<OrvAbstractGeometryV2 *> &subtypes );
    //! Applies edit to the part that position names, with the position
    //! numbered within that part; false when there is no such part.
    bool editPart( OrvVertexId position, const std::function<bool( OrvAbstractGeometryV2 *, OrvVertexId )> &edit );
};

#endif
