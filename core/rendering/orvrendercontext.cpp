/*
 * Copies the drawing state of map settings into a fresh render context and works out the area a
 * painter covers. fromMapSettings() leaves the painter and coordinate transform unset, so
 * paintArea() is empty until the caller sets a painter or an area.
 */
#include "rendering/orvrendercontext.h"

#include "rendering/orvmapsettings.h"

#include <QPaintDevice>
#include <QPainter>

void OrvRenderContext::setFlag( Flag flag, bool on )
{
  if ( on )
    mFlags |= flag;
  else
    mFlags &= ~Flags( flag );
}

OrvRenderContext OrvRenderContext::fromMapSettings( const OrvMapSettings &mapSettings )
{
  OrvRenderContext ctx;
  ctx.setMapToPixel( mapSettings.mapToPixel() );
  ctx.setExtent( mapSettings.renderExtent() );
  ctx.setFlag( DrawEditingInfo, mapSettings.testFlag( OrvMapSettings::DrawEditingInfo ) );
  ctx.setFlag( ForceVectorOutput, mapSettings.testFlag( OrvMapSettings::ForceVectorOutput ) );
  ctx.setFlag( UseAdvancedEffects, mapSettings.testFlag( OrvMapSettings::UseAdvancedEffects ) );
  ctx.setFlag( DrawSelection, mapSettings.testFlag( OrvMapSettings::DrawSelection ) );
  ctx.setFlag( DrawSymbolBounds, mapSettings.testFlag( OrvMapSettings::DrawSymbolBounds ) );
  ctx.setFlag( RenderMapTile, mapSettings.testFlag( OrvMapSettings::RenderMapTile ) );
  ctx.setFlag( Antialiasing, mapSettings.testFlag( OrvMapSettings::Antialiasing ) );
  ctx.setFlag( RenderPartialOutput, mapSettings.testFlag( OrvMapSettings::RenderPartialOutput ) );
  ctx.setFlag( UseRenderingOptimization, mapSettings.testFlag( OrvMapSettings::UseRenderingOptimization ) );
  ctx.setSelectionColor( mapSettings.selectionColor() );
  ctx.setRasterScaleFactor( 1.0 );
  // Dots per inch over 25.4 millimetres per inch gives pixels per millimetre: 96 dpi makes about
  // 3.78.
  ctx.setScaleFactor( mapSettings.outputDpi() / 25.4 );
  ctx.setRendererScale( mapSettings.scale() );
  ctx.setExpressionContext( mapSettings.expressionContext() );
  ctx.setSegmentationTolerance( mapSettings.segmentationTolerance() );
  ctx.setSegmentationToleranceType( mapSettings.segmentationToleranceType() );
  ctx.setRenderingStopped( false );
  return ctx;
}

QRectF OrvRenderContext::paintArea() const
{
  // An area set by hand wins and needs no painter; a null rectangle, with zero width and height,
  // counts as not set.
  if ( !mPaintArea.isNull() )
    return mPaintArea;
  if ( !mPainter || !mPainter->device() )
    return QRectF();
  const QPaintDevice *device = mPainter->device();
  // The inverse transform takes device pixels to painter coordinates: with a painter scaled by 2,
  // a 200 x 100 device gives 100 x 50.
  return mPainter->transform().inverted().mapRect( QRectF( 0, 0, device->width(), device->height() ) );
}
