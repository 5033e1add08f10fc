/*
 * Paints the source either directly as a picture or, when it needs a transparency or another blend
 * mode, as an image. The two settings are read from and written to a string map, and create()
 * builds an effect from such a map.
 */
#include "effects/orvdrawsourceeffect.h"

#include "effects/orveffectutils.h"
#include "rendering/orvrendercontext.h"

OrvPaintEffect *OrvDrawSourceEffect::create( const OrvStringMap &map )
{
  OrvDrawSourceEffect *effect = new OrvDrawSourceEffect();
  effect->readProperties( map );
  return effect;
}

OrvDrawSourceEffect *OrvDrawSourceEffect::clone() const
{
  return new OrvDrawSourceEffect( *this );
}

OrvStringMap OrvDrawSourceEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  props.insert( QStringLiteral( "transparency" ), QString::number( mTransparency ) );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  return props;
}

void OrvDrawSourceEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  mTransparency = OrvEffectUtils::readDouble( props, QStringLiteral( "transparency" ), mTransparency );
  mBlendMode = OrvEffectUtils::readBlendMode( props, mBlendMode );
}

void OrvDrawSourceEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !source() || !painter || mTransparency >= 1.0 )
    return;
  // The direct route is only right when nothing has to be blended differently.
  if ( mTransparency <= 0.0 && mBlendMode == QPainter::CompositionMode_SourceOver )
  {
    // Unchanged: the picture keeps its vector form.
    drawSource( *painter );
    return;
  }
  // As one image, the source gets its opacity applied once as a whole, so shapes that overlap
  // within it do not show through each other.
  if ( QImage *image = sourceAsImage( context ) )
    OrvEffectUtils::drawImage( *painter, *image, imageOffset( context ), mTransparency, mBlendMode );
}
