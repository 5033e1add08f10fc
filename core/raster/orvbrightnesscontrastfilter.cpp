/*
 * Adjusts the colours of raster blocks pulled from the input. A request to block() goes on to
 * block2(), which fetches the input's block and rewrites its pixels in place, passing each colour
 * channel through adjustColorComponent(). Band count and data type come straight from the input,
 * since values change but the layout does not. Both settings are saved and restored as XML
 * attributes.
 */
#include "raster/orvbrightnesscontrastfilter.h"

#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvrasterblock.h"

OrvBrightnessContrastFilter::OrvBrightnessContrastFilter( OrvRasterInterface *input )
  : OrvRasterInterface( input )
{
}

OrvBrightnessContrastFilter *OrvBrightnessContrastFilter::clone() const
{
  return new OrvBrightnessContrastFilter( *this );
}

int OrvBrightnessContrastFilter::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Orvo::DataType OrvBrightnessContrastFilter::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Orvo::UnknownDataType;
}

bool OrvBrightnessContrastFilter::setInput( OrvRasterInterface *input )
{
  // Only band 1 is tested. A refused input leaves the previous one in place; null detaches the
  // filter.
  if ( input && ( input->bandCount() < 1 || !OrvRasterBlock::typeIsColor( input->dataType( 1 ) ) ) )
    return false;
  mInput = input;
  return true;
}

int OrvBrightnessContrastFilter::adjustColorComponent( int component, int brightness, double contrastFactor )
{
  // Contrast is applied before brightness, so the shift is not scaled: component 150 with factor
  // 2.25 (contrast 50) and brightness 10 gives 178.125 + 10, rounded to 188.
  const double v = ( ( component / 255.0 - 0.5 ) * contrastFactor + 0.5 ) * 255.0 + brightness;
  return static_cast<int>( qBound( 0.0, std::round( v ), 255.0 ) );
}

OrvRasterBlock *OrvBrightnessContrastFilter::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvBrightnessContrastFilter::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvBrightnessContrastFilter::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  if ( !mInput )
  {
    OrvRasterBlock *empty = new OrvRasterBlock();
    empty->setValid( false );
    return empty;
  }
  OrvRasterBlock *in = mInput->block2( bandNo, extent, width, height, feedback );
  // At neutral settings the block is returned as it came, which also spares premultiplied pixels
  // the rounding of a round trip.
  if ( !in || in->isEmpty() || !OrvRasterBlock::typeIsColor( in->dataType() ) || ( mBrightness == 0 && mContrast == 0 ) )
    return in;

  // Contrast -100 gives factor 0, 0 gives 1 and 100 gives 4.
  const double factor = std::pow( ( mContrast + 100.0 ) / 100.0, 2 );
  const bool premultiplied = in->dataType() == Orvo::ARGB32_Premultiplied;
  QRgb *pixels = reinterpret_cast<QRgb *>( in->bits() );
  const quint64 n = in->cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    const QRgb p = pixels[i];
    const int a = qAlpha( p );
    if ( a == 0 )
      continue;
    // The distance from middle gray is only meaningful on the true colour, not on channels already
    // scaled by alpha.
    const QRgb c = premultiplied ? qUnpremultiply( p ) : p;
    const QRgb adjusted = qRgba( adjustColorComponent( qRed( c ), mBrightness, factor ), adjustColorComponent( qGreen( c ), mBrightness, factor ),
                                 adjustColorComponent( qBlue( c ), mBrightness, factor ), a );
    pixels[i] = premultiplied ? qPremultiply( adjusted ) : adjusted;
  }
  return in;
}

void OrvBrightnessContrastFilter::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement e = doc.createElement( QStringLiteral( "brightnesscontrast" ) );
  e.setAttribute( QStringLiteral( "brightness" ), mBrightness );
  e.setAttribute( QStringLiteral( "contrast" ), contrast() );
  parentElem.appendChild( e );
}

void OrvBrightnessContrastFilter::readXML( const QDomElement &filterElem )
{
  QDomElement e = filterElem;
  if ( e.tagName() != QLatin1String( "brightnesscontrast" ) )
    e = filterElem.firstChildElement( QStringLiteral( "brightnesscontrast" ) );
  if ( e.isNull() )
    return;
  bool ok = false;
  const int b = e.attribute( QStringLiteral( "brightness" ) ).toInt( &ok );
  // A missing or unreadable attribute keeps the current setting; the setters clamp numbers out of
  // range.
  if ( ok )
    setBrightness( b );
  const int c = e.attribute( QStringLiteral( "contrast" ) ).toInt( &ok );
  if ( ok )
    setContrast( c );
}
