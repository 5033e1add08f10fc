/*
 * Recolours the blocks it pulls from its input, in place and pixel by pixel. block2() fetches the
 * block, converts each pixel that is not fully transparent to straight alpha where needed, passes
 * it through filtered() and stores it back in the format it came in. filtered() applies gray or
 * saturation first and the colorize mix second. It reads mSaturationScale, mColorizeH and
 * mColorizeS, which setSaturation() and setColorizeColor() derive, so saturation and colorize
 * colour must be changed through those setters, as readXML() does.
 */
#include "raster/orvhuesaturationfilter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvrasterblock.h"

OrvHueSaturationFilter::OrvHueSaturationFilter( OrvRasterInterface *input )
  : OrvRasterInterface( input )
{
  // Derives mColorizeH and mColorizeS from the default colour; their own initial values of 0 would
  // colorize to gray.
  setColorizeColor( mColorizeColor );
}

OrvHueSaturationFilter *OrvHueSaturationFilter::clone() const
{
  return new OrvHueSaturationFilter( *this );
}

int OrvHueSaturationFilter::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Orvo::DataType OrvHueSaturationFilter::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Orvo::UnknownDataType;
}

bool OrvHueSaturationFilter::setInput( OrvRasterInterface *input )
{
  // Null passes and detaches the input. A refused input leaves the previous one in place; only
  // band 1 is checked.
  if ( input && ( input->bandCount() < 1 || !OrvRasterBlock::typeIsColor( input->dataType( 1 ) ) ) )
    return false;
  mInput = input;
  return true;
}

void OrvHueSaturationFilter::setSaturation( int saturation )
{
  mSaturation = qBound( -100, saturation, 100 );
  // For example, -40 gives 0.6 and 50 gives 1.5.
  mSaturationScale = ( mSaturation + 100 ) / 100.0;
}

void OrvHueSaturationFilter::setColorizeColor( const QColor &color )
{
  mColorizeColor = color;
  const QColor hsl = color.toHsl();
  // Qt reports hue -1 for a gray; 0 does as well, because the saturation is then 0.
  mColorizeH = std::max( 0, hsl.hslHue() );
  mColorizeS = hsl.hslSaturation();
}

QRgb OrvHueSaturationFilter::filtered( QRgb color ) const
{
  const int r = qRed( color ), g = qGreen( color ), b = qBlue( color ), a = qAlpha( color );
  QColor c( r, g, b, a );
  // Gray wins over saturation: with a grayscale mode on, mSaturation has no effect.
  if ( mGrayscaleMode != GrayscaleOff )
  {
    int gray = 0;
    switch ( mGrayscaleMode )
    {
      case GrayscaleLightness:
        // The added 1 rounds halves up: (200, 100, 50) gives (200 + 50 + 1) / 2 = 125.
        gray = ( std::max( { r, g, b } ) + std::min( { r, g, b } ) + 1 ) / 2;
        break;
      case GrayscaleLuminosity:
        gray = static_cast<int>( std::lround( 0.21 * r + 0.72 * g + 0.07 * b ) );
        break;
      case GrayscaleAverage:
      case GrayscaleOff:
        gray = static_cast<int>( std::lround( ( r + g + b ) / 3.0 ) );
        break;
    }
    c = QColor( gray, gray, gray, a );
  }
  else if ( mSaturation != 0 )
  {
    int h, s, l, alpha;
    c.getHsl( &h, &s, &l, &alpha );
    double ns;
    // Up to 1 the scale shrinks the saturation; above 1 it closes that share of the gap to 255, so
    // it cannot overshoot. A saturation of 100 becomes 60 at scale 0.6, and 100 + 155 * 0.5 =
    // 177.5, rounded to 178, at 1.5.
    if ( mSaturationScale <= 1 )
      ns = s * mSaturationScale;
    else
      ns = s + ( 255 - s ) * ( mSaturationScale - 1 );
    // Gray pixels carry hue -1, which Qt keeps as achromatic, so raising the saturation does not
    // tint them.
    c.setHsl( h, qBound( 0, static_cast<int>( std::lround( ns ) ), 255 ), l, alpha );
  }
  if ( mColorizeOn )
  {
    const int lightness = c.toHsl().lightness();
    const QColor colorized = QColor::fromHsl( mColorizeH, mColorizeS, lightness, a );
    // The strength is clamped here because its setter and readXML() store it unchecked. At 25
    // percent, a channel going from 200 to 100 ends at 175.
    const double t = qBound( 0, mColorizeStrength, 100 ) / 100.0;
    const QRgb from = c.rgba();
    const QRgb to = colorized.rgba();
    auto mix = [t]( int x, int y ) { return static_cast<int>( std::lround( x + ( y - x ) * t ) ); };
    return qRgba( mix( qRed( from ), qRed( to ) ), mix( qGreen( from ), qGreen( to ) ), mix( qBlue( from ), qBlue( to ) ), a );
  }
  return c.rgba();
}

OrvRasterBlock *OrvHueSaturationFilter::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvHueSaturationFilter::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvHueSaturationFilter::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  if ( !mInput )
  {
    OrvRasterBlock *empty = new OrvRasterBlock();
    empty->setValid( false );
    return empty;
  }
  OrvRasterBlock *in = mInput->block2( bandNo, extent, width, height, feedback );
  // The input's block, possibly null, is handed on untouched when it cannot be recoloured or the
  // settings would change nothing.
  if ( !in || in->isEmpty() || !OrvRasterBlock::typeIsColor( in->dataType() )
       || ( mSaturation == 0 && mGrayscaleMode == GrayscaleOff && !mColorizeOn ) )
    return in;
  const bool premultiplied = in->dataType() == Orvo::ARGB32_Premultiplied;
  QRgb *pixels = reinterpret_cast<QRgb *>( in->bits() );
  const quint64 n = in->cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    const QRgb p = pixels[i];
    if ( qAlpha( p ) == 0 )
      continue;
    const QRgb out = filtered( premultiplied ? qUnpremultiply( p ) : p );
    pixels[i] = premultiplied ? qPremultiply( out ) : out;
  }
  return in;
}

void OrvHueSaturationFilter::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement e = doc.createElement( QStringLiteral( "huesaturation" ) );
  e.setAttribute( QStringLiteral( "saturation" ), mSaturation );
  e.setAttribute( QStringLiteral( "grayscaleMode" ), static_cast<int>( mGrayscaleMode ) );
  e.setAttribute( QStringLiteral( "colorizeOn" ), mColorizeOn ? 1 : 0 );
  e.setAttribute( QStringLiteral( "colorizeRed" ), mColorizeColor.red() );
  e.setAttribute( QStringLiteral( "colorizeGreen" ), mColorizeColor.green() );
  e.setAttribute( QStringLiteral( "colorizeBlue" ), mColorizeColor.blue() );
  e.setAttribute( QStringLiteral( "colorizeStrength" ), mColorizeStrength );
  parentElem.appendChild( e );
}

void OrvHueSaturationFilter::readXML( const QDomElement &filterElem )
{
  QDomElement e = filterElem;
  if ( e.tagName() != QLatin1String( "huesaturation" ) )
    e = filterElem.firstChildElement( QStringLiteral( "huesaturation" ) );
  if ( e.isNull() )
    return;
  // A missing or non-numeric attribute yields the fallback, so reading resets such settings to
  // defaults instead of keeping their current values.
  auto number = [&e]( const char *name, int fallback ) {
    bool ok = false;
    const int v = e.attribute( QLatin1String( name ) ).toInt( &ok );
    return ok ? v : fallback;
  };
  setSaturation( number( "saturation", 0 ) );
  const int mode = number( "grayscaleMode", 0 );
  // The range check comes before the cast so that an unknown number turns grayscale off.
  mGrayscaleMode = mode >= GrayscaleOff && mode <= GrayscaleAverage ? static_cast<GrayscaleMode>( mode ) : GrayscaleOff;
  mColorizeOn = number( "colorizeOn", 0 ) != 0;
  setColorizeColor( QColor( qBound( 0, number( "colorizeRed", 255 ), 255 ), qBound( 0, number( "colorizeGreen", 128 ), 255 ),
                            qBound( 0, number( "colorizeBlue", 128 ), 255 ) ) );
  mColorizeStrength = number( "colorizeStrength", 100 );
}
