/*
 * Replays the source through a matrix built from the effect's settings. createTransform() is the
 * one place where that matrix is made: draw() applies it to the painter, and boundingRect() maps a
 * rectangle through it to find the area covered. Both turn about the centre of the bounds they are
 * given. The settings travel through a string map, written by properties() and read by
 * readProperties() under the same keys.
 */
#include "effects/orvtransformeffect.h"

#include "effects/orveffectutils.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPicture>

OrvPaintEffect *OrvTransformEffect::create( const OrvStringMap &map )
{
  OrvTransformEffect *effect = new OrvTransformEffect();
  effect->readProperties( map );
  return effect;
}

OrvTransformEffect *OrvTransformEffect::clone() const
{
  return new OrvTransformEffect( *this );
}

OrvStringMap OrvTransformEffect::properties() const
{
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  // Flags are written as "1" or "0" because readProperties() reads them as integers, taking any
  // value but zero as true.
  props.insert( QStringLiteral( "reflect_x" ), mReflectX ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "reflect_y" ), mReflectY ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "scale_x" ), QString::number( mScaleX ) );
  props.insert( QStringLiteral( "scale_y" ), QString::number( mScaleY ) );
  props.insert( QStringLiteral( "rotation" ), QString::number( mRotation ) );
  props.insert( QStringLiteral( "shear_x" ), QString::number( mShearX ) );
  props.insert( QStringLiteral( "shear_y" ), QString::number( mShearY ) );
  props.insert( QStringLiteral( "translate_x" ), QString::number( mTranslateX ) );
  props.insert( QStringLiteral( "translate_y" ), QString::number( mTranslateY ) );
  props.insert( QStringLiteral( "translate_unit" ), OrvSymbolLayerV2Utils::encodeOutputUnit( mTranslateUnit ) );
  props.insert( QStringLiteral( "translate_unit_scale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( mTranslateMapUnitScale ) );
  return props;
}

void OrvTransformEffect::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
  // The current flag serves as the fallback, turned into 0 or 1, so a missing key is meant to
  // leave it as it is.
  mReflectX = OrvEffectUtils::readInt( props, QStringLiteral( "reflect_x" ), mReflectX ) != 0;
  mReflectY = OrvEffectUtils::readInt( props, QStringLiteral( "reflect_y" ), mReflectY ) != 0;
  mScaleX = OrvEffectUtils::readDouble( props, QStringLiteral( "scale_x" ), mScaleX );
  mScaleY = OrvEffectUtils::readDouble( props, QStringLiteral( "scale_y" ), mScaleY );
  mRotation = OrvEffectUtils::readDouble( props, QStringLiteral( "rotation" ), mRotation );
  mShearX = OrvEffectUtils::readDouble( props, QStringLiteral( "shear_x" ), mShearX );
  mShearY = OrvEffectUtils::readDouble( props, QStringLiteral( "shear_y" ), mShearY );
  mTranslateX = OrvEffectUtils::readDouble( props, QStringLiteral( "translate_x" ), mTranslateX );
  mTranslateY = OrvEffectUtils::readDouble( props, QStringLiteral( "translate_y" ), mTranslateY );
  mTranslateUnit = OrvEffectUtils::readUnit( props, QStringLiteral( "translate_unit" ), mTranslateUnit );
  // Read only when present, since this reader is given no current value to fall back on.
  if ( props.contains( QStringLiteral( "translate_unit_scale" ) ) )
    mTranslateMapUnitScale = OrvEffectUtils::readMapUnitScale( props, QStringLiteral( "translate_unit_scale" ) );
}

QTransform OrvTransformEffect::createTransform( const QRectF &bounds, const OrvRenderContext &context ) const
{
  const double tx = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mTranslateX, mTranslateUnit, mTranslateMapUnitScale );
  const double ty = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mTranslateY, mTranslateUnit, mTranslateMapUnitScale );
  const QPointF c = bounds.center();
  QTransform t;
  // QTransform puts each new step in front of the earlier ones, so a point goes through these
  // calls from the last to the first. With a centre of (50, 20) and only scale_x = 2 set, the
  // point (60, 20) becomes (10, 0), then (20, 0), then (70, 20). Reordering the calls changes the
  // result.
  t.translate( tx + c.x(), ty + c.y() );
  t.rotate( mRotation );
  t.shear( mShearX, mShearY );
  // A reflection is a negative scale about the centre, so it mirrors the source in place. With
  // scale_x = 2 and reflect_x set the factor is -2.
  t.scale( mScaleX * ( mReflectX ? -1 : 1 ), mScaleY * ( mReflectY ? -1 : 1 ) );
  t.translate( -c.x(), -c.y() );
  return t;
}

void OrvTransformEffect::draw( OrvRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !source() || !painter )
    return;
  painter->save();
  // The true combines the matrix with the painter's own transform. Without it the painter's
  // current position and scale would be replaced.
  painter->setTransform( createTransform( QRectF( source()->boundingRect() ), context ), true );
  drawSource( *painter );
  painter->restore();
}

QRectF OrvTransformEffect::boundingRect( const QRectF &rect, const OrvRenderContext &context ) const
{
  // mapRect() returns the upright rectangle around the mapped corners, so a 10 by 10 square turned
  // by 45 degrees gives about 14.1 by 14.1.
  return createTransform( rect, context ).mapRect( rect );
}
