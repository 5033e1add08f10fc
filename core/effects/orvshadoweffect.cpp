/*
 * Paints a shadow from an image of the source: its shape is recoloured, blurred, faded and drawn
 * with the effect's blend mode. One draw() serves both kinds of shadow, and exteriorShadow()
 * selects the path. An outer shadow is shifted when it is drawn, while an inner one is shifted
 * inside its image and then clipped to the source. boundingRect() uses the same offset() as
 * draw(), so the two stay in step when the offset changes. The properties written to a map are
 * read back under the same keys.
 */
#include "effects/orvshadoweffect.h"

#include "effects/orveffectutils.h"
#include "effects/orvimageoperation.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QtMath>
#include <cmath>

OrvStringMap OrvShadowEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  // Stored as the number of Qt's enum value, not as a name.
  props.insert( QStringLiteral( "blend_mode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  props.insert( QStringLiteral( "transparency" ), QString::number( mTransparency ) );
  props.insert( QStringLiteral( "blur_level" ), QString::number( mBlurLevel ) );
  props.insert( QStringLiteral( "offset_angle" ), QString::number( mOffsetAngle ) );
  props.insert( QStringLiteral( "offset_distance" ), QString::number( mOffsetDist ) );
  props.insert( QStringLiteral( "offset_unit" ), OrvSymbolLayerV2Utils::encodeOutputUnit( mOffsetUnit ) );
  props.insert( QStringLiteral( "offset_unit_scale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( mOffsetMapUnitScale ) );
  props.insert( QStringLiteral( "color" ), OrvSymbolLayerV2Utils::encodeColor( mColor ) );
  return props;
}

void OrvShadowEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  // Each setting passes its current value as the fallback, so reading a map works on top of what
  // the effect already holds.
  mBlendMode = OrvEffectUtils::readBlendMode( props, mBlendMode );
  mTransparency = OrvEffectUtils::readDouble( props, QStringLiteral( "transparency" ), mTransparency );
  // Capped just as in setBlurLevel(), so a stored level cannot get past the limit that the setter
  // applies.
  mBlurLevel = OrvEffectUtils::cappedBlurLevel( OrvEffectUtils::readInt( props, QStringLiteral( "blur_level" ), mBlurLevel ) );
  mOffsetAngle = OrvEffectUtils::readInt( props, QStringLiteral( "offset_angle" ), mOffsetAngle );
  mOffsetDist = OrvEffectUtils::readDouble( props, QStringLiteral( "offset_distance" ), mOffsetDist );
  mOffsetUnit = OrvEffectUtils::readUnit( props, QStringLiteral( "offset_unit" ), mOffsetUnit );
  // This reader takes no fallback, so the key is checked first to keep the current scale when it
  // is missing.
  if ( props.contains( QStringLiteral( "offset_unit_scale" ) ) )
    mOffsetMapUnitScale = OrvEffectUtils::readMapUnitScale( props, QStringLiteral( "offset_unit_scale" ) );
  mColor = OrvEffectUtils::readColor( props, QStringLiteral( "color" ), mColor );
}

QPointF OrvShadowEffect::offset( const OrvRenderContext &context ) const
{
  // The distance is capped after conversion, so the limit applies to painter units whatever unit
  // the offset is set in.
  const double d = OrvEffectUtils::cappedReach( OrvSymbolLayerV2Utils::convertToPainterUnits( context, mOffsetDist, mOffsetUnit, mOffsetMapUnitScale ) );
  const double a = qDegreesToRadians( static_cast<double>( mOffsetAngle ) );
  // A compass bearing on a painter whose y axis points down.
  return QPointF( d * std::sin( a ), -d * std::cos( a ) );
}

void OrvShadowEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  // At a transparency of 1 or more nothing would show, so the source is not even turned into an
  // image.
  if ( !source() || !painter || mTransparency >= 1.0 )
    return;
  QImage *sourceImage = sourceAsImage( context );
  if ( !sourceImage )
    return;
  const QPointF shift = offset( context );
  const bool exterior = exteriorShadow();
  // The shadow's shape: the source's (outside), or everything but the source (inside).
  QImage shadow = exterior ? OrvEffectUtils::colorizedAlpha( *sourceImage, mColor ) : OrvEffectUtils::invertedAlpha( *sourceImage, mColor );
  if ( !exterior )
  {
    // Move the cut-out and fill the uncovered margin as shadow too.
    QImage moved( shadow.size(), QImage::Format_ARGB32_Premultiplied );
    moved.fill( QColor( mColor.red(), mColor.green(), mColor.blue(), mColor.alpha() ) );
    QPainter p( &moved );
    // Source mode replaces pixels instead of blending. With the default mode the transparent fill
    // below would change nothing, and the solid colour would remain where the cut-out belongs.
    p.setCompositionMode( QPainter::CompositionMode_Source );
    QRectF target( shift, QSizeF( shadow.size() ) );
    p.fillRect( target, Qt::transparent );
    p.drawImage( shift, shadow );
    p.end();
    shadow = moved;
  }
  // The blur comes after the shift and before the clipping, so an inner shadow fades softly
  // inwards but still ends sharply at the source's edge.
  OrvImageOperation::stackBlur( shadow, mBlurLevel );
  OrvImageOperation::multiplyOpacity( shadow, 1.0 - mTransparency );
  if ( !exterior )
  {
    // Only inside the source.
    QPainter p( &shadow );
    // DestinationIn multiplies the shadow by the source's alpha: it vanishes where the source is
    // transparent and is halved where the source is half opaque.
    p.setCompositionMode( QPainter::CompositionMode_DestinationIn );
    p.drawImage( 0, 0, *sourceImage );
    p.end();
    OrvEffectUtils::drawImage( *painter, shadow, imageOffset( context ), 0.0, mBlendMode );
  }
  else
  {
    // The outer shadow's image was not moved, so the shift is added here. The inner one above
    // already contains it.
    OrvEffectUtils::drawImage( *painter, shadow, imageOffset( context ) + shift, 0.0, mBlendMode );
  }
}

QRectF OrvShadowEffect::boundingRect( const QRectF &rect, const OrvRenderContext &context ) const
{
  const QPointF shift = offset( context );
  // Grows all four sides by the same amount, the larger part of the shift plus twice the blur
  // level. A level of 10 with a shift of (7, 7) gives 10 * 2 + 7 = 27 units a side.
  const double spread = std::max( 0, mBlurLevel ) * 2.0 + std::max( std::fabs( shift.x() ), std::fabs( shift.y() ) );
  return rect.adjusted( -spread, -spread, spread, spread );
}

OrvPaintEffect *OrvDropShadowEffect::create( const OrvStringMap &map )
{
  OrvDropShadowEffect *effect = new OrvDropShadowEffect();
  effect->readProperties( map );
  return effect;
}

OrvDropShadowEffect *OrvDropShadowEffect::clone() const
{
  return new OrvDropShadowEffect( *this );
}

OrvPaintEffect *OrvInnerShadowEffect::create( const OrvStringMap &map )
{
  OrvInnerShadowEffect *effect = new OrvInnerShadowEffect();
  effect->readProperties( map );
  return effect;
}

OrvInnerShadowEffect *OrvInnerShadowEffect::clone() const
{
  return new OrvInnerShadowEffect( *this );
}
