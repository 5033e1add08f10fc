#include "raster/orvrasterrange.h"

#include <cmath>

namespace
{
  const double RANGE_EPSILON = 8.881784197001252e-16; // 2^-50

  bool nearlyEqual( double a, double b )
  {
    const double d = a - b;
    return d > -RANGE_EPSILON && d <= RANGE_EPSILON;
  }
}

OrvRasterRange::OrvRasterRange()
  : mMin( 0 )
  , mMax( 0 )
{
}

OrvRasterRange::OrvRasterRange( double min, double max )
  : mMin( min )
  , mMax( max )
{
}

bool OrvRasterRange::operator==( const OrvRasterRange &o ) const
{
  return nearlyEqual( mMin, o.mMin ) && nearlyEqual( mMax, o.mMax );
}

bool OrvRasterRange::contains( double value, const OrvRasterRangeList &rangeList )
{
  for ( const OrvRasterRange &range : rangeList )
  {
    if ( value >= range.min() && value <= range.max() )
      return true;
  }
  return false;
}
