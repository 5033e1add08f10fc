/*
 * Turns the width of a map extent into metres and divides it by the width of the canvas in metres,
 * which gives the scale denominator. calculate() picks the conversion by map unit; degrees go
 * through calculateGeographicDistance(), the one path where latitude matters.
 */
#include "rendering/orvscalecalculator.h"

#include <algorithm>
#include <cmath>

namespace
{
  const double INCHES_PER_METRE = 1 / 0.0254;
  // WGS 84.
  const double SEMI_MAJOR = 6378137.0;
  const double FLATTENING = 1 / 298.257223563;
}

OrvScaleCalculator::OrvScaleCalculator( double dpi, Orvo::UnitType mapUnits )
  : mDpi( dpi )
  , mMapUnits( mapUnits )
{
}

double OrvScaleCalculator::calculate( const OrvRectangle &mapExtent, int canvasWidth ) const
{
  // The negated test also turns away a NaN resolution, which mDpi <= 0 would let through.
  if ( canvasWidth <= 0 || !( mDpi > 0 ) || !mapExtent.isFinite() )
    return 0;
  double metres = 0;
  switch ( mMapUnits )
  {
    case Orvo::Degrees:
      metres = calculateGeographicDistance( mapExtent );
      break;
    case Orvo::Feet:
      metres = mapExtent.width() * 0.3048;
      break;
    case Orvo::NauticalMiles:
      metres = mapExtent.width() * 1852.0;
      break;
    case Orvo::Kilometers:
      metres = mapExtent.width() * 1000.0;
      break;
    case Orvo::Yards:
      metres = mapExtent.width() * 0.9144;
      break;
    case Orvo::Miles:
      metres = mapExtent.width() * 1609.344;
      break;
    case Orvo::Meters:
    case Orvo::UnknownUnit:
    default:
      metres = mapExtent.width();
      break;
  }
  // Metres on the map over metres on the output.
  return metres * INCHES_PER_METRE * mDpi / canvasWidth;
}

double OrvScaleCalculator::calculateGeographicDistance( const OrvRectangle &mapExtent ) const
{
  // The clamp keeps the cosine below from turning negative when the middle of the extent lies past
  // a pole.
  const double lat = std::clamp( ( mapExtent.yMinimum() + mapExtent.yMaximum() ) / 2.0, -90.0, 90.0 ) * M_PI / 180.0;
  const double e2 = FLATTENING * ( 2 - FLATTENING );
  const double s = std::sin( lat );
  // Radius of the parallel: the prime vertical radius of curvature times cos(latitude).
  const double parallelRadius = SEMI_MAJOR * std::cos( lat ) / std::sqrt( 1 - e2 * s * s );
  // At the equator one degree gives 6378137 * pi / 180, about 111319 metres.
  return std::fabs( mapExtent.width() ) * M_PI / 180.0 * parallelRadius;
}
