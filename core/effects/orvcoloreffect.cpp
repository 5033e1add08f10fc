/*
 * Recolours an image of the source in a fixed order and paints the result: brightness and contrast
 * first, then grayscale, then saturation and colorizing. Each step works on the output of the one
 * before, so changing the order changes the colours. create(), readProperties() and properties()
 * carry the settings through a string map, and an absent key leaves the current value.
 */
#include "effects/orvcoloreffect.h"

#include "effects/orveffectutils.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <cmath>

OrvPaintEffect *OrvColorEffect::create( const OrvStringMap &map )
{
  OrvColorEffect *effect = new OrvColorEffect();
  effect->readProperties( map );
  return effect;
}

OrvColorEffect *OrvColorEffect::clone() const
{
  return new OrvColorEffect( *this );
}

void OrvColorEffect::setColorizeColor( const QColor &color )
{
  // draw() passes an invalid colour when colorizing is off, so an invalid one is never stored as
  // the colour to use.
  if ( color.isValid() )
    mColorizeColor = color;
}

OrvStringMap OrvColorEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  props.insert( QStringLiteral( "transparency" ), QString::number( mTransparency ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  props.insert( QStringLiteral( "brightness" ), QString::number( mBrightness ) );
  props.insert( QStringLiteral( "contrast" ), QString::number( mContrast ) );
  props.insert( QStringLiteral( "saturation" ), QString::number( mSaturation ) );
  props.insert( QStringLiteral( "grayscale_mode" ), QString::number( static_cast<int>( mGrayscaleMode ) ) );
  // Written as 1 or 0 because readProperties() reads this flag as an integer.
  props.insert( QStringLiteral( "colorize" ), mColorizeOn ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "colorize_color" ), OrvSymbolLayerV2Utils::encodeColor( mColorizeColor ) );
  props.insert( QStringLiteral( "colorize_strength" ), QString::number( mColorizeStrength ) );
  return props;
}

void OrvColorEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  mTransparency = OrvEffectUtils::readDouble( props, QStringLiteral( "transparency" ), mTransparency );
  mBlendMode = OrvEffectUtils::readBlendMode( props, mBlendMode );
  // Going through the setters clamps stored values too: a brightness of 300 becomes 255 and a
  // contrast of -150 becomes -100.
  setBrightness( OrvEffectUtils::readInt( props, QStringLiteral( "brightness" ), mBrightness ) );
  setContrast( OrvEffectUtils::readInt( props, QStringLiteral( "contrast" ), mContrast ) );
  mSaturation = OrvEffectUtils::readDouble( props, QStringLiteral( "saturation" ), mSaturation );
  const int mode = OrvEffectUtils::readInt( props, QStringLiteral( "grayscale_mode" ), static_cast<int>( mGrayscaleMode ) );
  // The range test relies on GrayscaleLightness being the first mode and GrayscaleOff the last; a
  // number outside it keeps the current mode.
  if ( mode >= OrvImageOperation::GrayscaleLightness && mode <= OrvImageOperation::GrayscaleOff )
    mGrayscaleMode = static_cast<OrvImageOperation::GrayscaleMode>( mode );
  mColorizeOn = OrvEffectUtils::readInt( props, QStringLiteral( "colorize" ), mColorizeOn ) != 0;
  setColorizeColor( OrvEffectUtils::readColor( props, QStringLiteral( "colorize_color" ), mColorizeColor ) );
  mColorizeStrength = OrvEffectUtils::readInt( props, QStringLiteral( "colorize_strength" ), mColorizeStrength );
}

void OrvColorEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !source() || !painter || mTransparency >= 1.0 )
    return;
  QImage *source = sourceAsImage( context );
  if ( !source )
    return;
  // The adjustments below work in place, so they are made on a copy and the image from
  // sourceAsImage() stays as it was.
  QImage image = source->copy();
  // Contrast -100..100 becomes a factor 0..4 on the distance from mid-grey.
  const double contrastFactor = std::pow( ( mContrast + 100 ) / 100.0, 2.0 );
  // A contrast of 50 gives 1.5 squared, or 2.25, and -50 gives 0.25. With both settings at 0 the
  // factor is 1 and the step is skipped.
  if ( mBrightness != 0 || mContrast != 0 )
    OrvImageOperation::adjustBrightnessContrast( image, mBrightness, contrastFactor );
  OrvImageOperation::convertToGrayscale( image, mGrayscaleMode );
  // Runs for either setting alone. The strength is kept in percent and passed as a fraction, so
  // 100 becomes 1.0.
  if ( mSaturation != 1.0 || mColorizeOn )
    OrvImageOperation::adjustHueSaturation( image, mSaturation, mColorizeOn ? mColorizeColor : QColor(), mColorizeStrength / 100.0 );
  OrvEffectUtils::drawImage( *painter, image, imageOffset( context ), mTransparency, mBlendMode );
}
