/*
 * Holds what the paint effects share: tolerant reading and writing of their string maps, painting
 * an image with a transparency and blend mode, and making flat-coloured images from an alpha
 * channel. The readers take the current setting as the default, so missing or unusable values
 * mostly leave an effect as it was. The image functions return new images and leave their input
 * alone.
 */
#include "effects/orveffectutils.h"

#include "rendering/orvpainteffect.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <cmath>

void OrvEffectUtils::writeBase( const OrvPaintEffect &effect, OrvStringMap &props )
{
  props.insert( QStringLiteral( "enabled" ), effect.enabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "draw_mode" ), QString::number( static_cast<int>( effect.drawMode() ) ) );
}

void OrvEffectUtils::readBase( OrvPaintEffect &effect, const OrvStringMap &props )
{
  // An absent key leaves the state alone, while a value that is not an integer enables the effect.
  if ( props.contains( QStringLiteral( "enabled" ) ) )
    effect.setEnabled( readInt( props, QStringLiteral( "enabled" ), 1 ) != 0 );
  const int mode = readInt( props, QStringLiteral( "draw_mode" ), static_cast<int>( effect.drawMode() ) );
  if ( mode >= OrvPaintEffect::Modifier && mode <= OrvPaintEffect::ModifyAndRender )
    effect.setDrawMode( static_cast<OrvPaintEffect::DrawMode>( mode ) );
}

double OrvEffectUtils::readDouble( const OrvStringMap &props, const QString &key, double defaultValue )
{
  bool ok = false;
  const double v = props.value( key ).toDouble( &ok );
  // The conversion can succeed for infinity and NaN, so these are turned down as well.
  return ok && std::isfinite( v ) ? v : defaultValue;
}

int OrvEffectUtils::readInt( const OrvStringMap &props, const QString &key, int defaultValue )
{
  bool ok = false;
  const int v = props.value( key ).toInt( &ok );
  // Text such as 1.5 is not an integer and gives the default rather than 1.
  return ok ? v : defaultValue;
}

QPainter::CompositionMode OrvEffectUtils::readBlendMode( const OrvStringMap &props, QPainter::CompositionMode defaultValue )
{
  // A missing or malformed number becomes the default mode before the range is tested.
  const int mode = readInt( props, QStringLiteral( "blend_mode" ), static_cast<int>( defaultValue ) );
  // Only the modes a raster painter knows.
  if ( mode < QPainter::CompositionMode_SourceOver || mode > QPainter::RasterOp_SourceOrNotDestination )
    return defaultValue;
  return static_cast<QPainter::CompositionMode>( mode );
}

QColor OrvEffectUtils::readColor( const OrvStringMap &props, const QString &key, const QColor &defaultValue )
{
  if ( !props.contains( key ) )
    return defaultValue;
  const QColor c = OrvSymbolLayerV2Utils::decodeColor( props.value( key ) );
  return c.isValid() ? c : defaultValue;
}

OrvSymbolV2Unit::OutputUnit OrvEffectUtils::readUnit( const OrvStringMap &props, const QString &key, OrvSymbolV2Unit::OutputUnit defaultValue )
{
  if ( !props.contains( key ) )
    return defaultValue;
  // The default serves only for an absent key; for a present one the decoder's answer is returned
  // as it is.
  return OrvSymbolLayerV2Utils::decodeOutputUnit( props.value( key ) );
}

OrvMapUnitScale OrvEffectUtils::readMapUnitScale( const OrvStringMap &props, const QString &key )
{
  return OrvSymbolLayerV2Utils::decodeMapUnitScale( props.value( key ) );
}

void OrvEffectUtils::drawImage( QPainter &painter, const QImage &image, QPointF offset, double transparency, QPainter::CompositionMode blendMode )
{
  // Transparency is clamped here, so callers may pass values outside 0 to 1.
  const double opacity = 1.0 - qBound( 0.0, transparency, 1.0 );
  if ( opacity <= 0 || image.isNull() )
    return;
  painter.save();
  // Multiplies with the opacity already set: a painter at 0.5 and a transparency of 0.4 give 0.5 *
  // 0.6 = 0.3.
  painter.setOpacity( painter.opacity() * opacity );
  painter.setCompositionMode( blendMode );
  painter.drawImage( offset, image );
  painter.restore();
}

// Gives each pixel the one colour, keeping just the image's alpha scaled by that of the colour.
// The original pixel colours are lost.
QImage OrvEffectUtils::colorizedAlpha( const QImage &image, const QColor &color )
{
  QImage out = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
  for ( int y = 0; y < out.height(); ++y )
  {
    // scanLine() detaches the data, so the caller's image is not changed even if it already had
    // this format.
    QRgb *line = reinterpret_cast<QRgb *>( out.scanLine( y ) );
    for ( int x = 0; x < out.width(); ++x )
    {
      const int alpha = qAlpha( line[x] ) * a / 255;
      // The format is premultiplied, so each channel is scaled by the new alpha. A pixel alpha of
      // 128 with red at alpha 128 gives 128 * 128 / 255 = 64, stored as red 64, alpha 64.
      line[x] = qRgba( r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha );
    }
  }
  return out;
}

// The counterpart of colorizedAlpha(): colour goes where the image is transparent and fades out
// where it is opaque. Only pixels within the image are filled, nothing beyond its edges.
QImage OrvEffectUtils::invertedAlpha( const QImage &image, const QColor &color )
{
  QImage out = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
  for ( int y = 0; y < out.height(); ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( out.scanLine( y ) );
    for ( int x = 0; x < out.width(); ++x )
    {
      // With a colour alpha of 128, a pixel alpha of 55 gives 200 * 128 / 255 = 100, an opaque
      // pixel gives 0 and an empty one the full 128.
      const int alpha = ( 255 - qAlpha( line[x] ) ) * a / 255;
      line[x] = qRgba( r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha );
    }
  }
  return out;
}
