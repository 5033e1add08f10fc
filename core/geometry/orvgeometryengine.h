/*
 * Defines the interface through which geometry operations are run without naming the class that
 * carries them out. An engine is built on one geometry, keeps only a pointer to it, and takes the
 * second operand, where there is one, as an argument of the call. Apart from splitGeometry(),
 * which has a fallback that reports failure, a concrete engine must implement every operation.
 */
#ifndef ORVGEOMETRYENGINE_H
#define ORVGEOMETRYENGINE_H

#include <QList>
#include <QString>

#include "geometry/orvlinestringv2.h"
#include "geometry/orvpointv2.h"
#include "runtime/orvo_core_export.h"

class OrvAbstractGeometryV2;

/**
 * Geometry operations bound to one geometry (which the engine does not own):
 * overlays, buffers, predicates, measures and validity. Each operation that
 * can fail writes a description to errorMsg when one is given. Geometries
 * returned as pointers are new and belong to the caller.
 */
class ORVO_CORE_EXPORT OrvGeometryEngine
{
  public:
    // Only the pointer is stored, so the geometry must outlive the engine.
    explicit OrvGeometryEngine( const OrvAbstractGeometryV2 *geometry ) : mGeometry( geometry ) {}
    // A copy points to the same geometry, so the lifetime rule covers both engines.
    OrvGeometryEngine( const OrvGeometryEngine &other ) = default;
    // Virtual, so that a concrete engine can be deleted through a pointer to this class.
    virtual ~OrvGeometryEngine() = default;

    // This class does not notice changes to the geometry itself; an engine that keeps data derived
    // from it is told through this call.
    virtual void geometryChanged() = 0;
    virtual void prepareGeometry() = 0;

    // Default arguments follow the static type of the call, so overrides should repeat the same
    // default for errorMsg.
    virtual OrvAbstractGeometryV2 *intersection( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *difference( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *combine( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *combine( const QList<OrvAbstractGeometryV2 *> &geomList, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *symDifference( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *buffer( double distance, int segments, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *buffer( double distance, int segments, int endCapStyle, int joinStyle, double mitreLimit, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *simplify( double tolerance, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *interpolate( double distance, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *envelope( QString *errorMsg = nullptr ) const = 0;
    // The result is written to pt and the return value reports success, unlike the operations that
    // return a new geometry.
    virtual bool centroid( OrvPointV2 &pt, QString *errorMsg = nullptr ) const = 0;
    virtual bool pointOnSurface( OrvPointV2 &pt, QString *errorMsg = nullptr ) const = 0;
    virtual OrvAbstractGeometryV2 *convexHull( QString *errorMsg = nullptr ) const = 0;
    // A plain number has no separate failure value in this signature, so pass errorMsg to learn
    // about a failure.
    virtual double distance( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    // For this and the other yes-or-no tests, false alone cannot tell a negative answer from a
    // failed operation; errorMsg is the means to tell them apart.
    virtual bool intersects( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool touches( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool crosses( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool within( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool overlaps( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool contains( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool disjoint( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual QString relate( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool relatePattern( const OrvAbstractGeometryV2 &geom, const QString &pattern, QString *errorMsg = nullptr ) const = 0;
    virtual double area( QString *errorMsg = nullptr ) const = 0;
    virtual double length( QString *errorMsg = nullptr ) const = 0;
    virtual bool isValid( QString *errorMsg = nullptr ) const = 0;
    virtual bool isEqual( const OrvAbstractGeometryV2 &geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool isEmpty( QString *errorMsg = nullptr ) const = 0;
    //! Splits the geometry along splitLine into newGeometries (the part
    //! that keeps the geometry's place is not among them); returns 0 on
    //! success, 1 when nothing was split, 2 on failure.
    virtual int splitGeometry( const OrvLineStringV2 &splitLine, QList<OrvAbstractGeometryV2 *> &newGeometries, bool topological,
                               QList<OrvPointV2> &topologyTestPoints, QString *errorMsg = nullptr ) const
    {
      // The fallback leaves both lists and errorMsg untouched, so a caller gets code 2 without a
      // description.
      Q_UNUSED( splitLine ) Q_UNUSED( newGeometries ) Q_UNUSED( topological ) Q_UNUSED( topologyTestPoints ) Q_UNUSED( errorMsg )
      return 2;
    }
    virtual OrvAbstractGeometryV2 *offsetCurve( double distance, int segments, int joinStyle, double mitreLimit, QString *errorMsg = nullptr ) const = 0;

    //! The geometry the engine works on.
    const OrvAbstractGeometryV2 *geometry() const { return mGeometry; }

  protected:
    // Pointer to const: the engine cannot change the geometry through it, and results have to be
    // delivered as new geometries or output arguments.
    const OrvAbstractGeometryV2 *mGeometry = nullptr;
};

#endif
