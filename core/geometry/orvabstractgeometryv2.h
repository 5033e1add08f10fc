#ifndef ORVABSTRACTGEOMETRYV2_H
#define ORVABSTRACTGEOMETRYV2_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QVector>
#include <QString>
#include <cmath>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "types/orvrectangle.h"
#include "geometry/orvvertexid.h"
#include "geometry/orvwkbptr.h"
#include "geometry/orvwkbtypes.h"
#include "crs/orvcoordinatetransform.h"

class OrvPointV2;
class QPainter;
class QTransform;

namespace OrvGeometryUtils { struct WktNode; }

typedef QList<QList<QList<OrvPointV2>>> OrvCoordinateSequenceV2;

/**
 * Root of the geometry class tree: points, curves, surfaces and collections,
 * each with optional z and m values. A geometry owns whatever parts it
 * holds; results returned as pointers are new objects that the caller owns.
 */
class ORVO_CORE_EXPORT OrvAbstractGeometryV2 : public OrvWatchedValue
{
  public:
    enum SegmentationToleranceType
    {
      MaximumAngle = 0,
      MaximumDifference,
    };

    OrvAbstractGeometryV2();
    virtual ~OrvAbstractGeometryV2();
    OrvAbstractGeometryV2( const OrvAbstractGeometryV2 &geom );
    OrvAbstractGeometryV2 &operator=( const OrvAbstractGeometryV2 &geom );

    virtual OrvAbstractGeometryV2 *clone() const = 0;
    virtual void clear() = 0;
    virtual OrvRectangle boundingBox() const = 0;
    /**
     * Keeps \a box as the bounding box, in a geometry that keeps its box:
     * \a box must be what boundingBox() works out, bit for bit. For readers
     * that found it while they made the geometry, before another thread sees it.
     */
    virtual void keepBoundingBox( const OrvRectangle &box ) const { Q_UNUSED( box ) }
    virtual int dimension() const = 0;
    virtual QString geometryType() const = 0;
    virtual OrvAbstractGeometryV2 *boundary() const = 0;

    virtual bool fromWkb( OrvConstWkbPtr wkb ) = 0;
    virtual bool fromWkt( const QString &wkt ) = 0;
    virtual int wkbSize() const = 0;
    //! The WKB form.
    virtual QByteArray asWkb() const = 0;
    virtual QString asWkt( int precision = 17 ) const = 0;
    virtual QDomElement asGML2( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const = 0;
    virtual QDomElement asGML3( QDomDocument &doc, int precision = 17, const QString &ns = "gml" ) const = 0;
    virtual QString asJSON( int precision = 17 ) const = 0;

    //! Transforms the geometry's coordinates in place (z too when transformZ).
    virtual void transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d = OrvCoordinateTransform::ForwardTransform, bool transformZ = false ) = 0;
    virtual void transform( const QTransform &t ) = 0;
    virtual void draw( QPainter &p ) const = 0;

    virtual bool nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const = 0;
    virtual OrvCoordinateSequenceV2 coordinateSequence() const = 0;
    virtual int nCoordinates() const;
    virtual OrvPointV2 vertexAt( OrvVertexId id ) const = 0;
    virtual double closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const = 0;
    virtual bool insertVertex( OrvVertexId position, const OrvPointV2 &vertex ) = 0;
    virtual bool moveVertex( OrvVertexId position, const OrvPointV2 &newPos ) = 0;
    virtual bool deleteVertex( OrvVertexId position ) = 0;

    virtual double length() const { return 0.0; }
    virtual double perimeter() const { return 0.0; }
    virtual double area() const { return 0.0; }
    virtual OrvPointV2 centroid() const;
    virtual bool hasCurvedSegments() const { return false; }
    virtual OrvAbstractGeometryV2 *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const;
    virtual OrvAbstractGeometryV2 *toCurveType() const { return nullptr; }
    virtual double vertexAngle( OrvVertexId vertex ) const = 0;
    virtual int vertexCount( int part = 0, int ring = 0 ) const = 0;
    virtual int ringCount( int part = 0 ) const = 0;
    virtual int partCount() const = 0;

    virtual bool addZValue( double zValue = 0 ) = 0;
    virtual bool addMValue( double mValue = 0 ) = 0;
    virtual bool dropZValue() = 0;
    virtual bool dropMValue() = 0;
    virtual bool convertTo( OrvWKBTypes::Type type );

    OrvWKBTypes::Type wkbType() const { return mWkbType; }
    QString wktTypeStr() const;
    bool is3D() const { return OrvWKBTypes::hasZ( mWkbType ); }
    bool isMeasure() const { return OrvWKBTypes::hasM( mWkbType ); }
    bool isEmpty() const;

    //! Called when a geometry that was marked with setWrapped() is destroyed,
    //! so that a scripting layer can forget its handle on it.
    typedef void ( *DestroyedHook )( OrvAbstractGeometryV2 *geometry );
    static void setDestroyedHook( DestroyedHook hook );
    //! Marks the geometry as known to a scripting layer.
    void setWrapped() const { mWrapped = true; }

  protected:
    virtual OrvRectangle calculateBoundingBox() const;
    virtual void clearCache() const {}
    void setZMTypeFromSubGeometry( const OrvAbstractGeometryV2 *subggeom, OrvWKBTypes::Type baseGeomType );

    //! A change of the coordinate dimensions.
    enum DimensionChange { AddZ, AddM, DropZ, DropM };
    //! Applies change to the geometry's own type and to each of parts (which
    //! get value for an added coordinate); false, with nothing changed, when
    //! the geometry already has (or lacks) that dimension. A geometry with
    //! coordinates of its own stores or drops them after a true result.
    bool changeDimension( DimensionChange change, const QVector<OrvAbstractGeometryV2 *> &parts = QVector<OrvAbstractGeometryV2 *>(), double value = 0 );

    OrvWKBTypes::Type mWkbType = OrvWKBTypes::Unknown;

  private:
    mutable bool mWrapped = false;
    static DestroyedHook sDestroyedHook;
    //! The collection holding this geometry as a part; null for a geometry of its own.
    const OrvAbstractGeometryV2 *mParent = nullptr;

    friend class OrvGeometryCollectionV2;
    friend class OrvCurvePolygonV2;
    friend class OrvCompoundCurveV2;
};

#endif
