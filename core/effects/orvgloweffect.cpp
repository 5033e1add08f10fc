/*
 * Draws a halo by turning the source's image into a distance transform coloured by a ramp, then
 * blurring it, fading it and painting it with the blend mode. The base class does all of this, and
 * the outer and inner glow differ only in shadeExterior(), which picks the side of the edge that
 * is shaded. properties() and readProperties() carry the settings through a string map, which
 * create() uses to build a glow. The ramp is a raw pointer owned by the glow, so copying clones it
 * and setRamp() deletes the one it replaces. boundingRect() must allow for the same spread and
 * blur that draw() applies.
 */
#include "effects/orvgloweffect.h"

#include "effects/orveffectutils.h"
#include "effects/orvimageoperation.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"
#include "symbology/symbols/orvvectorgradientcolorrampv2.h"

#include <cmath>
#include <memory>

// The ramp is cloned because each glow deletes its own; a shared pointer would be deleted twice.
OrvGlowEffect::OrvGlowEffect( const OrvGlowEffect &other )
  : OrvPaintEffect( other )
  , mSpread( other.mSpread )
  , mSpreadUnit( other.mSpreadUnit )
  , mSpreadMapUnitScale( other.mSpreadMapUnitScale )
  , mRamp( other.mRamp ? other.mRamp->clone() : nullptr )
  , mBlurLevel( other.mBlurLevel )
  , mTransparency( other.mTransparency )
  , mColor( other.mColor )
  , mBlendMode( other.mBlendMode )
  , mColorType( other.mColorType )
{
}

OrvGlowEffect::~OrvGlowEffect()
{
  delete mRamp;
}

OrvGlowEffect &OrvGlowEffect::operator=( const OrvGlowEffect &other )
{
  // Self-assignment stops here, as there is nothing to copy and the ramp need not be cloned.
  if ( this == &other )
    return *this;
  OrvPaintEffect::operator=( other );
  mSpread = other.mSpread;
  mSpreadUnit = other.mSpreadUnit;
  mSpreadMapUnitScale = other.mSpreadMapUnitScale;
  setRamp( other.mRamp ? other.mRamp->clone() : nullptr );
  mBlurLevel = other.mBlurLevel;
  mTransparency = other.mTransparency;
  mColor = other.mColor;
  mBlendMode = other.mBlendMode;
  mColorType = other.mColorType;
  return *this;
}

void OrvGlowEffect::setRamp( OrvVectorColorRampV2 *ramp )
{
  // Setting the ramp already held must do nothing, since the delete below would leave mRamp
  // pointing at freed memory.
  if ( ramp == mRamp )
    return;
  delete mRamp;
  mRamp = ramp;
}

OrvStringMap OrvGlowEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  props.insert( QStringLiteral( "transparency" ), QString::number( mTransparency ) );
  props.insert( QStringLiteral( "blur_level" ), QString::number( mBlurLevel ) );
  props.insert( QStringLiteral( "spread" ), QString::number( mSpread ) );
  props.insert( QStringLiteral( "spread_unit" ), OrvSymbolLayerV2Utils::encodeOutputUnit( mSpreadUnit ) );
  props.insert( QStringLiteral( "spread_unit_scale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( mSpreadMapUnitScale ) );
  props.insert( QStringLiteral( "color_type" ), QString::number( static_cast<int>( mColorType ) ) );
  props.insert( QStringLiteral( "single_color" ), OrvSymbolLayerV2Utils::encodeColor( mColor ) );
  // Without a ramp no ramp keys are written, and readProperties() then finds no "rampType" and
  // keeps the ramp it has.
  if ( mRamp )
    OrvLineFillHelpers::rampToProperties( mRamp, props );
  return props;
}

void OrvGlowEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  mBlendMode = OrvEffectUtils::readBlendMode( props, mBlendMode );
  mTransparency = OrvEffectUtils::readDouble( props, QStringLiteral( "transparency" ), mTransparency );
  mBlurLevel = OrvEffectUtils::cappedBlurLevel( OrvEffectUtils::readInt( props, QStringLiteral( "blur_level" ), mBlurLevel ) );
  mSpread = OrvEffectUtils::readDouble( props, QStringLiteral( "spread" ), mSpread );
  mSpreadUnit = OrvEffectUtils::readUnit( props, QStringLiteral( "spread_unit" ), mSpreadUnit );
  // readMapUnitScale() takes no default value, so the key is tested first to keep the current
  // scale when it is missing.
  if ( props.contains( QStringLiteral( "spread_unit_scale" ) ) )
    mSpreadMapUnitScale = OrvEffectUtils::readMapUnitScale( props, QStringLiteral( "spread_unit_scale" ) );
  const int colorType = OrvEffectUtils::readInt( props, QStringLiteral( "color_type" ), static_cast<int>( mColorType ) );
  // Only the two known values are cast to the enum; with any other number, such as 7, the colour
  // type stays as it was.
  if ( colorType == SingleColor || colorType == ColorRamp )
    mColorType = static_cast<GlowColorType>( colorType );
  mColor = OrvEffectUtils::readColor( props, QStringLiteral( "single_color" ), mColor );
  if ( props.contains( QStringLiteral( "rampType" ) ) )
    setRamp( OrvLineFillHelpers::rampFromProperties( props ) );
}

void OrvGlowEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !source() || !painter || mTransparency >= 1.0 )
    return;
  QImage *sourceImage = sourceAsImage( context );
  if ( !sourceImage )
    return;

  // The colours from the edge (0) to the end of the spread (1).
  std::unique_ptr<OrvVectorColorRampV2> fade;
  // A glow set to ColorRamp but holding no ramp falls through to the single colour fade below.
  OrvVectorColorRampV2 *ramp = mColorType == ColorRamp ? mRamp : nullptr;
  if ( !ramp )
  {
    QColor transparent = mColor;
    // The end colour keeps the red, green and blue of mColor, so the two ends of the fade differ
    // in alpha alone.
    transparent.setAlpha( 0 );
    fade.reset( new OrvVectorGradientColorRampV2( mColor, transparent ) );
    ramp = fade.get();
  }

  OrvImageOperation::DistanceTransformProperties dtProps;
  dtProps.shadeExterior = shadeExterior();
  dtProps.useMaxDistance = false;
  // The spread becomes painter units and is capped as in boundingRect(), so that both work with
  // the same reach.
  dtProps.spread = OrvEffectUtils::cappedReach( OrvSymbolLayerV2Utils::convertToPainterUnits( context, mSpread, mSpreadUnit, mSpreadMapUnitScale ) );
  dtProps.ramp = ramp;
  if ( dtProps.spread <= 0 )
    return;

  // The work is done on a copy because the inner glow still needs the untouched source as its mask
  // below.
  QImage glow = sourceImage->copy();
  OrvImageOperation::distanceTransform( glow, dtProps );
  if ( mBlurLevel > 0 )
    OrvImageOperation::stackBlur( glow, mBlurLevel );
  OrvImageOperation::multiplyOpacity( glow, 1.0 - mTransparency );
  if ( !dtProps.shadeExterior )
  {
    // Only inside the source.
    QPainter p( &glow );
    // Blurring carries colour across the source's edge. DestinationIn multiplies the glow's alpha
    // by the source's, which removes what spilled out and follows soft edges. It has to come after
    // the blur.
    p.setCompositionMode( QPainter::CompositionMode_DestinationIn );
    p.drawImage( 0, 0, *sourceImage );
    p.end();
  }
  // The transparency passed is 0.0 because multiplyOpacity() has already applied it; passing
  // mTransparency would fade the glow twice.
  OrvEffectUtils::drawImage( *painter, glow, imageOffset( context ), 0.0, mBlendMode );
}

QRectF OrvGlowEffect::boundingRect( const QRectF &rect, const OrvRenderContext &context ) const
{
  const double spread = OrvEffectUtils::cappedReach( OrvSymbolLayerV2Utils::convertToPainterUnits( context, mSpread, mSpreadUnit, mSpreadMapUnitScale ) );
  // The blur reaches further than its level: level 3 gives three box passes of radius 2, or 6
  // pixels, hence the factor 2. With a spread of 10 units the rectangle grows by 16 on each side.
  // A negative spread or level adds nothing.
  const double grow = std::max( 0.0, spread ) + std::max( 0, mBlurLevel ) * 2.0;
  return rect.adjusted( -grow, -grow, grow, grow );
}

OrvPaintEffect *OrvOuterGlowEffect::create( const OrvStringMap &map )
{
  OrvOuterGlowEffect *effect = new OrvOuterGlowEffect();
  effect->readProperties( map );
  return effect;
}

OrvOuterGlowEffect *OrvOuterGlowEffect::clone() const
{
  return new OrvOuterGlowEffect( *this );
}

OrvPaintEffect *OrvInnerGlowEffect::create( const OrvStringMap &map )
{
  OrvInnerGlowEffect *effect = new OrvInnerGlowEffect();
  effect->readProperties( map );
  return effect;
}

OrvInnerGlowEffect *OrvInnerGlowEffect::clone() const
{
  return new OrvInnerGlowEffect( *this );
}
