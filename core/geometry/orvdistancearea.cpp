/*
 * Measures lengths, areas, perimeters and bearings, either on the plane in the units of the source
 * CRS or, when ellipsoidal mode is on and an ellipsoid is set, along geodesics. measureGeometry()
 * breaks a geometry into point lists; measureLine() and measurePolygon() turn these into longitude
 * and latitude where needed and pass them to the compute functions, which expect points already
 * converted. The setters for the source CRS and the ellipsoid end in updateDestination(), which
 * keeps mCoordTransform and mGeodesic in step with them. The remaining methods convert results
 * between units and format them as text.
 */
#include "geometry/orvdistancearea.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <geodesic.h>
#include <proj.h>

#include "runtime/orvconstants.h"
#include "crs/orvcoordinatetransform.h"
#include "crs/orvcrscache.h"
#include "geometry/orvgeometry.h"
#include "types/orvnumberformat.h"
#include "crs/orvprojcontext.h"

// Holds the geodesic library's precomputed constants for one pair of axes. computeAreaInit() has
// to refill it whenever the axes change.
struct OrvDistanceArea::Geodesic
{
  geod_geodesic g;
};

namespace
{
  //! The axes of the ellipsoid \a name: a PROJ acronym or an authority id.
  bool ellipsoidAxes( const QString &name, double &a, double &b, double &invf )
  {
    // PROJ's built-in table ends with an entry whose id is null. It is searched before the
    // database, so an acronym needs no colon.
    for ( const PJ_ELLPS *e = proj_list_ellps(); e && e->id; ++e )
    {
      if ( name.compare( QLatin1String( e->id ), Qt::CaseInsensitive ) != 0 )
        continue;
      // The table stores axes as text, such as "a=6378137.0" with either "b=..." or
      // "rf=298.257223563", hence the prefixes cut off below. In the "b=" form invf is left as the
      // caller set it.
      const QString major = QString::fromLatin1( e->major );
      const QString ell = QString::fromLatin1( e->ell );
      if ( !major.startsWith( QLatin1String( "a=" ) ) )
        return false;
      a = major.mid( 2 ).toDouble();
      if ( ell.startsWith( QLatin1String( "b=" ) ) )
        b = ell.mid( 2 ).toDouble();
      else if ( ell.startsWith( QLatin1String( "rf=" ) ) )
      {
        invf = ell.mid( 3 ).toDouble();
        // The inverse flattening is a / (a - b), solved here for b: a = 100 and rf = 100 give b =
        // 99.
        b = a * ( 1.0 - 1.0 / invf );
      }
      else
        return false;
      return true;
    }
    // An id such as "EPSG:7030" is split at its first colon into authority and code. A colon at
    // position 0 leaves no authority and is refused, like a name with no colon.
    const int colon = name.indexOf( QLatin1Char( ':' ) );
    if ( colon <= 0 )
      return false;
    PJ_CONTEXT *ctx = OrvProjContext::get();
    PJ *ellipsoid = proj_create_from_database( ctx, name.left( colon ).toUtf8().constData(), name.mid( colon + 1 ).toUtf8().constData(),
                    PJ_CATEGORY_ELLIPSOID, 0, nullptr );
    if ( !ellipsoid )
      return false;
    int computed = 0;
    const bool ok = proj_ellipsoid_get_parameters( ctx, ellipsoid, &a, &b, &computed, &invf );
    proj_destroy( ellipsoid );
    return ok;
  }

  bool validAxes( double a, double b )
  {
    // Accepts spheres (b equal to a) and ellipsoids flattened at the poles. NaN, infinite, zero
    // and negative axes are refused, so the later divisions by a are defined.
    return std::isfinite( a ) && std::isfinite( b ) && a > 0 && b > 0 && b <= a;
  }

  QString formatMeasure( double value, int decimals, const QString &unit )
  {
    return QLocale().toString( value, 'f', orvDecimals( decimals ) ) + unit;
  }
}

// With GEO_NONE as the ellipsoid, measurements stay planar until setEllipsoid() succeeds, even if
// ellipsoidal mode is on.
OrvDistanceArea::OrvDistanceArea()
  : mCoordTransform( new OrvCoordinateTransform() )
  , mEllipsoid( GEO_NONE )
  , mGeodesic( new Geodesic )
{
  computeAreaInit();
  setSourceCrs( OrvCRSCache::instance()->crsBySrsId( GEOCRS_ID ) );
}

OrvDistanceArea::~OrvDistanceArea()
{
  delete mCoordTransform;
  delete mGeodesic;
}

// Transform and geodesic data are duplicated, not shared, because the destructor of each object
// deletes its own.
OrvDistanceArea::OrvDistanceArea( const OrvDistanceArea &origDA )
  : mCoordTransform( origDA.mCoordTransform->clone() )
  , mEllipsoidalMode( origDA.mEllipsoidalMode )
  , mEllipsoid( origDA.mEllipsoid )
  , mSemiMajor( origDA.mSemiMajor )
  , mSemiMinor( origDA.mSemiMinor )
  , mInvFlattening( origDA.mInvFlattening )
  , mGeodesic( new Geodesic( *origDA.mGeodesic ) )
{
}

OrvDistanceArea &OrvDistanceArea::operator=( const OrvDistanceArea &origDA )
{
  if ( this == &origDA )
    return *this;
  // The clone is made before the old transform is deleted, so that a throwing clone leaves this
  // object intact.
  OrvCoordinateTransform *t = origDA.mCoordTransform->clone();
  delete mCoordTransform;
  mCoordTransform = t;
  mEllipsoidalMode = origDA.mEllipsoidalMode;
  mEllipsoid = origDA.mEllipsoid;
  mSemiMajor = origDA.mSemiMajor;
  mSemiMinor = origDA.mSemiMinor;
  mInvFlattening = origDA.mInvFlattening;
  *mGeodesic = *origDA.mGeodesic;
  return *this;
}

void OrvDistanceArea::setEllipsoidalMode( bool flag )
{
  mEllipsoidalMode = flag;
}

bool OrvDistanceArea::willUseEllipsoid() const
{
  // Mode and ellipsoid must both be set. The measuring methods and lengthUnits() and areaUnits()
  // ask this same question, which keeps a value and its reported unit in agreement.
  return mEllipsoidalMode && mEllipsoid != GEO_NONE;
}

void OrvDistanceArea::setSourceCrs( long srsid )
{
  setSourceCrs( OrvCRSCache::instance()->crsBySrsId( srsid ) );
}

void OrvDistanceArea::setSourceCrs( const OrvCoordinateReferenceSystem &srcCRS )
{
  // The source must be set first, since updateDestination() reads it back from the transform to
  // choose the destination.
  mCoordTransform->setSourceCrs( srcCRS );
  updateDestination();
}

void OrvDistanceArea::setSourceAuthId( const QString &authid )
{
  setSourceCrs( OrvCRSCache::instance()->crsByOgcWmsCrs( authid ) );
}

long OrvDistanceArea::sourceCrs() const
{
  return mCoordTransform->sourceCrs().srsid();
}

long OrvDistanceArea::sourceCrsId() const
{
  return mCoordTransform->sourceCrs().srsid();
}

bool OrvDistanceArea::geographic() const
{
  return mCoordTransform->sourceCrs().geographicFlag();
}

// Takes GEO_NONE, "PARAMETER:a:b" with the two semi-axes, or a name that ellipsoidAxes() can
// resolve. The axes are checked before any member is assigned, so a false result leaves the
// previous ellipsoid in force.
bool OrvDistanceArea::setEllipsoid( const QString &ellipsoid )
{
  const QString name = ellipsoid.trimmed();
  if ( name.compare( GEO_NONE, Qt::CaseInsensitive ) == 0 )
  {
    mEllipsoid = GEO_NONE;
    // Negative axes mark that none are set; computeAreaInit() then falls back to its fixed
    // ellipsoid.
    mSemiMajor = mSemiMinor = mInvFlattening = -1.0;
    updateDestination();
    return true;
  }
  static const QRegularExpression parameters( QStringLiteral( "^PARAMETER:([^:]+):([^:]+)$" ), QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch m = parameters.match( name );
  // Text of this form is settled here: if either part is not a number the call fails, and the text
  // is not tried as an ellipsoid name.
  if ( m.hasMatch() )
  {
    bool okA = false, okB = false;
    const double a = m.captured( 1 ).toDouble( &okA );
    const double b = m.captured( 2 ).toDouble( &okB );
    return okA && okB && setEllipsoid( a, b );
  }
  double a = 0, b = 0, invf = 0;
  if ( name.isEmpty() || !ellipsoidAxes( name, a, b, invf ) || !validAxes( a, b ) )
    return false;
  mEllipsoid = name;
  mSemiMajor = a;
  mSemiMinor = b;
  // Uses the inverse flattening that was looked up, or derives it when there is none: a = 100 and
  // b = 99 give 100. A sphere would divide by zero, so 0 stands for no flattening.
  mInvFlattening = invf > 0 ? invf : ( a == b ? 0.0 : a / ( a - b ) );
  updateDestination();
  return true;
}

bool OrvDistanceArea::setEllipsoid( double semiMajor, double semiMinor )
{
  if ( !validAxes( semiMajor, semiMinor ) )
    return false;
  // Seventeen significant digits let a double survive the trip through text, so passing this name
  // to the other setEllipsoid() restores the same axes.
  mEllipsoid = QStringLiteral( "PARAMETER:%1:%2" ).arg( semiMajor, 0, 'g', 17 ).arg( semiMinor, 0, 'g', 17 );
  mSemiMajor = semiMajor;
  mSemiMinor = semiMinor;
  mInvFlattening = semiMajor == semiMinor ? 0.0 : semiMajor / ( semiMajor - semiMinor );
  updateDestination();
  return true;
}

void OrvDistanceArea::updateDestination()
{
  // Done before the early return below, so the geodesic data follows the axes even when no
  // geographic destination is needed.
  computeAreaInit();
  const OrvCoordinateReferenceSystem source = mCoordTransform->sourceCrs();
  // Without an ellipsoid or a valid source, source and destination are the same CRS.
  if ( mEllipsoid == GEO_NONE || !source.isValid() )
  {
    mCoordTransform->setDestCRS( source );
    return;
  }
  // Points go to longitude and latitude in the source's own geographic CRS
  // (no datum shift) and are then measured on the chosen ellipsoid.
  OrvCoordinateReferenceSystem dest;
  const QString geographicId = source.geographicCRSAuthId();
  // Three ways to the geographic CRS, in order: its authority id, the geodetic CRS that PROJ
  // extracts from the source, passed on as WKT, and last a plain longitude/latitude definition
  // built from the chosen axes.
  if ( geographicId.isEmpty() || !dest.createFromOgcWmsCrs( geographicId ) )
  {
    PJ_CONTEXT *ctx = OrvProjContext::get();
    PJ *crs = source.createProjObject( ctx );
    PJ *geodetic = crs ? proj_crs_get_geodetic_crs( ctx, crs ) : nullptr;
    const char *options[] = { "MULTILINE=NO", nullptr };
    const char *wkt = geodetic ? proj_as_wkt( ctx, geodetic, PJ_WKT2_2019, options ) : nullptr;
    if ( !wkt || !dest.createFromWkt( QString::fromUtf8( wkt ) ) )
      dest.createFromProj4( QStringLiteral( "+proj=longlat +a=%1 +b=%2 +no_defs" )
                            .arg( mSemiMajor, 0, 'g', 17 ).arg( mSemiMinor, 0, 'g', 17 ) );
    // The WKT text belongs to the geodetic object, so that object may be destroyed only after
    // createFromWkt() has read it.
    proj_destroy( geodetic );
    proj_destroy( crs );
  }
  mCoordTransform->setDestCRS( dest );
}

void OrvDistanceArea::computeAreaInit()
{
  // geod_init() wants the flattening itself, (a - b) / a, not the inverse kept in mInvFlattening:
  // a = 100 and b = 99 give 0.01, and a sphere gives 0.
  if ( mSemiMajor > 0 && mSemiMinor > 0 )
    geod_init( &mGeodesic->g, mSemiMajor, mSemiMajor == mSemiMinor ? 0.0 : ( mSemiMajor - mSemiMinor ) / mSemiMajor );
  else
    geod_init( &mGeodesic->g, 6378137.0, 1.0 / 298.257223563 );
}

// Returns the points in the same order with longitude as x and latitude as y. All go through the
// transform in one call, and z stays empty because the points carry no height here.
QList<OrvPoint> OrvDistanceArea::toGeographic( const QList<OrvPoint> &points ) const
{
  const int n = points.size();
  QVector<double> x( n ), y( n ), z;
  for ( int i = 0; i < n; ++i )
  {
    x[i] = points.at( i ).x();
    y[i] = points.at( i ).y();
  }
  mCoordTransform->transformInPlace( x, y, z );
  QList<OrvPoint> result;
  result.reserve( n );
  for ( int i = 0; i < n; ++i )
    result.append( OrvPoint( x[i], y[i] ) );
  return result;
}

// With Any, the kind of geometry decides: a line gives its length and a polygon its area. A null
// geometry measures 0, as in the three methods below.
double OrvDistanceArea::measure( const OrvGeometry *geometry ) const
{
  return geometry ? measureGeometry( *geometry, Any ) : 0.0;
}

double OrvDistanceArea::measureArea( const OrvGeometry *geometry ) const
{
  return geometry ? measureGeometry( *geometry, Area ) : 0.0;
}

double OrvDistanceArea::measureLength( const OrvGeometry *geometry ) const
{
  return geometry ? measureGeometry( *geometry, Length ) : 0.0;
}

double OrvDistanceArea::measurePerimeter( const OrvGeometry *geometry ) const
{
  return geometry ? measureGeometry( *geometry, Perimeter ) : 0.0;
}

// A quantity that does not fit the kind of geometry gives 0 and no error, such as the length of a
// polygon or the area of a point. This lets a mixed collection be summed member by member, with
// the unsuited ones adding nothing.
double OrvDistanceArea::measureGeometry( const OrvGeometry &geometry, Measure what ) const
{
  if ( geometry.isEmpty() )
    return 0.0;
  // Ring 0 is the exterior and the others are holes. A 10 by 10 square with a 2 by 2 hole has an
  // area of 100 - 4 = 96, but a perimeter of 40 + 8 = 48, since hole edges count too.
  // measurePolygon() is unsigned, so the direction of a ring does not matter.
  auto polygon = [this, what]( const OrvPolygon &rings )
  {
    double total = 0.0;
    for ( int i = 0; i < rings.size(); ++i )
    {
      const QList<OrvPoint> ring = rings.at( i ).toList();
      if ( what == Perimeter )
        total += measureLine( ring );
      else
        total += ( i == 0 ? 1.0 : -1.0 ) * measurePolygon( ring );
    }
    // Holes that together exceed the exterior would give a negative area; it is cut to 0.
    return what == Perimeter ? total : std::max( 0.0, total );
  };
  switch ( geometry.type() )
  {
    case Orvo::Line:
    {
      if ( what != Length && what != Any )
        return 0.0;
      if ( !geometry.isMultipart() )
        return measureLine( geometry.asPolyline().toList() );
      double total = 0.0;
      for ( const OrvPolyline &line : geometry.asMultiPolyline() )
        total += measureLine( line.toList() );
      return total;
    }
    case Orvo::Polygon:
    {
      if ( what == Length )
        return 0.0;
      if ( !geometry.isMultipart() )
        return polygon( geometry.asPolygon() );
      double total = 0.0;
      for ( const OrvPolygon &part : geometry.asMultiPolygon() )
        total += polygon( part );
      return total;
    }
    case Orvo::UnknownGeometry:
    {
      // A collection: the sum over its members.
      double total = 0.0;
      for ( const OrvGeometry &member : geometry.asGeometryCollection() )
        total += measureGeometry( member, what );
      return total;
    }
    case Orvo::Point:
    case Orvo::NoGeometry:
      break;
  }
  return 0.0;
}

double OrvDistanceArea::measureLine( const QList<OrvPoint> &points ) const
{
  if ( points.size() < 2 )
    return 0.0;
  // The conversion happens once, here, because computeDistance() treats its points as longitude
  // and latitude whenever the ellipsoid is in use.
  return computeDistance( willUseEllipsoid() ? toGeographic( points ) : points );
}

double OrvDistanceArea::measureLine( const OrvPoint &p1, const OrvPoint &p2 ) const
{
  return measureLine( QList<OrvPoint>() << p1 << p2 );
}

double OrvDistanceArea::measurePolygon( const QList<OrvPoint> &points ) const
{
  // Fewer than three points enclose nothing, so they are not even transformed.
  if ( points.size() < 3 )
    return 0.0;
  if ( willUseEllipsoid() )
    return computePolygonArea( toGeographic( points ) );
  return computePolygonFlatArea( points );
}

double OrvDistanceArea::bearing( const OrvPoint &p1, const OrvPoint &p2 ) const
{
  if ( willUseEllipsoid() )
  {
    const QList<OrvPoint> geo = toGeographic( QList<OrvPoint>() << p1 << p2 );
    double course1 = 0;
    computeDistanceBearing( geo.at( 0 ), geo.at( 1 ), &course1 );
    return course1;
  }
  // The arguments are swapped from the usual y, x order to give an angle clockwise from the y
  // axis: from (0, 0) to (1, 0) it is pi / 2. The geodesic branch also returns radians, clockwise
  // from north.
  return std::atan2( p2.x() - p1.x(), p2.y() - p1.y() );
}

double OrvDistanceArea::computeDistanceBearing( const OrvPoint &p1, const OrvPoint &p2, double *course1, double *course2 ) const
{
  double s12 = 0, azi1 = 0, azi2 = 0;
  // The library takes latitude before longitude, so y precedes x. Angles go in and come out in
  // degrees, while the distance is in the unit of the semi-major axis.
  geod_inverse( &mGeodesic->g, p1.y(), p1.x(), p2.y(), p2.x(), &s12, &azi1, &azi2 );
  if ( course1 )
    *course1 = azi1 * M_PI / 180.0;
  if ( course2 )
  {
    // The bearing back from p2 to p1.
    double back = azi2 + 180.0;
    // azi2 is the direction of travel on arrival at p2, and half a turn reverses it. Whole turns
    // are removed to stay within -180 to 180: an azi2 of 90 becomes 270 and then -90.
    if ( back > 180.0 )
      back -= 360.0;
    *course2 = back * M_PI / 180.0;
  }
  return s12;
}

double OrvDistanceArea::computeDistanceFlat( const OrvPoint &p1, const OrvPoint &p2 ) const
{
  return std::hypot( p2.x() - p1.x(), p2.y() - p1.y() );
}

double OrvDistanceArea::computeDistance( const QList<OrvPoint> &points ) const
{
  double total = 0.0;
  const bool geodesic = willUseEllipsoid();
  for ( int i = 1; i < points.size(); ++i )
    total += geodesic ? computeDistanceBearing( points.at( i - 1 ), points.at( i ) ) : computeDistanceFlat( points.at( i - 1 ), points.at( i ) );
  return total;
}

double OrvDistanceArea::computePolygonArea( const QList<OrvPoint> &points ) const
{
  if ( !willUseEllipsoid() )
    return computePolygonFlatArea( points );
  geod_polygon polygon;
  // The 0 asks for a closed polygon and not a polyline; the library joins the last point to the
  // first itself.
  geod_polygon_init( &polygon, 0 );
  int n = points.size();
  // A closing point repeating the first adds nothing.
  if ( n > 1 && points.first().x() == points.last().x() && points.first().y() == points.last().y() )
    --n;
  for ( int i = 0; i < n; ++i )
    geod_polygon_addpoint( &mGeodesic->g, &polygon, points.at( i ).y(), points.at( i ).x() );
  double area = 0, perimeter = 0;
  // The 0 keeps counter-clockwise as positive, and the 1 asks for a signed area. A clockwise ring
  // therefore comes out negative, not as the rest of the globe, and fabs() below removes the sign.
  geod_polygon_compute( &mGeodesic->g, &polygon, 0, 1, &area, &perimeter );
  return std::fabs( area );
}

double OrvDistanceArea::computePolygonFlatArea( const QList<OrvPoint> &points ) const
{
  const int n = points.size();
  if ( n < 3 )
    return 0.0;
  double twice = 0.0;
  for ( int i = 0; i < n; ++i )
  {
    const OrvPoint &a = points.at( i );
    // The modulo joins the last point to the first. The square (0,0), (2,0), (2,2), (0,2) adds 0 +
    // 4 + 4 + 0 = 8, halved to 4. If the ring already repeats its first point, the extra term is
    // 0.
    const OrvPoint &b = points.at( ( i + 1 ) % n );
    twice += a.x() * b.y() - b.x() * a.y();
  }
  return std::fabs( twice ) / 2.0;
}

// u is a distance unit even for an area; it is mapped to the matching area unit first.
QString OrvDistanceArea::textUnit( double value, int decimals, Orvo::UnitType u, bool isArea, bool keepBaseUnit )
{
  if ( isArea )
    return formatArea( value, decimals, OrvUnitTypes::distanceToAreaUnit( u ), keepBaseUnit );
  return formatDistance( value, decimals, u, keepBaseUnit );
}

QString OrvDistanceArea::formatDistance( double distance, int decimals, Orvo::UnitType unit, bool keepBaseUnit )
{
  // Limits are tested on the absolute value, but the signed one is printed, so -1500 m becomes
  // -1.5 km. Unless keepBaseUnit is set, 0.05 m is shown as 5 cm and 0.005 m as 5 mm, while zero
  // keeps its unit.
  const double d = std::fabs( distance );
  switch ( unit )
  {
    case Orvo::Meters:
      if ( keepBaseUnit || d == 0.0 )
        return formatMeasure( distance, decimals, QStringLiteral( " m" ) );
      if ( d >= 1000.0 )
        return formatMeasure( distance / 1000.0, decimals, QStringLiteral( " km" ) );
      if ( d < 0.01 )
        return formatMeasure( distance * 1000.0, decimals, QStringLiteral( " mm" ) );
      if ( d < 0.1 )
        return formatMeasure( distance * 100.0, decimals, QStringLiteral( " cm" ) );
      return formatMeasure( distance, decimals, QStringLiteral( " m" ) );
    case Orvo::Kilometers:
      if ( keepBaseUnit || d >= 1.0 || d == 0.0 )
        return formatMeasure( distance, decimals, QStringLiteral( " km" ) );
      return formatMeasure( distance * 1000.0, decimals, QStringLiteral( " m" ) );
    case Orvo::Feet:
      // A mile is 5280 feet or 1760 yards. Exactly one mile is still shown in the smaller unit;
      // anything longer switches to miles.
      if ( keepBaseUnit || d <= 5280.0 )
        return formatMeasure( distance, decimals, QStringLiteral( " ft" ) );
      return formatMeasure( distance / 5280.0, decimals, QStringLiteral( " mi" ) );
    case Orvo::Yards:
      if ( keepBaseUnit || d <= 1760.0 )
        return formatMeasure( distance, decimals, QStringLiteral( " yd" ) );
      return formatMeasure( distance / 1760.0, decimals, QStringLiteral( " mi" ) );
    case Orvo::Miles:
      if ( keepBaseUnit || d >= 1.0 || d == 0.0 )
        return formatMeasure( distance, decimals, QStringLiteral( " mi" ) );
      return formatMeasure( distance * 5280.0, decimals, QStringLiteral( " ft" ) );
    case Orvo::NauticalMiles:
      return formatMeasure( distance, decimals, QStringLiteral( " NM" ) );
    case Orvo::Degrees:
      return formatMeasure( distance, decimals, d == 1.0 ? QStringLiteral( " degree" ) : QStringLiteral( " degrees" ) );
    case Orvo::UnknownUnit:
      break;
  }
  return formatMeasure( distance, decimals, QString() );
}

QString OrvDistanceArea::formatArea( double area, int decimals, OrvUnitTypes::AreaUnit unit, bool keepBaseUnit )
{
  const double a = std::fabs( area );
  // Converts the signed area, not the absolute value a that picks the unit.
  auto in = [area]( OrvUnitTypes::AreaUnit from, OrvUnitTypes::AreaUnit to )
  {
    return area * OrvUnitTypes::fromUnitToUnitFactor( from, to );
  };
  switch ( unit )
  {
    case OrvUnitTypes::SquareMeters:
      if ( keepBaseUnit )
        return formatMeasure( area, decimals, QStringLiteral( " m²" ) );
      // Both limits are exclusive: 10000 m² stays in square metres, while 25000 m² is shown as 2.5
      // ha.
      if ( a > 1000000.0 )
        return formatMeasure( in( unit, OrvUnitTypes::SquareKilometers ), decimals, QStringLiteral( " km²" ) );
      if ( a > 10000.0 )
        return formatMeasure( in( unit, OrvUnitTypes::Hectares ), decimals, QStringLiteral( " ha" ) );
      return formatMeasure( area, decimals, QStringLiteral( " m²" ) );
    case OrvUnitTypes::SquareKilometers:
      // Below a hundredth of the unit the smaller one reads better: 0.005 km² becomes 5000 m².
      // Zero is excepted and keeps its unit.
      if ( keepBaseUnit || a >= 0.01 || a == 0.0 )
        return formatMeasure( area, decimals, QStringLiteral( " km²" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareMeters ), decimals, QStringLiteral( " m²" ) );
    case OrvUnitTypes::SquareFeet:
      // The limit is 5280 squared, one square mile in square feet; for yards below it is 1760
      // squared.
      if ( keepBaseUnit || a <= 27878400.0 )
        return formatMeasure( area, decimals, QStringLiteral( " ft²" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareMiles ), decimals, QStringLiteral( " mi²" ) );
    case OrvUnitTypes::SquareYards:
      if ( keepBaseUnit || a <= 3097600.0 )
        return formatMeasure( area, decimals, QStringLiteral( " yd²" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareMiles ), decimals, QStringLiteral( " mi²" ) );
    case OrvUnitTypes::SquareMiles:
      if ( keepBaseUnit || a >= 0.01 || a == 0.0 )
        return formatMeasure( area, decimals, QStringLiteral( " mi²" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareFeet ), decimals, QStringLiteral( " ft²" ) );
    case OrvUnitTypes::Hectares:
      if ( keepBaseUnit || a >= 0.01 || a == 0.0 )
        return formatMeasure( area, decimals, QStringLiteral( " ha" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareMeters ), decimals, QStringLiteral( " m²" ) );
    case OrvUnitTypes::Acres:
      if ( keepBaseUnit || a >= 0.01 || a == 0.0 )
        return formatMeasure( area, decimals, QStringLiteral( " ac" ) );
      return formatMeasure( in( unit, OrvUnitTypes::SquareFeet ), decimals, QStringLiteral( " ft²" ) );
    case OrvUnitTypes::SquareNauticalMiles:
      return formatMeasure( area, decimals, QStringLiteral( " NM²" ) );
    case OrvUnitTypes::SquareDegrees:
      return formatMeasure( area, decimals, QStringLiteral( " deg²" ) );
    case OrvUnitTypes::UnknownAreaUnit:
      break;
  }
  return formatMeasure( area, decimals, QString() );
}

void OrvDistanceArea::convertMeasurement( double &measure, Orvo::UnitType &measureUnits, Orvo::UnitType displayUnits, bool isArea ) const
{
  // Geodesic measurements are in metres, whatever the source CRS's units.
  if ( willUseEllipsoid() )
    measureUnits = Orvo::Meters;
  // An unknown unit leaves the value unconverted, though measureUnits may already have been set to
  // metres above.
  if ( measureUnits == Orvo::UnknownUnit || displayUnits == Orvo::UnknownUnit )
    return;
  double factor = OrvUnitTypes::fromUnitToUnitFactor( measureUnits, displayUnits );
  // The factor is between distance units, so an area needs its square: from metres to kilometres
  // it is 0.001, and 2000000 m² times 0.000001 gives 2 km².
  if ( isArea )
    factor *= factor;
  measure *= factor;
  measureUnits = displayUnits;
}

Orvo::UnitType OrvDistanceArea::lengthUnits() const
{
  return willUseEllipsoid() ? Orvo::Meters : mCoordTransform->sourceCrs().mapUnits();
}

OrvUnitTypes::AreaUnit OrvDistanceArea::areaUnits() const
{
  return willUseEllipsoid() ? OrvUnitTypes::SquareMeters : OrvUnitTypes::distanceToAreaUnit( mCoordTransform->sourceCrs().mapUnits() );
}

double OrvDistanceArea::convertLengthMeasurement( double length, Orvo::UnitType toUnits ) const
{
  const Orvo::UnitType from = lengthUnits();
  // A length in an unknown unit, or wanted in one, is returned unchanged, so the caller cannot
  // tell from the result that nothing was converted.
  if ( from == toUnits || from == Orvo::UnknownUnit || toUnits == Orvo::UnknownUnit )
    return length;
  return length * OrvUnitTypes::fromUnitToUnitFactor( from, toUnits );
}

double OrvDistanceArea::convertAreaMeasurement( double area, OrvUnitTypes::AreaUnit toUnits ) const
{
  const OrvUnitTypes::AreaUnit from = areaUnits();
  if ( from == toUnits || from == OrvUnitTypes::UnknownAreaUnit || toUnits == OrvUnitTypes::UnknownAreaUnit )
    return area;
  // This factor is already between area units and is not squared, unlike the one in
  // convertMeasurement().
  return area * OrvUnitTypes::fromUnitToUnitFactor( from, toUnits );
}
