/*
 * Compares two map unit scales, doubles within a tiny absolute tolerance and flags exactly.
 */
#include "types/orvmapunitscale.h"

#include <cfloat>

namespace
{
  // Near zero within four machine epsilons; NaN never is.
  bool nearZero( double d )
  {
    const double eps = 4 * DBL_EPSILON;
    return -eps < d && d <= eps;
  }
}

bool OrvMapUnitScale::operator==( const OrvMapUnitScale &other ) const
{
  // Size limits count even when disabled: 1 mm and 2 mm with both flags off are unequal.
  return nearZero( minScale - other.minScale ) && nearZero( maxScale - other.maxScale )
         && minSizeMMEnabled == other.minSizeMMEnabled && nearZero( minSizeMM - other.minSizeMM )
         && maxSizeMMEnabled == other.maxSizeMMEnabled && nearZero( maxSizeMM - other.maxSizeMM );
}
