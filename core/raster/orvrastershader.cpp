/*
 * Pairs a value range with an owned shader function and hands each colour request to that
 * function. The shader and the function each hold their own range: the setters push a new bound
 * into the function, but installing a function aligns neither range with the other. This is why
 * the XML form carries a range on both the shader element and the nested ramp element.
 */
#include "raster/orvrastershader.h"

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvcolorrampshader.h"
#include "runtime/orvobjectwatch.h"

OrvRasterShader::OrvRasterShader( double minimumValue, double maximumValue )
  : mMinimumValue( minimumValue )
  , mMaximumValue( maximumValue )
{
}

OrvRasterShader::~OrvRasterShader()
{
  OrvObjectWatch::destroyed( this );
  delete mRasterShaderFunction;
}

void OrvRasterShader::setMaximumValue( double value )
{
  mMaximumValue = value;
  if ( mRasterShaderFunction )
    mRasterShaderFunction->setMaximumValue( value );
}

void OrvRasterShader::setMinimumValue( double value )
{
  mMinimumValue = value;
  if ( mRasterShaderFunction )
    mRasterShaderFunction->setMinimumValue( value );
}

void OrvRasterShader::setRasterShaderFunction( OrvRasterShaderFunction *function )
{
  // Setting the function already held must stop here; going on would delete it and then store the
  // dangling pointer.
  if ( function == mRasterShaderFunction )
    return;
  delete mRasterShaderFunction;
  mRasterShaderFunction = function;
}

OrvRasterShaderFunction *OrvRasterShader::takeRasterShaderFunction()
{
  OrvRasterShaderFunction *f = mRasterShaderFunction;
  // Clearing the member keeps the destructor and later setters from deleting what the caller now
  // owns.
  mRasterShaderFunction = nullptr;
  return f;
}

bool OrvRasterShader::shade( double value, int *red, int *green, int *blue, int *alpha )
{
  // The outputs are set even on failure, so a caller that ignores the result gets transparent
  // black and no stale numbers.
  if ( !mRasterShaderFunction )
  {
    *red = *green = *blue = *alpha = 0;
    return false;
  }
  return mRasterShaderFunction->shade( value, red, green, blue, alpha );
}

bool OrvRasterShader::shade( double red, double green, double blue, double alpha,
                             int *returnRed, int *returnGreen, int *returnBlue, int *returnAlpha )
{
  if ( !mRasterShaderFunction )
  {
    *returnRed = *returnGreen = *returnBlue = *returnAlpha = 0;
    return false;
  }
  return mRasterShaderFunction->shade( red, green, blue, alpha, returnRed, returnGreen, returnBlue, returnAlpha );
}

void OrvRasterShader::writeXML( QDomDocument &doc, QDomElement &parent ) const
{
  QDomElement shaderElem = doc.createElement( QStringLiteral( "rastershader" ) );
  // Seventeen significant digits let a double be read back unchanged.
  shaderElem.setAttribute( QStringLiteral( "minimumValue" ), QString::number( mMinimumValue, 'g', 17 ) );
  shaderElem.setAttribute( QStringLiteral( "maximumValue" ), QString::number( mMaximumValue, 'g', 17 ) );
  if ( const OrvColorRampShader *ramp = dynamic_cast<const OrvColorRampShader *>( mRasterShaderFunction ) )
  {
    ramp->writeXML( doc, shaderElem );
    // A QDomElement is a handle to a shared node, so attributes set on this one end up in the tree
    // under shaderElem.
    QDomElement rampElem = shaderElem.lastChildElement( QStringLiteral( "colorrampshader" ) );
    rampElem.setAttribute( QStringLiteral( "minimumValue" ), QString::number( ramp->minimumValue(), 'g', 17 ) );
    rampElem.setAttribute( QStringLiteral( "maximumValue" ), QString::number( ramp->maximumValue(), 'g', 17 ) );
  }
  parent.appendChild( shaderElem );
}

void OrvRasterShader::readXML( const QDomElement &elem )
{
  QDomElement shaderElem = elem;
  if ( shaderElem.tagName() != QLatin1String( "rastershader" ) )
    shaderElem = elem.firstChildElement( QStringLiteral( "rastershader" ) );
  // With no shader element to read, range and function stay as they were.
  if ( shaderElem.isNull() )
    return;
  bool ok = false;
  const double minimum = shaderElem.attribute( QStringLiteral( "minimumValue" ) ).toDouble( &ok );
  // A bound that is absent or not a number keeps its present value.
  if ( ok )
    mMinimumValue = minimum;
  const double maximum = shaderElem.attribute( QStringLiteral( "maximumValue" ) ).toDouble( &ok );
  if ( ok )
    mMaximumValue = maximum;

  const QDomElement rampElem = shaderElem.firstChildElement( QStringLiteral( "colorrampshader" ) );
  if ( !rampElem.isNull() )
  {
    // The ramp starts from the shader's range, which stands in for a missing ramp bound: with a
    // shader range of 0 to 100 and only a ramp minimum of 10, it enters its own readXML() with 10
    // to 100.
    OrvColorRampShader *ramp = new OrvColorRampShader( mMinimumValue, mMaximumValue );
    const double rampMin = rampElem.attribute( QStringLiteral( "minimumValue" ) ).toDouble( &ok );
    if ( ok )
      ramp->setMinimumValue( rampMin );
    const double rampMax = rampElem.attribute( QStringLiteral( "maximumValue" ) ).toDouble( &ok );
    if ( ok )
      ramp->setMaximumValue( rampMax );
    ramp->readXML( rampElem );
    setRasterShaderFunction( ramp );
  }
}
