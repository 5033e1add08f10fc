/*
 * Compares simplification settings and turns them into a simplifier object, chosen by method type
 * and given the tolerance.
 */
#include "geometry/orvsimplifymethod.h"

#include "geometry/orvgeometrysimplifier.h"

OrvSimplifyMethod::OrvSimplifyMethod() = default;

bool OrvSimplifyMethod::operator==( const OrvSimplifyMethod &v ) const
{
  // The tolerances are compared exactly, so values that differ by rounding make the settings
  // unequal.
  return mMethodType == v.mMethodType && mTolerance == v.mTolerance && mThreshold == v.mThreshold
         && mForceLocalOptimization == v.mForceLocalOptimization;
}

OrvAbstractGeometrySimplifier *OrvSimplifyMethod::createGeometrySimplifier( const OrvSimplifyMethod &simplifyMethod )
{
  switch ( simplifyMethod.methodType() )
  {
    case OptimizeForRendering:
      return new OrvMapToPixelSimplifier( OrvMapToPixelSimplifier::SimplifyGeometry, simplifyMethod.tolerance() );
    case PreserveTopology:
      return new OrvTopologyPreservingSimplifier( simplifyMethod.tolerance() );
    case NoSimplification:
      break;
  }
  // Also reached for a value outside the enum, so callers must check for null.
  return nullptr;
}
