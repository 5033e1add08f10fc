#ifndef ORVGEOS_H
#define ORVGEOS_H

#include <geos_c.h>
#include <memory>

#include "geometry/orvgeometryengine.h"

/**
 * Geometry engine on the GEOS library. Each thread uses its own GEOS
 * context. The engine's geometry is converted once and kept; after
 * prepareGeometry() predicates run on a prepared geometry.
 *
 * Every geometry reaches GEOS through asGeos(), which refuses what GEOS
 * cannot compute with (the operation then fails as its contract says:
 * a null result, false or -1, with the reason in errorMsg): coordinates
 * that are NaN (except the empty point, NaN NaN) or infinite, or larger
 * than MAX_MAGNITUDE. Distances, tolerances and mitre limits are refused
 * likewise, and segment counts are capped at MAX_SEGMENTS. Every other
 * coordinate reaches GEOS as it is, the smallest too.
 */
class ORVO_CORE_EXPORT OrvGeos : public OrvGeometryEngine
{
  public:
    //! Largest magnitude of a coordinate or a distance given to GEOS. GEOS
    //! squares differences of coordinates; past about 1.3e154 the squares
    //! overflow, and buffers crashed while overlays, distances and
    //! simplification never returned.
    static constexpr double MAX_MAGNITUDE = 1e150;
    //! Most segments per quarter circle of a buffer or an offset curve;
    //! larger counts are taken as this (a circle of 4000 chords is off the
    //! true circle by 3e-7 of its radius, and a count of 2^31 - 1 grew
    //! past 11 GB).
    static constexpr int MAX_SEGMENTS = 1000;

    //! The calling thread's GEOS context.
    static GEOSContextHandle_t context();
    //! The last error message GEOS reported on this thread (cleared on read).
    static QString takeLastError();

    struct GeomDeleter
    {
      void operator()( GEOSGeometry *g ) const;
    };
    struct PreparedDeleter
    {
      void operator()( const GEOSPreparedGeometry *g ) const;
    };
    typedef std::unique_ptr<GEOSGeometry, GeomDeleter> GeomPtr;
    typedef std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter> PreparedPtr;

    //! A GEOS copy of a geometry (curves segmentized); null for none and
    //! for a geometry refused (see above; the reason is the last error).
    static GeomPtr asGeos( const OrvAbstractGeometryV2 *geom );
    //! A geometry of our tree from a GEOS geometry; null for none.
    static OrvAbstractGeometryV2 *fromGeos( const GEOSGeometry *geos );

    explicit OrvGeos( const OrvAbstractGeometryV2 *geometry );
    ~OrvGeos() override;

    void geometryChanged() override;
    void prepareGeometry() override;
    //! Whether prepareGeometry() made a prepared geometry (that is still current).
    bool isPrepared() const { return static_cast<bool>( mPrepared ); }

    OrvAbstractGeometryV2 *intersection( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *difference( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *combine( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *combine( const QList<OrvAbstractGeometryV2 *> &geomList, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *symDifference( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *buffer( double distance, int segments, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *buffer( double distance, int segments, int endCapStyle, int joinStyle, double mitreLimit, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *simplify( double tolerance, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *interpolate( double distance, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *envelope( QString *errorMsg = nullptr ) const override;
    bool centroid( OrvPointV2 &pt, QString *errorMsg = nullptr ) const override;
    bool pointOnSurface( OrvPointV2 &pt, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *convexHull( QString *errorMsg = nullptr ) const override;
    double distance( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool intersects( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool touches( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool crosses( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool within( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool overlaps( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool contains( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool disjoint( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    QString relate( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool relatePattern( const OrvAbstractGeometryV2 &geom, const QString &pattern, QString *errorMsg = nullptr ) const override;
    double area( QString *errorMsg = nullptr ) const override;
    double length( QString *errorMsg = nullptr ) const override;
    bool isValid( QString *errorMsg = nullptr ) const override;
    bool isEqual( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const override;
    bool isEmpty( QString *errorMsg = nullptr ) const override;
    int splitGeometry( const OrvLineStringV2 &splitLine, QList<OrvAbstractGeometryV2 *> &newGeometries, bool topological,
                       QList<OrvPointV2> &topologyTestPoints, QString *errorMsg = nullptr ) const override;
    OrvAbstractGeometryV2 *offsetCurve( double distance, int segments, int joinStyle, double mitreLimit, QString *errorMsg = nullptr ) const override;

    // Further operations of the geometry value class.
    OrvAbstractGeometryV2 *unaryUnion( QString *errorMsg = nullptr ) const;
    OrvAbstractGeometryV2 *mergeLines( QString *errorMsg = nullptr ) const;
    double lineLocatePoint( const OrvPointV2 &point, QString *errorMsg = nullptr ) const;
    OrvAbstractGeometryV2 *shortestLine( const OrvAbstractGeometryV2 &other, QString *errorMsg = nullptr ) const;
    //! The invalidity reason and location from GEOS; empty when valid.
    QString validityReason( OrvPointV2 *location = nullptr, bool *hasLocation = nullptr ) const;
    //! The reshaped geometry, or null when the line does not reshape it.
    OrvAbstractGeometryV2 *reshape( const OrvLineStringV2 &reshapeLine, QString *errorMsg = nullptr ) const;
    //! The GEOS geometry of the engine's geometry (kept by the engine).
    const GEOSGeometry *geosGeometry() const;

  private:
    enum Overlay { Intersection, Difference, Union, SymDifference };
    OrvAbstractGeometryV2 *overlay( const OrvAbstractGeometryV2 &geom, Overlay op, QString *errorMsg ) const;
    enum Predicate { Intersects, Touches, Crosses, Within, Overlaps, Contains, Disjoint };
    bool predicate( const OrvAbstractGeometryV2 &geom, Predicate p, QString *errorMsg ) const;

    mutable GeomPtr mGeos;
    PreparedPtr mPrepared;
};

#endif
