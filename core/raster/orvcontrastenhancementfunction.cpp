/*
 * Computes display values in two ways, from the whole range of the data type or from the chosen
 * minimum and maximum. The base class uses the first; the second is there for derived kinds. Both
 * round to the nearest integer and clamp to 0 to 255, and both turn NaN into 0 before any
 * conversion to int.
 */
#include "raster/orvcontrastenhancementfunction.h"

#include <cmath>

#include <QtGlobal>

#include "raster/orvcontrastenhancement.h"

OrvContrastEnhancementFunction::OrvContrastEnhancementFunction( Orvo::DataType dataType, double minimumValue, double maximumValue )
  : mDataType( dataType )
  , mMinimumValue( minimumValue )
  , mMaximumValue( maximumValue )
  , mMinimumMaximumRange( maximumValue - minimumValue )
{
}

void OrvContrastEnhancementFunction::setMaximumValue( double value )
{
  // stretched() divides by the stored range, so it has to follow each change of a limit.
  mMaximumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

void OrvContrastEnhancementFunction::setMinimumValue( double value )
{
  mMinimumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

int OrvContrastEnhancementFunction::unstretched( double value ) const
{
  if ( std::isnan( value ) )
    return 0;
  const double lo = OrvContrastEnhancement::minimumValuePossible( mDataType );
  const double hi = OrvContrastEnhancement::maximumValuePossible( mDataType );
  double v;
  if ( mDataType == Orvo::Byte || hi <= lo )
    v = value;
  else
    v = 255.0 * ( value / 2 - lo / 2 ) / ( hi / 2 - lo / 2 ); // halves: the span of Float64 overflows
  // Clamped before the cast, since converting a double outside the range of int is undefined. For
  // UInt16, 32768 gives about 127.502 and so 128.
  return static_cast<int>( qBound( 0.0, std::round( v ), 255.0 ) );
}

int OrvContrastEnhancementFunction::stretched( double value ) const
{
  if ( std::isnan( value ) )
    return 0;
  double v;
  // With limits 100 and 200, 150 gives 127.5 and rounds to 128, and 250 is clamped to 255. Equal
  // or reversed limits would divide by zero or flip the scale, so the minimum becomes a threshold:
  // with both at 100, 99 gives 0 and 100 gives 255.
  if ( mMinimumMaximumRange > 0 )
    v = 255.0 * ( value - mMinimumValue ) / mMinimumMaximumRange;
  else
    v = value < mMinimumValue ? 0.0 : 255.0;
  return static_cast<int>( qBound( 0.0, std::round( v ), 255.0 ) );
}

int OrvContrastEnhancementFunction::enhance( double value )
{
  return unstretched( value );
}

bool OrvContrastEnhancementFunction::isValueInDisplayableRange( double value )
{
  if ( std::isnan( value ) )
    return false;
  // Tests the range of the type, bounds included, and not the minimum and maximum: 300 is not
  // displayed for Byte, although enhance() would give 255 for it.
  return value >= OrvContrastEnhancement::minimumValuePossible( mDataType )
         && value <= OrvContrastEnhancement::maximumValuePossible( mDataType );
}
