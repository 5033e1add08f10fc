/*
 * Gives a single value an opaque gray by its place in the range, and rounds and clamps a quadruple
 * channel by channel without regard to the range. The range width is stored beside the bounds, so
 * whatever changes a bound must also recompute it before shade() divides by it.
 */
#include "raster/orvrastershaderfunction.h"
#include "raster/orvrastervalues_p.h"

#include <cmath>

#include <QtGlobal>

OrvRasterShaderFunction::OrvRasterShaderFunction( double minimumValue, double maximumValue )
  : mMaximumValue( maximumValue )
  , mMinimumValue( minimumValue )
  , mMinimumMaximumRange( maximumValue - minimumValue )
{
}

void OrvRasterShaderFunction::setMaximumValue( double value )
{
  mMaximumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

void OrvRasterShaderFunction::setMinimumValue( double value )
{
  mMinimumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

bool OrvRasterShaderFunction::shade( double value, int *red, int *green, int *blue, int *alpha )
{
  *red = *green = *blue = *alpha = 0;
  // Returning here leaves the outputs at the transparent black set above.
  if ( std::isnan( value ) )
    return false;
  double gray;
  // For a range of 0 to 200, 50 gives 63.75 and so gray 64, while 250 gives 318.75, clamped to
  // 255. A width of zero or less makes the minimum a threshold: with both bounds at 10, 9.9 is
  // black and 10 is white.
  if ( mMinimumMaximumRange > 0 )
    gray = 255.0 * ( value - mMinimumValue ) / mMinimumMaximumRange;
  else if ( value < mMinimumValue )
    gray = 0;
  else
    gray = 255;
  const int g = OrvRasterValues::colorChannel( gray );
  *red = *green = *blue = g;
  *alpha = 255;
  return true;
}

bool OrvRasterShaderFunction::shade( double red, double green, double blue, double alpha,
                                     int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha )
{
  *returnRed = *returnGreen = *returnBlue = *returnAlpha = 0;
  // One NaN rejects the whole quadruple, so no partly filled colour is returned.
  if ( std::isnan( red ) || std::isnan( green ) || std::isnan( blue ) || std::isnan( alpha ) )
    return false;
  *returnRed = OrvRasterValues::colorChannel( red );
  *returnGreen = OrvRasterValues::colorChannel( green );
  *returnBlue = OrvRasterValues::colorChannel( blue );
  *returnAlpha = OrvRasterValues::colorChannel( alpha );
  return true;
}

void OrvRasterShaderFunction::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  Q_UNUSED( items );
}
