/*
 * Passes values on through the base class's unstretched() and reports as displayable those from
 * minimum to maximum, both ends included; enhance() does not test the range itself.
 */
#include "raster/orvcliptominmaxenhancement.h"

#include <cmath>

OrvClipToMinMaxEnhancement::OrvClipToMinMaxEnhancement( Orvo::DataType dataType, double minimumValue, double maximumValue )
  : OrvContrastEnhancementFunction( dataType, minimumValue, maximumValue )
{
}

int OrvClipToMinMaxEnhancement::enhance( double value )
{
  return unstretched( value );
}

bool OrvClipToMinMaxEnhancement::isValueInDisplayableRange( double value )
{
  return !std::isnan( value ) && value >= mMinimumValue && value <= mMaximumValue;
}
