/*
 * Fills a polygon with an image repeated as a texture brush. applyPattern() loads, scales and
 * fades the image into mBrush; startRender() calls it with the layer's settings, and
 * applyDataDefinedSettings() calls it again when a feature brings its own file, width or opacity.
 * paintPattern() then only positions and turns a copy of that brush and draws the polygon with it.
 * An image that cannot be used leaves the brush empty, and the pattern is not painted.
 */
#include "symbology/symbollayers/orvrasterfillsymbollayer.h"

#include "app/orvfilepathcontext.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QImageReader>
#include <QPainter>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // Images and tiles larger than this (pixels a side) are not drawn.
  const int MAX_SIDE = 8192;
}

OrvRasterFillSymbolLayer::OrvRasterFillSymbolLayer( const QString &imageFilePath )
  : mImageFilePath( imageFilePath )
{
}

// Builds a layer from the keys that properties() writes. Units, scales, offset and colour are set
// only if given, so the initial values stay otherwise.
OrvSymbolLayerV2 *OrvRasterFillSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvRasterFillSymbolLayer *l = new OrvRasterFillSymbolLayer( OrvFilePathContext::readPath( props.value( QStringLiteral( "imageFile" ) ) ) );
  l->setAlpha( toDouble( props, QStringLiteral( "alpha" ), 1.0 ) );
  // Only a value that truncates to 1 selects Viewport; any other number falls back to Feature.
  l->setCoordinateMode( static_cast<int>( toDouble( props, QStringLiteral( "coordinate_mode" ), 0 ) ) == 1 ? Viewport : Feature );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    l->setOffset( U::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    l->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    l->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  // A width of 0, the default, means that the image keeps its own size in pixels.
  l->setWidth( toDouble( props, QStringLiteral( "width" ), 0.0 ) );
  if ( props.contains( QStringLiteral( "width_unit" ) ) )
    l->setWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "width_map_unit_scale" ) ) )
    l->setWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "width_map_unit_scale" ) ) ) );
  // A missing or unreadable colour decodes as invalid and must not replace the colour the layer
  // already has.
  const QColor color = U::decodeColor( props.value( QStringLiteral( "color" ) ) );
  if ( color.isValid() )
    l->setColor( color );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    l->setOutlineWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    l->setOutlineWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

// Only stores the path. The image is read in applyPattern(), so a change shows from the next
// startRender() on.
void OrvRasterFillSymbolLayer::setImageFilePath( const QString &imagePath )
{
  mImageFilePath = imagePath;
}

void OrvRasterFillSymbolLayer::setCoordinateMode( FillCoordinateMode mode )
{
  mCoordinateMode = mode;
}

// The value is stored as given, without limiting it to the range 0 to 1.
void OrvRasterFillSymbolLayer::setAlpha( double alpha )
{
  mAlpha = alpha;
}

void OrvRasterFillSymbolLayer::applyPattern( OrvSymbolV2RenderContext &context, const QString &path, double width, double alpha )
{
  // Cleared first, so each early return below leaves a brush without a style, which paintPattern()
  // takes as nothing to draw. Without this, the previous image would stay in use.
  mBrush = QBrush();
  if ( path.isEmpty() )
    return;
  QImageReader reader( path );
  // The size is asked for before the image is decoded, so an oversized file is refused without
  // allocating its pixels. A format whose reader cannot tell the size gives an invalid one and is
  // not drawn either.
  const QSize natural = reader.size();
  if ( !natural.isValid() || natural.width() > MAX_SIDE || natural.height() > MAX_SIDE )
    return;
  QImage image = reader.read();
  if ( image.isNull() )
    return;
  // Brings images of all kinds, including those with a palette or without an alpha channel, to one
  // 32-bit format with alpha before they are scaled and faded.
  image = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  if ( width > 0 && std::isfinite( width ) )
  {
    // The width is given in the layer's unit and becomes whole pixels; less than half a pixel
    // rounds to 0 and is refused below.
    const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), width, mWidthUnit, mWidthMapUnitScale );
    const int w = static_cast<int>( std::round( px ) );
    if ( w < 1 || w > MAX_SIDE )
      return;
    // The height follows the image's proportions: 400 by 300 pixels at a width of 100 gives 75. A
    // very flat image, such as 1000 by 3 at that width, would round to 0 and is kept at 1.
    const int h = std::max( 1, static_cast<int>( std::round( double( w ) * image.height() / image.width() ) ) );
    if ( h > MAX_SIDE )
      return;
    image = image.scaled( w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation );
  }
  // The layer's opacity and that of the rendering pass multiply: 0.5 and 0.5 leave a quarter.
  mBrush = QBrush( faded( image, alpha * context.alpha() ) );
}

void OrvRasterFillSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  applyPattern( context, mImageFilePath, mWidth, mAlpha );
  startOutline( context );
}

void OrvRasterFillSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  stopOutline( context );
}

void OrvRasterFillSymbolLayer::applyDataDefinedSettings( OrvSymbolV2RenderContext &context )
{
  // Without data-defined properties the brush made in startRender() serves every feature, and the
  // image is not read again.
  if ( !hasDataDefinedProperties() )
    return;
  mNextAngle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle );
  // ok tells about one property at a time and is overwritten by the next call, so any gathers the
  // three answers.
  bool any = false, ok = false;
  const QString path = ddString( this, QStringLiteral( "file" ), context, mImageFilePath, &ok );
  any = any || ok;
  const double width = ddDouble( this, QStringLiteral( "width" ), context, mWidth, &ok );
  any = any || ok;
  const double alpha = ddDouble( this, QStringLiteral( "alpha" ), context, mAlpha, &ok );
  any = any || ok;
  // This reads and scales the image file anew for the feature, so it is done only if one of the
  // three values asks for it; an angle alone needs no new brush.
  if ( any )
    applyPattern( context, path, width, alpha );
}

void OrvRasterFillSymbolLayer::paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  if ( mBrush.style() == Qt::NoBrush )
    return;
  const double dx = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mOffset.x(), mOffsetUnit, mOffsetMapUnitScale );
  const double dy = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mOffset.y(), mOffsetUnit, mOffsetMapUnitScale );
  QPointF origin( dx, dy );
  // In Feature mode the tiles start at the corner of the polygon's bounding box: an offset of (2,
  // 3) and a corner at (100, 50) give (102, 53). Otherwise they start from the painter's origin,
  // so tiles run on from one polygon to the next.
  if ( mCoordinateMode == Feature )
    origin += points.boundingRect().topLeft();
  // The transform goes on a copy, because mBrush is used again for other features.
  QBrush brush = mBrush;
  QTransform t;
  // Translating before rotating makes the tiles turn about their starting corner. The other way
  // round, the offset itself would be turned by the angle.
  t.translate( origin.x(), origin.y() );
  if ( !qFuzzyIsNull( mNextAngle ) )
    t.rotate( mNextAngle );
  brush.setTransform( t );
  p->setPen( Qt::NoPen );
  p->setBrush( brush );
  _renderPolygon( p, points, rings, context );
}

void OrvRasterFillSymbolLayer::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  OrvImageFillSymbolLayer::renderPolygon( points, rings, context );
}

// The image path goes through writePath(), the counterpart of the readPath() call in create().
OrvStringMap OrvRasterFillSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "imageFile" )] = OrvFilePathContext::writePath( mImageFilePath );
  map[QStringLiteral( "coordinate_mode" )] = QString::number( mCoordinateMode );
  map[QStringLiteral( "alpha" )] = QString::number( mAlpha, 'g', 17 );
  map[QStringLiteral( "offset" )] = U::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "width" )] = QString::number( mWidth, 'g', 17 );
  map[QStringLiteral( "width_unit" )] = U::encodeOutputUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = U::encodeMapUnitScale( mWidthMapUnitScale );
  map[QStringLiteral( "color" )] = U::encodeColor( mColor );
  map[QStringLiteral( "outline_width_unit" )] = U::encodeOutputUnit( mOutlineWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = U::encodeMapUnitScale( mOutlineWidthMapUnitScale );
  map[QStringLiteral( "angle" )] = QString::number( mAngle, 'g', 17 );
  saveDataDefinedProperties( map );
  return map;
}

OrvRasterFillSymbolLayer *OrvRasterFillSymbolLayer::clone() const
{
  OrvRasterFillSymbolLayer *l = new OrvRasterFillSymbolLayer( *this );
  copyPaintEffect( l );
  return l;
}

double OrvRasterFillSymbolLayer::estimateMaxBleed() const
{
  return 0.0;
}

bool OrvRasterFillSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  // This fill has no sub symbol, but ownership passes with the call, so the symbol is deleted and
  // not leaked.
  delete symbol;
  return false;
}
