/*
 * Colours a value by its place in one of three equal classes of the range, blending linearly
 * between the colours at the class ends. The class breaks are derived from the minimum and the
 * range of the base class, so both setters update the base first and then recompute them. The
 * shade() form with an alpha output relies on the form without.
 */
#include "raster/orvpseudocolorshader.h"
#include "raster/orvrastervalues_p.h"

#include <cmath>

#include <QtGlobal>

OrvPseudoColorShader::OrvPseudoColorShader( double minimumValue, double maximumValue )
  : OrvRasterShaderFunction( minimumValue, maximumValue )
{
  setClassBreaks();
}

void OrvPseudoColorShader::setClassBreaks()
{
  // For 0 to 255 the size is 85 and the classes start at 0, 85 and 170.
  mBreakSize = mMinimumMaximumRange / 3.0;
  mClassBreakMin1 = mMinimumValue;
  mClassBreakMax1 = mMinimumValue + mBreakSize;
  mClassBreakMin2 = mClassBreakMax1;
  mClassBreakMax2 = mClassBreakMin2 + mBreakSize;
  mClassBreakMin3 = mClassBreakMax2;
}

void OrvPseudoColorShader::setMaximumValue( double value )
{
  OrvRasterShaderFunction::setMaximumValue( value );
  setClassBreaks();
}

void OrvPseudoColorShader::setMinimumValue( double value )
{
  OrvRasterShaderFunction::setMinimumValue( value );
  setClassBreaks();
}

bool OrvPseudoColorShader::shade( double value, int *red, int *green, int *blue, int *alpha )
{
  const bool ok = shade( value, red, green, blue );
  *alpha = ok ? 255 : 0;
  return ok;
}

bool OrvPseudoColorShader::shade( double value, int *red, int *green, int *blue )
{
  *red = *green = *blue = 0;
  if ( std::isnan( value ) || value < mMinimumValue || value > mMaximumValue )
    return false;
  // Without this case the only value in range would reach the last class and divide 0 by 0.
  if ( mBreakSize <= 0 )
  {
    // A range of one value: the middle of the ramp.
    *green = 255;
    return true;
  }
  if ( value < mClassBreakMax1 )
  {
    const double t = ( value - mClassBreakMin1 ) / mBreakSize;
    *green = OrvRasterValues::colorChannel( 255 * t );
    *blue = 255;
  }
  else if ( value < mClassBreakMax2 )
  {
    // With the range 0 to 255, 127.5 gives t = 0.5: full green with red and blue at half. At 85
    // the colour is cyan, which is where the first class ends.
    const double t = ( value - mClassBreakMin2 ) / mBreakSize;
    *red = OrvRasterValues::colorChannel( 255 * t );
    *green = 255;
    *blue = OrvRasterValues::colorChannel( 255 * ( 1 - t ) );
  }
  else
  {
    const double t = ( value - mClassBreakMin3 ) / mBreakSize;
    *red = 255;
    *green = OrvRasterValues::colorChannel( 255 * ( 1 - t ) );
  }
  return true;
}

// The range and the class breaks play no part here.
bool OrvPseudoColorShader::shade( double red, double green, double blue, int *returnRed, int *returnGreen, int *returnBlue )
{
  *returnRed = *returnGreen = *returnBlue = 0;
  if ( std::isnan( red ) || std::isnan( green ) || std::isnan( blue ) )
    return false;
  *returnRed = OrvRasterValues::colorChannel( red );
  *returnGreen = OrvRasterValues::colorChannel( green );
  *returnBlue = OrvRasterValues::colorChannel( blue );
  return true;
}
