/*
 * Compares simplify methods field by field; tolerance and threshold are compared directly, with no
 * margin for rounding.
 */
#include "orvsimplifymethod.h"

OrvSimplifyMethod::OrvSimplifyMethod() = default;

bool OrvSimplifyMethod::operator==( const OrvSimplifyMethod &v ) const
{
  return mMethodType == v.mMethodType && mTolerance == v.mTolerance && mThreshold == v.mThreshold
         && mForceLocalOptimization == v.mForceLocalOptimization;
}
