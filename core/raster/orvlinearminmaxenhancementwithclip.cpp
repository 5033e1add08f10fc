/*
 * Takes the level from the base class's stretched() and adds a range test with which callers can
 * leave cells out.
 */
#include "raster/orvlinearminmaxenhancementwithclip.h"

#include <cmath>

OrvLinearMinMaxEnhancementWithClip::OrvLinearMinMaxEnhancementWithClip( Orvo::DataType dataType, double minimumValue, double maximumValue )
  : OrvContrastEnhancementFunction( dataType, minimumValue, maximumValue )
{
}

int OrvLinearMinMaxEnhancementWithClip::enhance( double value )
{
  return stretched( value );
}

bool OrvLinearMinMaxEnhancementWithClip::isValueInDisplayableRange( double value )
{
  // Both limits count as displayable; NaN does not.
  return !std::isnan( value ) && value >= mMinimumValue && value <= mMaximumValue;
}
