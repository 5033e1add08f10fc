#include "orvvectorsimplifymethod.h"

OrvVectorSimplifyMethod::OrvVectorSimplifyMethod()
  : mSimplifyHints( GeometrySimplification )
{
}
