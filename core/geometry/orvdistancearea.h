#ifndef ORVDISTANCEAREA_H
#define ORVDISTANCEAREA_H

#include <QList>
#include <QString>

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "types/orvunittypes.h"

class OrvCoordinateTransform;
class OrvGeometry;

/**
 * Measures lengths, areas and bearings of points given in a source CRS.
 *
 * With ellipsoidal mode on and an ellipsoid set, measurements are geodesic on
 * that ellipsoid (PROJ's geodesic routines) and come in metres and square
 * metres; otherwise they are planar, in the source CRS's units. Ellipsoids are
 * PROJ's (by acronym such as "WGS84"), authority ids ("EPSG:7030"), custom
 * axes ("PARAMETER:a:b") or "NONE".
 */
class ORVO_CORE_EXPORT OrvDistanceArea
{
  public:
    OrvDistanceArea();
    ~OrvDistanceArea();
    OrvDistanceArea( const OrvDistanceArea &origDA );
    OrvDistanceArea &operator=( const OrvDistanceArea &origDA );

    void setEllipsoidalMode( bool flag );
    bool ellipsoidalEnabled() const { return mEllipsoidalMode; }
    //! Whether measurements are geodesic: ellipsoidal mode on and an ellipsoid set.
    bool willUseEllipsoid() const;

    //! Sets the source CRS by internal id.
    void setSourceCrs( long srsid );
    void setSourceCrs( const OrvCoordinateReferenceSystem &srcCRS );
    void setSourceAuthId( const QString &authid );
    //! Deprecated: internal id of the source CRS.
    long sourceCrs() const;
    long sourceCrsId() const;
    bool geographic() const;

    //! Sets the ellipsoid by acronym, authority id, "PARAMETER:a:b" or "NONE"; false when unknown.
    bool setEllipsoid( const QString &ellipsoid );
    //! Sets a custom ellipsoid by its axes; false when they make none.
    bool setEllipsoid( double semiMajor, double semiMinor );
    QString ellipsoid() const { return mEllipsoid; }
    double ellipsoidSemiMajor() const { return mSemiMajor; }
    double ellipsoidSemiMinor() const { return mSemiMinor; }
    double ellipsoidInverseFlattening() const { return mInvFlattening; }

    //! Deprecated: the area of a polygon, the length of a line, 0 for points.
    double measure( const OrvGeometry *geometry ) const;
    //! Area of the polygons in \a geometry (holes left out); 0 for other geometries or none.
    double measureArea( const OrvGeometry *geometry ) const;
    //! Length of the lines in \a geometry; 0 for other geometries or none.
    double measureLength( const OrvGeometry *geometry ) const;
    //! Length of the rings of the polygons in \a geometry; 0 for other geometries or none.
    double measurePerimeter( const OrvGeometry *geometry ) const;

    double measureLine( const QList<OrvPoint> &points ) const;
    double measureLine( const OrvPoint &p1, const OrvPoint &p2 ) const;
    double measurePolygon( const QList<OrvPoint> &points ) const;
    //! Bearing from \a p1 to \a p2 in radians, clockwise from north.
    double bearing( const OrvPoint &p1, const OrvPoint &p2 ) const;

    //! Deprecated: formatArea() or formatDistance().
    static QString textUnit( double value, int decimals, Orvo::UnitType u, bool isArea, bool keepBaseUnit = false );
    static QString formatDistance( double distance, int decimals, Orvo::UnitType unit, bool keepBaseUnit = false );
    static QString formatArea( double area, int decimals, OrvUnitTypes::AreaUnit unit, bool keepBaseUnit = false );

    //! Converts \a measure (in \a measureUnits, written back) to \a displayUnits.
    void convertMeasurement( double &measure, Orvo::UnitType &measureUnits, Orvo::UnitType displayUnits, bool isArea ) const;

    //! Units of the lengths measured.
    Orvo::UnitType lengthUnits() const;
    //! Units of the areas measured.
    OrvUnitTypes::AreaUnit areaUnits() const;
    double convertLengthMeasurement( double length, Orvo::UnitType toUnits ) const;
    double convertAreaMeasurement( double area, OrvUnitTypes::AreaUnit toUnits ) const;

  protected:
    /**
     * Geodesic distance in metres between two points given as longitude and
     * latitude in degrees; the bearing at \a p1 towards \a p2 and the one
     * at \a p2 back towards \a p1 (radians) go to \a course1 and
     * \a course2 when given.
     */
    double computeDistanceBearing( const OrvPoint &p1, const OrvPoint &p2, double *course1 = nullptr, double *course2 = nullptr ) const;
    double computeDistanceFlat( const OrvPoint &p1, const OrvPoint &p2 ) const;
    //! Length of the line (geodesic on longitude/latitude points when ellipsoidal).
    double computeDistance( const QList<OrvPoint> &points ) const;
    //! Area of the ring (geodesic on longitude/latitude points when ellipsoidal).
    double computePolygonArea( const QList<OrvPoint> &points ) const;
    double computePolygonFlatArea( const QList<OrvPoint> &points ) const;
    //! Prepares the geodesic computations for the current ellipsoid.
    void computeAreaInit();

  private:
    enum Measure { Area, Length, Perimeter, Any };
    double measureGeometry( const OrvGeometry &geometry, Measure what ) const;
    QList<OrvPoint> toGeographic( const QList<OrvPoint> &points ) const;
    void updateDestination();

    OrvCoordinateTransform *mCoordTransform = nullptr;
    bool mEllipsoidalMode = false;
    QString mEllipsoid;
    double mSemiMajor = -1.0;
    double mSemiMinor = -1.0;
    double mInvFlattening = -1.0;

    // Geodesic parameters (PROJ's struct geod_geodesic), set by computeAreaInit().
    struct Geodesic;
    Geodesic *mGeodesic = nullptr;
};

#endif
