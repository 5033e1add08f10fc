/*
 * Draws an SVG picture at marker points, with its fill, outline and width replaced by the layer's
 * values. drawing() resolves size, colours, angle and position for one point into a Drawing;
 * renderPoint paints from it and bounds measures from it, so the two agree. No picture is kept in
 * the layer: each use asks the shared SVG cache. writeDxf resolves the values again in drawing
 * units, and the other methods convert the layer to and from property maps and SLD.
 */
#include "symbology/symbollayers/orvsvgmarkersymbollayerv2.h"

#include "app/orvfilepathcontext.h"
#include "symbology/dxf/orvdxfmarkerwriter.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsvgcache.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QPainter>
#include <QPicture>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  const char *XLINK_NS = "http://www.w3.org/1999/xlink";
}

OrvSvgMarkerSymbolLayerV2::OrvSvgMarkerSymbolLayerV2( const QString &name, double size, double angle, OrvSymbolV2::ScaleMethod scaleMethod )
{
  mSize = size;
  mAngle = angle;
  mScaleMethod = scaleMethod;
  mColor = QColor( 0, 0, 0 );
  mOutlineWidth = 0.2;
  // Comes last because setPath may replace the colours with those of the picture; set earlier, the
  // black above would overwrite them.
  setPath( name );
}

void OrvSvgMarkerSymbolLayerV2::setPath( const QString &path )
{
  mPath = path;
  // A picture made for parameters shows the colours it was drawn with.
  bool hasFill = false, hasOutline = false, hasWidth = false;
  // Only colours that the picture declares and that are valid are taken over; otherwise the layer
  // keeps its current ones. Callers that want their own colours set them after the path, as
  // create() does.
  QColor fill, outline;
  double width = 0;
  OrvSvgCache::instance()->containsParams( path, hasFill, fill, hasOutline, outline, hasWidth, width );
  if ( hasFill && fill.isValid() )
    setFillColor( fill );
  if ( hasOutline && outline.isValid() )
    setOutlineColor( outline );
}

OrvSymbolLayerV2 *OrvSvgMarkerSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const QString name = props.value( QStringLiteral( "name" ), QStringLiteral( DEFAULT_SVGMARKER_NAME ) );
  // Negative sizes become 0, and renderPoint draws nothing for them. With 0.0 as the first
  // argument, std::max also turns NaN into 0.
  const double size = std::max( 0.0, toDouble( props, QStringLiteral( "size" ), DEFAULT_SVGMARKER_SIZE ) );
  const double angle = toDouble( props, QStringLiteral( "angle" ), DEFAULT_SVGMARKER_ANGLE );
  OrvSymbolV2::ScaleMethod scaleMethod = OrvSymbolV2::ScaleDiameter;
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    scaleMethod = U::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) );

  OrvSvgMarkerSymbolLayerV2 *m = new OrvSvgMarkerSymbolLayerV2( OrvFilePathContext::readPath( name ), size, angle, scaleMethod );
  // The fallbacks are the layer's present colours, so a map without colour keys keeps what the
  // constructor took from the picture.
  m->setColor( toColor( props, { QStringLiteral( "color" ), QStringLiteral( "fill" ) }, m->color() ) );
  m->setOutlineColor( toColor( props, { QStringLiteral( "outline_color" ), QStringLiteral( "outline" ) }, m->outlineColor() ) );
  m->setOutlineWidth( std::max( 0.0, toDouble( props, { QStringLiteral( "outline_width" ), QStringLiteral( "outline-width" ) }, m->outlineWidth() ) ) );
  m->readOutlineWidthUnit( props );
  if ( props.contains( QStringLiteral( "size_unit" ) ) )
    m->setSizeUnit( U::decodeOutputUnit( props.value( QStringLiteral( "size_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "size_map_unit_scale" ) ) )
    m->setSizeMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "size_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    m->setOffset( U::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    m->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    m->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  // Anchors are stored as numbers; a fraction is cut off, so 1.7 reads as 1. A number outside the
  // enum's range falls back to the centre instead of being cast to a value that has no name.
  const int h = static_cast<int>( toDouble( props, QStringLiteral( "horizontal_anchor_point" ), HCenter ) );
  const int v = static_cast<int>( toDouble( props, QStringLiteral( "vertical_anchor_point" ), VCenter ) );
  m->setHorizontalAnchorPoint( h >= Left && h <= Right ? HorizontalAnchorPoint( h ) : HCenter );
  m->setVerticalAnchorPoint( v >= Top && v <= Bottom ? VerticalAnchorPoint( v ) : VCenter );
  m->restoreMarkerPlacement( props );
  m->restoreDataDefinedProperties( props );
  return m;
}

OrvStringMap OrvSvgMarkerSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[ QStringLiteral( "name" ) ] = U::symbolPathToName( mPath );
  map[ QStringLiteral( "color" ) ] = U::encodeColor( mColor );
  map[ QStringLiteral( "outline_color" ) ] = U::encodeColor( mOutlineColor );
  writeOutlineWidth( map );
  // restoreMarkerPlacement in create() is the counterpart, so keys must change on both sides
  // together.
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

OrvSvgMarkerSymbolLayerV2 *OrvSvgMarkerSymbolLayerV2::clone() const
{
  return new OrvSvgMarkerSymbolLayerV2( *this );
}

void OrvSvgMarkerSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  OrvMarkerSymbolLayerV2::startRender( context );
}

// Nothing is released here, since renderPoint fetches the picture from the cache at each call.
void OrvSvgMarkerSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

// Resolves one point in painter units. The order matters: the size gives the height, both feed the
// anchor offset, and the angle then turns that offset. Sizes, outline widths and angles that are
// not finite are replaced, so callers need not test for them.
OrvSvgMarkerSymbolLayerV2::Drawing OrvSvgMarkerSymbolLayerV2::drawing( QPointF point, OrvSymbolV2RenderContext &context ) const
{
  const OrvRenderContext &rc = context.renderContext();
  Drawing d;
  bool ok = false;
  double size = mSize;
  const double ddSize = ddDouble( this, QStringLiteral( "size" ), context, mSize, &ok );
  // With ScaleArea a data-defined value counts as an area, so 16 gives a size of 4, and a negative
  // value is raised to 0 before the root. The fixed mSize is used as it stands.
  if ( ok )
    size = mScaleMethod == OrvSymbolV2::ScaleArea ? std::sqrt( std::max( 0.0, ddSize ) ) : ddSize;
  d.width = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, size, mSizeUnit, mSizeMapUnitScale );
  if ( !std::isfinite( d.width ) || d.width < 0 )
    d.width = 0;

  d.path = ddString( this, QStringLiteral( "name" ), context, mPath, &ok );
  if ( ok )
    d.path = OrvSymbolLayerV2Utils::symbolNameToPath( d.path );
  d.fill = ddColor( this, QStringLiteral( "fill" ), context, mColor );
  // The selection colour beats a data-defined fill, so it has to be applied after it. The outline
  // keeps its own colour.
  if ( context.selected() && rc.selectionColor().isValid() )
    d.fill = rc.selectionColor();
  d.outline = ddColor( this, QStringLiteral( "outline" ), context, mOutlineColor );
  d.outlineWidth = ddDouble( this, QStringLiteral( "outline_width" ), context, mOutlineWidth );
  if ( !std::isfinite( d.outlineWidth ) || d.outlineWidth < 0 )
    d.outlineWidth = 0;
  d.widthScaleFactor = OrvSymbolLayerV2Utils::lineWidthScaleFactor( rc, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  if ( !std::isfinite( d.widthScaleFactor ) )
    d.widthScaleFactor = 1;

  // The height follows the picture's aspect.
  d.height = d.width;
  if ( d.width > 0 )
  {
    // A view box of 100 by 50 at a width of 20 gives a height of 10. An empty box leaves the
    // height equal to the width, so the marker is square.
    const QSizeF box = OrvSvgCache::instance()->svgViewboxSize( d.path, d.width, d.fill, d.outline, d.outlineWidth, d.widthScaleFactor, 1.0 );
    if ( box.width() > 0 && box.height() > 0 )
      d.height = d.width * box.height() / box.width();
  }

  double offsetX = 0, offsetY = 0;
  // Width and height are already in painter units, so they are passed as Pixel with default
  // scales; naming the layer's size unit would convert them twice.
  markerOffset( context, d.width, d.height, OrvSymbolV2::Pixel, OrvSymbolV2::Pixel, offsetX, offsetY, OrvMapUnitScale(), OrvMapUnitScale() );
  QPointF offset( offsetX, offsetY );
  d.angle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle ) + mLineAngle;
  if ( !std::isfinite( d.angle ) )
    d.angle = 0;
  // The offset turns with the marker. The painter's later rotation does not do this, as it happens
  // about the centre, which already includes the offset.
  if ( d.angle != 0 )
    offset = _rotatedOffset( offset, d.angle );
  d.centre = point + offset;
  return d;
}

void OrvSvgMarkerSymbolLayerV2::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  const Drawing d = drawing( point, context );
  // Both early returns come before save(), so save and restore stay balanced.
  if ( d.width <= 0 || d.height <= 0 )
    return;

  p->save();
  // Moving first and rotating second turns the picture about its own centre; the other way round,
  // the centre itself would swing about the painter's origin.
  p->translate( d.centre );
  if ( d.angle != 0 )
    p->rotate( d.angle );
  // Multiplies the opacity already on the painter instead of replacing it: 0.5 there and an alpha
  // of 0.5 give 0.25.
  if ( context.alpha() < 1.0 )
    p->setOpacity( p->opacity() * std::max( 0.0, context.alpha() ) );
  OrvSvgCache *cache = OrvSvgCache::instance();
  if ( context.renderContext().forceVectorOutput() )
  {
    // Replaying a recorded picture keeps the output as vectors. It is drawn at the origin with no
    // half-size shift, so its placement around the point comes from the recording.
    const QPicture picture = cache->svgAsPicture( d.path, d.width, d.fill, d.outline, d.outlineWidth, d.widthScaleFactor, 1.0, true );
    p->drawPicture( 0, 0, picture );
  }
  else
  {
    // svgAsImage needs this argument; the value is not read afterwards, and the image is drawn
    // either way.
    bool fitsInCache = true;
    const QImage image = cache->svgAsImage( d.path, d.width, d.fill, d.outline, d.outlineWidth, d.widthScaleFactor, 1.0, fitsInCache );
    p->setRenderHint( QPainter::SmoothPixmapTransform, true );
    // The target rectangle centres the image on the point and scales it to the resolved size,
    // whatever its pixel dimensions are.
    p->drawImage( QRectF( -d.width / 2.0, -d.height / 2.0, d.width, d.height ), image );
  }
  p->restore();
}

QRectF OrvSvgMarkerSymbolLayerV2::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  const Drawing d = drawing( point, context );
  QTransform t;
  t.translate( d.centre.x(), d.centre.y() );
  if ( d.angle != 0 )
    t.rotate( d.angle );
  // mapRect returns the upright box around the turned rectangle: 20 by 10 at 90 degrees becomes 10
  // wide and 20 high about the same centre.
  return t.mapRect( QRectF( -d.width / 2.0, -d.height / 2.0, d.width, d.height ) );
}

void OrvSvgMarkerSymbolLayerV2::writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphic );
  QDomElement external = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  graphic.appendChild( external );
  QDomElement resource = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  resource.setAttribute( QStringLiteral( "xmlns:xlink" ), QLatin1String( XLINK_NS ) );
  resource.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  resource.setAttribute( QStringLiteral( "xlink:href" ), U::symbolPathToName( mPath ) );
  external.appendChild( resource );
  QDomElement format = doc.createElement( QStringLiteral( "se:Format" ) );
  format.appendChild( doc.createTextNode( QStringLiteral( "image/svg+xml" ) ) );
  external.appendChild( format );
  QDomElement size = doc.createElement( QStringLiteral( "se:Size" ) );
  size.appendChild( doc.createTextNode( sldNumber( U::rescaleUom( mSize, mSizeUnit, props ) ) ) );
  graphic.appendChild( size );
  QString angle = props.value( QStringLiteral( "angle" ) );
  // An angle passed in through props may be an expression, so the layer's own angle is joined on
  // as text: 45 and 30 give "45 + 30". With no own angle, the passed text goes through unchanged.
  if ( !qFuzzyIsNull( mAngle ) )
    angle = angle.isEmpty() ? sldNumber( mAngle ) : QStringLiteral( "%1 + %2" ).arg( angle, sldNumber( mAngle ) );
  U::createRotationElement( doc, graphic, angle );
  U::createDisplacementElement( doc, graphic, U::rescalePointUom( mOffset, mOffsetUnit, props ) );
}

OrvSymbolLayerV2 *OrvSvgMarkerSymbolLayerV2::createFromSld( QDomElement &element )
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = child( element, QStringLiteral( "Graphic" ) );
  const QDomElement external = child( graphic, QStringLiteral( "ExternalGraphic" ) );
  const QDomElement resource = child( external, QStringLiteral( "OnlineResource" ) );
  const QString format = child( external, QStringLiteral( "Format" ) ).text().trimmed();
  if ( resource.isNull() || ( !format.isEmpty() && format != QLatin1String( "image/svg+xml" ) ) )
    return nullptr;
  // The namespace lookup finds the link under any prefix, but only if the document was parsed with
  // namespaces. The two fallbacks cover documents parsed without them and links written with no
  // prefix.
  QString href = resource.attributeNS( QLatin1String( XLINK_NS ), QStringLiteral( "href" ) );
  if ( href.isEmpty() )
    href = resource.attribute( QStringLiteral( "xlink:href" ) );
  if ( href.isEmpty() )
    href = resource.attribute( QStringLiteral( "href" ) );
  if ( href.isEmpty() )
    return nullptr;

  double size = DEFAULT_SVGMARKER_SIZE;
  bool ok = false;
  const double s = child( graphic, QStringLiteral( "Size" ) ).text().trimmed().toDouble( &ok );
  // A missing, zero, negative or non-finite Size keeps the default size.
  if ( ok && std::isfinite( s ) && s > 0 )
    size = s;
  double angle = 0.0;
  QPointF offset;
  placementFromSld( graphic, angle, offset );
  OrvSvgMarkerSymbolLayerV2 *m = new OrvSvgMarkerSymbolLayerV2( href, size, angle );
  m->setOffset( offset );
  // Without a unit of measure, SLD sizes are pixels.
  m->setOutputUnit( U::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  return m;
}

// False hands the point back to the export; true means that it has been dealt with here. The
// selection colour used in drawing() plays no part in this method.
bool OrvSvgMarkerSymbolLayerV2::writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName,
                                          OrvSymbolV2RenderContext &context, QPointF shift ) const
{
  OrvDxfMarkerWriter writer( e, this, mmMapUnitScaleFactor, layerName, context, shift );
  const QVector<QPointF> points = writer.points();
  if ( points.isEmpty() )
    return false;

  const double width = writer.size();
  bool ok = false;
  QString path = ddString( this, QStringLiteral( "name" ), context, mPath, &ok );
  if ( ok )
    path = OrvSymbolLayerV2Utils::symbolNameToPath( path );
  const QColor fill = ddColor( this, QStringLiteral( "fill" ), context, mColor );
  const QColor outline = ddColor( this, QStringLiteral( "outline" ), context, mOutlineColor );
  double outlineWidth = ddDouble( this, QStringLiteral( "outline_width" ), context, mOutlineWidth );
  if ( !std::isfinite( outlineWidth ) || outlineWidth < 0 )
    outlineWidth = 0;
  // Gives the length of one outline width unit in the drawing, and the cache receives it as the
  // scale for outlineWidth.
  const double widthScale = writer.toDrawing( 1.0, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  const double angle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle ) + mLineAngle;
  // A zero size has nothing to write but still counts as handled. The negated test also catches
  // NaN, which width <= 0 would let through.
  if ( !( width > 0 ) )
    return true;

  OrvSvgCache *cache = OrvSvgCache::instance();
  // The SVG is resolved once and reused, because only the placement differs between the points.
  const QByteArray svg = cache->svgContent( path, width, fill, outline, outlineWidth, widthScale, 1.0 );
  double height = width;
  const QSizeF box = cache->svgViewboxSize( path, width, fill, outline, outlineWidth, widthScale, 1.0 );
  if ( box.width() > 0 && box.height() > 0 )
    height = width * box.height() / box.width();
  bool written = true;
  // writeSvg stands before the && so that it runs for each point; with written first, one failure
  // would skip all the points after it.
  for ( const QPointF &point : points )
    written = writer.writeSvg( svg, width, height, writer.placement( point, width, height, angle ) ) && written;
  // A picture that cannot be read leaves the point to the export.
  return written;
}
