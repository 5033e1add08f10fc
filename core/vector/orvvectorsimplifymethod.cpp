/*
 * Starts a simplify method with geometry simplification on and antialiasing simplification off.
 */
#include "vector/orvvectorsimplifymethod.h"

OrvVectorSimplifyMethod::OrvVectorSimplifyMethod()
  : mSimplifyHints( GeometrySimplification )
{
}
