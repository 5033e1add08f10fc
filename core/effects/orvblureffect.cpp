/*
 * Turns the source into an image, blurs it and paints it through OrvEffectUtils::drawImage(),
 * which applies the transparency and the blend mode. The settings travel as a string map: create()
 * fills a new effect through readProperties(), and properties() writes the same keys back. An
 * absent key leaves the setting the effect already has.
 */
#include "effects/orvblureffect.h"

#include "effects/orveffectutils.h"
#include "effects/orvimageoperation.h"
#include "rendering/orvrendercontext.h"

#include <memory>

OrvPaintEffect *OrvBlurEffect::create( const OrvStringMap &map )
{
  OrvBlurEffect *effect = new OrvBlurEffect();
  effect->readProperties( map );
  return effect;
}

OrvBlurEffect *OrvBlurEffect::clone() const
{
  return new OrvBlurEffect( *this );
}

OrvStringMap OrvBlurEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  props.insert( QStringLiteral( "blur_level" ), QString::number( mBlurLevel ) );
  props.insert( QStringLiteral( "blur_method" ), QString::number( static_cast<int>( mBlurMethod ) ) );
  props.insert( QStringLiteral( "transparency" ), QString::number( mTransparency ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  return props;
}

void OrvBlurEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  mBlurLevel = OrvEffectUtils::cappedBlurLevel( OrvEffectUtils::readInt( props, QStringLiteral( "blur_level" ), mBlurLevel ) );
  // The number is checked before the cast, so a value that is neither StackBlur nor GaussianBlur
  // keeps the method already set.
  const int method = OrvEffectUtils::readInt( props, QStringLiteral( "blur_method" ), static_cast<int>( mBlurMethod ) );
  if ( method == StackBlur || method == GaussianBlur )
    mBlurMethod = static_cast<BlurMethod>( method );
  mTransparency = OrvEffectUtils::readDouble( props, QStringLiteral( "transparency" ), mTransparency );
  mBlendMode = OrvEffectUtils::readBlendMode( props, mBlendMode );
}

void OrvBlurEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !source() || !painter || mTransparency >= 1.0 )
    return;
  QImage *image = sourceAsImage( context );
  if ( !image )
    return;
  if ( mBlurMethod == GaussianBlur )
  {
    // gaussianBlur() returns a separate image, which is owned here and deleted once it is drawn.
    std::unique_ptr<QImage> blurred( OrvImageOperation::gaussianBlur( *image, mBlurLevel ) );
    OrvEffectUtils::drawImage( *painter, *blurred, imageOffset( context ), mTransparency, mBlendMode );
  }
  else
  {
    // stackBlur() works in place, so it runs on a copy and the image from sourceAsImage() keeps
    // its pixels.
    QImage blurred = image->copy();
    OrvImageOperation::stackBlur( blurred, mBlurLevel );
    OrvEffectUtils::drawImage( *painter, blurred, imageOffset( context ), mTransparency, mBlendMode );
  }
}

QRectF OrvBlurEffect::boundingRect( const QRectF &rect, const OrvRenderContext & ) const
{
  // Colour spreads up to twice the radius beyond the source.
  const double spread = std::max( 0, mBlurLevel ) * 2.0;
  // The default level of 10 gives a spread of 20, so the rectangle grows by 20 on each side; a
  // negative level counts as 0.
  return rect.adjusted( -spread, -spread, spread, spread );
}
