/*
 * Fills polygons with a repeated SVG picture, rendered at the pattern width and kept as the
 * inherited mBrush. startRender prepares the expressions and builds that brush from the layer's
 * own values; for a layer with data-defined properties, applyDataDefinedSettings sets the next
 * angle and rebuilds the brush when a value that shapes the tile is given. Both go through
 * applyPattern, which asks the SVG cache for the picture by a file path or by bytes held in
 * memory. The remaining code reads and writes the layer as a property map or SLD and keeps its
 * several units in step.
 */
#include "symbology/symbollayers/orvsvgfillsymbollayer.h"

#include "app/orvfilepathcontext.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsvgcache.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // Tiles beyond this size (pixels a side) are not made.
  const double MAX_TILE = 4096;
}

OrvSVGFillSymbolLayer::OrvSVGFillSymbolLayer( const QString &svgFilePath, double width, double rotation )
  : mPatternWidth( width )
  , mSvgFilePath( svgFilePath )
{
  // mAngle and mColor are inherited, so they are assigned in the body; an initializer list can
  // only name the class's own members.
  mAngle = rotation;
  mColor = QColor( 190, 190, 190 );
}

OrvSVGFillSymbolLayer::OrvSVGFillSymbolLayer( const QByteArray &svgData, double width, double rotation )
  : mPatternWidth( width )
  , mSvgData( svgData )
{
  // mSvgFilePath stays empty here, which is what makes properties() write the bytes under the data
  // key.
  mAngle = rotation;
  mColor = QColor( 190, 190, 190 );
}

OrvSymbolLayerV2 *OrvSVGFillSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const double width = toDouble( props, QStringLiteral( "width" ), 20.0 );
  const double angle = toDouble( props, QStringLiteral( "angle" ), 0.0 );
  OrvSVGFillSymbolLayer *l;
  // A file wins over embedded data when the map has both. With neither key a layer is still made,
  // and applyPattern gives it an empty brush unless a data-defined file supplies a picture.
  if ( props.contains( QStringLiteral( "svgFile" ) ) )
    l = new OrvSVGFillSymbolLayer( OrvFilePathContext::readPath( props.value( QStringLiteral( "svgFile" ) ) ), width, angle );
  else if ( props.contains( QStringLiteral( "data" ) ) )
    l = new OrvSVGFillSymbolLayer( QByteArray::fromHex( props.value( QStringLiteral( "data" ) ).toLatin1() ), width, angle );
  else
    l = new OrvSVGFillSymbolLayer( QString(), width, angle );
  // Two key names are accepted for each of the next three values; properties() writes the second
  // ones, color, outline_color and outline_width.
  l->setColor( toColor( props, { QStringLiteral( "svgFillColor" ), QStringLiteral( "color" ) }, QColor( 190, 190, 190 ) ) );
  l->setSvgOutlineColor( toColor( props, { QStringLiteral( "svgOutlineColor" ), QStringLiteral( "outline_color" ) }, QColor( 35, 35, 35 ) ) );
  l->setSvgOutlineWidth( toDouble( props, { QStringLiteral( "svgOutlineWidth" ), QStringLiteral( "outline_width" ) }, 0.2 ) );
  // Units and scales are set only when the map names them, so a map without these keys keeps the
  // member defaults, such as MM for the pattern width.
  if ( props.contains( QStringLiteral( "pattern_width_unit" ) ) )
    l->setPatternWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "pattern_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "pattern_width_map_unit_scale" ) ) )
    l->setPatternWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "pattern_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "svg_outline_width_unit" ) ) )
    l->setSvgOutlineWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "svg_outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "svg_outline_width_map_unit_scale" ) ) )
    l->setSvgOutlineWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "svg_outline_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    l->setOutlineWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    l->setOutlineWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvSymbolLayerV2 *OrvSVGFillSymbolLayer::createFromSld( QDomElement &element )
{
  const QDomElement graphic = graphicFillGraphic( element );
  const QDomElement external = child( graphic, QStringLiteral( "ExternalGraphic" ) );
  const QDomElement resource = child( external, QStringLiteral( "OnlineResource" ) );
  const QString format = child( external, QStringLiteral( "Format" ) ).text().trimmed();
  // A missing Format passes, since its text is then empty. A missing OnlineResource or another
  // format returns null before anything is allocated.
  if ( resource.isNull() || ( !format.isEmpty() && format != QLatin1String( "image/svg+xml" ) ) )
    return nullptr;
  QString href = resource.attribute( QStringLiteral( "xlink:href" ) );
  if ( href.isEmpty() )
    href = resource.attribute( QStringLiteral( "href" ) );
  double size = 20.0;
  bool ok = false;
  const double s = child( graphic, QStringLiteral( "Size" ) ).text().trimmed().toDouble( &ok );
  if ( ok && std::isfinite( s ) && s > 0 )
    size = s;
  double angle = 0.0;
  QString rotation;
  // A non-const handle is made for the call below; copying a QDomElement still refers to the same
  // node.
  QDomElement g = graphic;
  if ( OrvSymbolLayerV2Utils::rotationFromSldElement( g, rotation ) )
  {
    const double a = rotation.toDouble( &ok );
    if ( ok && std::isfinite( a ) )
      angle = a;
  }
  OrvSVGFillSymbolLayer *l = new OrvSVGFillSymbolLayer( href, size, angle );
  // This hands the unit to the pattern width and the picture's outline width too, so the size read
  // above is measured in the document's unit.
  l->setOutputUnit( OrvSymbolLayerV2Utils::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  return l;
}

void OrvSVGFillSymbolLayer::setSvgFilePath( const QString &svgPath )
{
  mSvgFilePath = svgPath;
  // cachePath prefers bytes held in memory, so keeping them would go on drawing the old picture
  // after the path changes.
  mSvgData.clear();
}

QString OrvSVGFillSymbolLayer::cachePath() const
{
  // The base64 text stands where a file path would, so both kinds of source reach the cache
  // through one argument.
  if ( !mSvgData.isEmpty() )
    return QStringLiteral( "base64:" ) + QString::fromLatin1( mSvgData.toBase64() );
  return mSvgFilePath;
}

void OrvSVGFillSymbolLayer::applyPattern( OrvSymbolV2RenderContext &context, double width, const QColor &fill, const QColor &outline, double outlineWidth,
                                          const QString &svgPath )
{
  const OrvRenderContext &rc = context.renderContext();
  // The limits below apply to the converted size, so the same layer can have a tile at one scale
  // and none at another when the width is in map units.
  const double size = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, width, mPatternWidthUnit, mPatternWidthMapUnitScale );
  const QString path = svgPath.isEmpty() ? cachePath() : svgPath;
  // Sizes from 1 to 4096 are allowed: 0.4 or 5000 gives no tile, 4096 still does. NaN would pass
  // both comparisons, hence the separate finite test.
  if ( path.isEmpty() || !std::isfinite( size ) || size < 1.0 || size > MAX_TILE )
  {
    // Resetting drops the tile of an earlier call, which would otherwise be painted for this
    // feature as well.
    mBrush = QBrush();
    return;
  }
  bool fits = true;
  // The outline width goes to the cache in its own unit together with this factor, rather than
  // converted here.
  const double widthScale = OrvSymbolLayerV2Utils::lineWidthScaleFactor( rc, mSvgOutlineWidthUnit, mSvgOutlineWidthMapUnitScale );
  // The symbol's opacity fades the whole picture, as the SVG marker's does,
  // also where the SVG takes no colour parameters.
  const QImage tile = faded( OrvSvgCache::instance()->svgAsImage( path, size, fill, outline, outlineWidth, widthScale, 1.0, fits ),
                             context.alpha() );
  // A null image becomes a QBrush with no style, which paints nothing.
  mBrush = tile.isNull() ? QBrush() : QBrush( tile );
}

void OrvSVGFillSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  // A layer without data-defined properties keeps this brush for the whole render, as
  // applyDataDefinedSettings returns early for it.
  applyPattern( context, mPatternWidth, mColor, mSvgOutlineColor, mSvgOutlineWidth );
  startOutline( context );
}

void OrvSVGFillSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  // Pairs with the startOutline call in startRender.
  stopOutline( context );
}

void OrvSVGFillSymbolLayer::applyDataDefinedSettings( OrvSymbolV2RenderContext &context )
{
  if ( !hasDataDefinedProperties() )
    return;
  // The angle is not part of the tile, so it is kept apart and a data-defined angle alone does not
  // rebuild the brush.
  mNextAngle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle );
  // The calls below share one ok flag, so any has to collect it before the next call overwrites
  // it.
  bool any = false, ok = false;
  const double width = ddDouble( this, QStringLiteral( "width" ), context, mPatternWidth, &ok );
  any = any || ok;
  const QColor fill = ddColor( this, QStringLiteral( "svgFillColor" ), context, mColor, &ok );
  any = any || ok;
  const QColor outline = ddColor( this, QStringLiteral( "svgOutlineColor" ), context, mSvgOutlineColor, &ok );
  any = any || ok;
  const double outlineWidth = ddDouble( this, QStringLiteral( "svgOutlineWidth" ), context, mSvgOutlineWidth, &ok );
  any = any || ok;
  const QString file = ddString( this, QStringLiteral( "svgFile" ), context, QString(), &ok ).trimmed();
  // A name of blanks trims to nothing and leaves the path empty, and applyPattern then falls back
  // to the layer's own picture.
  const QString path = ok && !file.isEmpty() ? OrvSymbolLayerV2Utils::symbolNameToPath( file ) : QString();
  any = any || !path.isEmpty();
  if ( any )
    applyPattern( context, width, fill, outline, outlineWidth, path );
}

OrvStringMap OrvSVGFillSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  // The hex text is what create() decodes with fromHex. With no source, neither key is written.
  if ( !mSvgFilePath.isEmpty() )
    map[QStringLiteral( "svgFile" )] = U::symbolPathToName( mSvgFilePath );
  else if ( !mSvgData.isEmpty() )
    map[QStringLiteral( "data" )] = QString::fromLatin1( mSvgData.toHex() );
  map[QStringLiteral( "width" )] = QString::number( mPatternWidth );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "color" )] = U::encodeColor( mColor );
  map[QStringLiteral( "outline_color" )] = U::encodeColor( mSvgOutlineColor );
  map[QStringLiteral( "outline_width" )] = QString::number( mSvgOutlineWidth );
  map[QStringLiteral( "pattern_width_unit" )] = U::encodeOutputUnit( mPatternWidthUnit );
  map[QStringLiteral( "pattern_width_map_unit_scale" )] = U::encodeMapUnitScale( mPatternWidthMapUnitScale );
  map[QStringLiteral( "svg_outline_width_unit" )] = U::encodeOutputUnit( mSvgOutlineWidthUnit );
  map[QStringLiteral( "svg_outline_width_map_unit_scale" )] = U::encodeMapUnitScale( mSvgOutlineWidthMapUnitScale );
  // This pair holds the inherited outline width unit and scale, apart from the svg_ pair, which
  // belongs to the strokes inside the picture.
  map[QStringLiteral( "outline_width_unit" )] = U::encodeOutputUnit( mOutlineWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = U::encodeMapUnitScale( mOutlineWidthMapUnitScale );
  saveDataDefinedProperties( map );
  return map;
}

OrvSVGFillSymbolLayer *OrvSVGFillSymbolLayer::clone() const
{
  OrvSVGFillSymbolLayer *l = new OrvSVGFillSymbolLayer( *this );
  copyPaintEffect( l );
  return l;
}

void OrvSVGFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  QDomElement graphic = graphicFillToSld( doc, element, props, true );
  QDomElement external = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  graphic.appendChild( external );
  QDomElement resource = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  resource.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  resource.setAttribute( QStringLiteral( "xlink:href" ), mSvgFilePath );
  external.appendChild( resource );
  QDomElement format = doc.createElement( QStringLiteral( "se:Format" ) );
  format.appendChild( doc.createTextNode( QStringLiteral( "image/svg+xml" ) ) );
  external.appendChild( format );
  QDomElement size = doc.createElement( QStringLiteral( "se:Size" ) );
  size.appendChild( doc.createTextNode( sldNumber( OrvSymbolLayerV2Utils::rescaleUom( mPatternWidth, mPatternWidthUnit, props ) ) ) );
  graphic.appendChild( size );
  // A zero angle is left out; createFromSld starts from 0 when it finds no rotation.
  if ( !qFuzzyIsNull( mAngle ) )
    OrvSymbolLayerV2Utils::createRotationElement( doc, graphic, sldNumber( mAngle ) );
  // The outline's layers write themselves into the same symbolizer element, after the fill.
  if ( mOutline )
    for ( OrvSymbolLayerV2 *l : mOutline->symbolLayers() )
      l->toSld( doc, element, props );
}

// Overwrites units set one by one, so a caller that wants a different pattern width unit must set
// it after this call.
void OrvSVGFillSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvImageFillSymbolLayer::setOutputUnit( unit );
  mPatternWidthUnit = unit;
  mSvgOutlineWidthUnit = unit;
}

OrvSymbolV2::OutputUnit OrvSVGFillSymbolLayer::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvImageFillSymbolLayer::outputUnit();
  // One unit is reported only when all three agree: MM for the others with a Pixel pattern width
  // gives Mixed.
  return unit == mPatternWidthUnit && unit == mSvgOutlineWidthUnit ? unit : OrvSymbolV2::Mixed;
}

void OrvSVGFillSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvImageFillSymbolLayer::setMapUnitScale( scale );
  mPatternWidthMapUnitScale = scale;
  mSvgOutlineWidthMapUnitScale = scale;
}

OrvMapUnitScale OrvSVGFillSymbolLayer::mapUnitScale() const
{
  const OrvMapUnitScale s = OrvImageFillSymbolLayer::mapUnitScale();
  // Scales that disagree give a default OrvMapUnitScale, so that result does not prove that all
  // three hold the default.
  return s == mPatternWidthMapUnitScale && s == mSvgOutlineWidthMapUnitScale ? s : OrvMapUnitScale();
}
