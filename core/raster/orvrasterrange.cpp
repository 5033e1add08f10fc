/*
 * Compares value ranges bound by bound through a shared helper and tests a value against a list of
 * closed ranges.
 */
#include "raster/orvrasterrange.h"
#include "raster/orvrastervalues_p.h"

#include <cmath>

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
  return OrvRasterValues::boundsEqual( mMin, o.mMin ) && OrvRasterValues::boundsEqual( mMax, o.mMax );
}

bool OrvRasterRange::contains( double value, const OrvRasterRangeList &rangeList )
{
  for ( const OrvRasterRange &range : rangeList )
  {
    // A NaN value fails both comparisons, so no range contains it.
    if ( value >= range.min() && value <= range.max() )
      return true;
  }
  return false;
}
