#include "raster/orvrasterhistogram.h"

namespace
{
  bool nearlyEqual( double a, double b )
  {
    const double eps = 8.881784197001252e-16; // 2^-50
    const double d = a - b;
    return d > -eps && d <= eps;
  }
}

bool OrvRasterHistogram::operator==( const OrvRasterHistogram &h ) const
{
  return h.bandNumber == bandNumber && h.binCount == binCount && h.includeOutOfRange == includeOutOfRange
         && nearlyEqual( h.maximum, maximum ) && nearlyEqual( h.minimum, minimum ) && h.extent == extent
         && h.width == width && h.height == height;
}
