#include "crs/orvbearingutils.h"

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "runtime/orvexception.h"
#include "types/orvpoint.h"

double OrvBearingUtils::bearingTrueNorth( const OrvCoordinateReferenceSystem &crs, const OrvPoint &point )
{
  if ( !crs.isValid() )
    throw OrvException( QStringLiteral( "Invalid coordinate reference system" ) );
  if ( crs.geographicFlag() )
    return 0.0;

  OrvCoordinateReferenceSystem wgs84;
  wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  OrvCoordinateTransform transform( crs, wgs84 );

  // Step a little towards the nearer pole's opposite and see where that
  // lands in the CRS: the way to it is true north (or south).
  const OrvPoint geo = transform.transform( point );
  const double step = 0.0001;
  const bool nearNorthPole = geo.y() + step > 90.0;
  const OrvPoint other = transform.transform( geo.x(), nearNorthPole ? geo.y() - step : geo.y() + step,
                                              OrvCoordinateTransform::ReverseTransform );
  double bearing = point.azimuth( other );
  if ( nearNorthPole )
    bearing += bearing > 0 ? -180.0 : 180.0;
  return bearing;
}
