/*
 * Draws a marker whose width and height are set separately, as an ellipse or one of several simple
 * shapes, to a painter or a DXF drawing, and converts it to and from property maps and SLD.
 * symbolPath() builds each shape around the origin, and drawTransform() works out the sides, shape
 * name and placement for one point, data-defined values included. renderPoint() and bounds() both
 * go through these two, so the rectangle follows the drawing. The inherited marker size is kept
 * beside the two sides as the size they belong to, and a change of size scales both in proportion.
 */
#include "symbology/symbollayers/orvellipsesymbollayerv2.h"

#include "symbology/dxf/orvdxfmarkerwriter.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QPainter>
#include <QtMath>
#include <cmath>

using OrvLineFillHelpers::ddColor;
using OrvLineFillHelpers::ddDouble;
using OrvLineFillHelpers::ddString;

using OrvLineFillHelpers::toDouble;

OrvEllipseSymbolLayerV2::OrvEllipseSymbolLayerV2()
{
  mColor = QColor( 255, 255, 255 );
  // This is more than a default: sizeReference() takes it as the size the two sides belong to, so
  // it decides how far the first setSize() scales them.
  mSize = 4.0;
}

QStringList OrvEllipseSymbolLayerV2::symbolNames()
{
  // symbolPath() has a branch for each name here except circle, which its last branch draws; a
  // name added only here would come out as an ellipse.
  return QStringList() << QStringLiteral( "circle" ) << QStringLiteral( "rectangle" ) << QStringLiteral( "diamond" )
         << QStringLiteral( "cross" ) << QStringLiteral( "triangle" ) << QStringLiteral( "right_half_triangle" )
         << QStringLiteral( "left_half_triangle" ) << QStringLiteral( "semi_circle" );
}

OrvSymbolLayerV2 *OrvEllipseSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvEllipseSymbolLayerV2 *l = new OrvEllipseSymbolLayerV2();
  if ( props.contains( QStringLiteral( "symbol_name" ) ) )
    l->setSymbolName( props.value( QStringLiteral( "symbol_name" ) ) );
  // With 0.0 as the first argument, std::max turns a NaN into 0 as well as a negative number,
  // because a comparison with NaN is false.
  l->setSymbolWidth( std::max( 0.0, toDouble( props, QStringLiteral( "symbol_width" ), 4.0 ) ) );
  l->setSymbolHeight( std::max( 0.0, toDouble( props, QStringLiteral( "symbol_height" ), 3.0 ) ) );
  if ( props.contains( QStringLiteral( "symbol_width_unit" ) ) )
    l->setSymbolWidthUnit( U::decodeOutputUnit( props.value( QStringLiteral( "symbol_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_height_unit" ) ) )
    l->setSymbolHeightUnit( U::decodeOutputUnit( props.value( QStringLiteral( "symbol_height_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_width_map_unit_scale" ) ) )
    l->setSymbolWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "symbol_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_height_map_unit_scale" ) ) )
    l->setSymbolHeightMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "symbol_height_map_unit_scale" ) ) ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  if ( props.contains( QStringLiteral( "outline_style" ) ) )
    l->setOutlineStyle( U::decodePenStyle( props.value( QStringLiteral( "outline_style" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    l->setPenJoinStyle( U::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  l->setOutlineWidth( std::max( 0.0, toDouble( props, QStringLiteral( "outline_width" ), 0.0 ) ) );
  l->readOutlineWidthUnit( props );
  // The key color wins and fill_color is read only when it is absent. A colour that does not
  // decode leaves the constructor's white in place.
  const QColor fill = U::decodeColor( props.value( QStringLiteral( "color" ), props.value( QStringLiteral( "fill_color" ) ) ) );
  if ( fill.isValid() )
    l->setColor( fill );
  const QColor outline = U::decodeColor( props.value( QStringLiteral( "outline_color" ) ) );
  if ( outline.isValid() )
    l->setOutlineColor( outline );
  // The stored sides are those of the stored size: nothing to scale.
  if ( props.contains( QStringLiteral( "size" ) ) )
    l->OrvOutlinedMarker<OrvMarkerSymbolLayerV2>::setSize( std::max( 0.0, toDouble( props, QStringLiteral( "size" ), 4.0 ) ) );
  l->restoreMarkerPlacement( props );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvStringMap OrvEllipseSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[ QStringLiteral( "symbol_name" ) ] = mSymbolName;
  // Seventeen significant digits let create() read back exactly the same double.
  map[ QStringLiteral( "symbol_width" ) ] = QString::number( mSymbolWidth, 'g', 17 );
  map[ QStringLiteral( "symbol_width_unit" ) ] = U::encodeOutputUnit( mSymbolWidthUnit );
  map[ QStringLiteral( "symbol_width_map_unit_scale" ) ] = U::encodeMapUnitScale( mSymbolWidthMapUnitScale );
  map[ QStringLiteral( "symbol_height" ) ] = QString::number( mSymbolHeight, 'g', 17 );
  map[ QStringLiteral( "symbol_height_unit" ) ] = U::encodeOutputUnit( mSymbolHeightUnit );
  map[ QStringLiteral( "symbol_height_map_unit_scale" ) ] = U::encodeMapUnitScale( mSymbolHeightMapUnitScale );
  map[ QStringLiteral( "outline_style" ) ] = U::encodePenStyle( mOutlineStyle );
  map[ QStringLiteral( "joinstyle" ) ] = U::encodePenJoinStyle( mPenJoinStyle );
  writeOutlineWidth( map );
  // Written under the key that create() looks up first.
  map[ QStringLiteral( "color" ) ] = U::encodeColor( mColor );
  map[ QStringLiteral( "outline_color" ) ] = U::encodeColor( mOutlineColor );
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

QString OrvEllipseSymbolLayerV2::layerType() const
{
  return QStringLiteral( "EllipseMarker" );
}

OrvEllipseSymbolLayerV2 *OrvEllipseSymbolLayerV2::clone() const
{
  // The base's copy gives the clone data-defined properties of its own.
  return new OrvEllipseSymbolLayerV2( *this );
}

QPainterPath OrvEllipseSymbolLayerV2::symbolPath( const QString &name, double w, double h )
{
  // The y axis points down as on a painter, so -h / 2 is the top. The polygons repeat their first
  // point because addPolygon() does not close the path, and the outline would lack its last side.
  QPainterPath path;
  const QRectF box( -w / 2.0, -h / 2.0, w, h );
  if ( name == QLatin1String( "rectangle" ) )
    path.addRect( box );
  else if ( name == QLatin1String( "diamond" ) )
    path.addPolygon( QPolygonF() << QPointF( 0, -h / 2 ) << QPointF( w / 2, 0 ) << QPointF( 0, h / 2 ) << QPointF( -w / 2, 0 ) << QPointF( 0, -h / 2 ) );
  else if ( name == QLatin1String( "cross" ) )
  {
    // Two separate strokes that enclose nothing, which is why renderPoint() and writeDxf() treat
    // the cross apart from the filled shapes.
    path.moveTo( 0, -h / 2 );
    path.lineTo( 0, h / 2 );
    path.moveTo( -w / 2, 0 );
    path.lineTo( w / 2, 0 );
  }
  else if ( name == QLatin1String( "triangle" ) )
    path.addPolygon( QPolygonF() << QPointF( 0, -h / 2 ) << QPointF( w / 2, h / 2 ) << QPointF( -w / 2, h / 2 ) << QPointF( 0, -h / 2 ) );
  else if ( name == QLatin1String( "right_half_triangle" ) )
    path.addPolygon( QPolygonF() << QPointF( 0, -h / 2 ) << QPointF( w / 2, h / 2 ) << QPointF( 0, h / 2 ) << QPointF( 0, -h / 2 ) );
  else if ( name == QLatin1String( "left_half_triangle" ) )
    path.addPolygon( QPolygonF() << QPointF( 0, -h / 2 ) << QPointF( 0, h / 2 ) << QPointF( -w / 2, h / 2 ) << QPointF( 0, -h / 2 ) );
  else if ( name == QLatin1String( "semi_circle" ) )
  {
    // arcTo() joins the current point to the start of the arc with a line, so the path begins at
    // angle 0, the right end. The 180 degree sweep runs counter-clockwise over the top, and
    // closing the subpath adds the flat side along y = 0.
    path.moveTo( w / 2, 0 );
    path.arcTo( box, 0, 180 );
    path.closeSubpath();
  }
  else
    path.addEllipse( box );  // "circle", and any name the layer does not know
  return path;
}

double OrvEllipseSymbolLayerV2::outlineWidthPx( OrvSymbolV2RenderContext &context ) const
{
  const double w = ddDouble( this, QStringLiteral( "outline_width" ), context, mOutlineWidth );
  // The width is kept from being negative before the conversion, and a result that is not finite
  // becomes 0, so the pen and the bounds get a usable number.
  const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), std::max( 0.0, w ), mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  return std::isfinite( px ) ? px : 0.0;
}

QTransform OrvEllipseSymbolLayerV2::drawTransform( QPointF point, OrvSymbolV2RenderContext &context, double &width, double &height, QString &name ) const
{
  const OrvRenderContext &rc = context.renderContext();
  double w = ddDouble( this, QStringLiteral( "width" ), context, mSymbolWidth );
  double h = ddDouble( this, QStringLiteral( "height" ), context, mSymbolHeight );
  // A data-defined marker size (the symbol's) scales both sides as setSize() does.
  bool sized = false;
  double size = ddDouble( this, QStringLiteral( "size" ), context, mSize, &sized );
  const double reference = sizeReference();
  // The sides follow the ratio of the new size to the reference: sides of 4 by 3 given for size 4
  // become 8 by 6 at size 8. A size that is not finite, or a reference of 0, leaves them as they
  // are.
  if ( sized && std::isfinite( size ) && reference > 0 )
  {
    // With area scaling the value stands for an area, so its root is the length to scale by: 64
    // has the effect of a plain 8.
    if ( mScaleMethod == OrvSymbolV2::ScaleArea )
      size = std::sqrt( std::max( 0.0, size ) );
    // A side with a data-defined value of its own keeps that value and is not scaled by the size.
    if ( !hasDataDefinedProperty( QStringLiteral( "width" ) ) )
      w = mSymbolWidth * size / reference;
    if ( !hasDataDefinedProperty( QStringLiteral( "height" ) ) )
      h = mSymbolHeight * size / reference;
  }
  width = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, std::max( 0.0, w ), mSymbolWidthUnit, mSymbolWidthMapUnitScale );
  height = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, std::max( 0.0, h ), mSymbolHeightUnit, mSymbolHeightMapUnitScale );
  if ( !std::isfinite( width ) )
    width = 0;
  if ( !std::isfinite( height ) )
    height = 0;
  const QString ddName = ddString( this, QStringLiteral( "symbol_name" ), context, QString() );
  // An expression that yields an empty name falls back to the layer's own shape.
  name = ddName.isEmpty() ? mSymbolName : ddName;

  double offsetX = 0, offsetY = 0;
  // The sides are in painter units by now, so they go in as pixels with default scales; their
  // original units would have them converted twice.
  markerOffset( context, width, height, OrvSymbolV2::Pixel, OrvSymbolV2::Pixel, offsetX, offsetY, OrvMapUnitScale(), OrvMapUnitScale() );
  double angle = markerAngle( context );
  if ( !std::isfinite( angle ) )
    angle = 0;
  QPointF offset( offsetX, offsetY );
  // The offset is turned by the same angle as the shape, so it keeps its direction relative to the
  // marker.
  if ( angle != 0 )
    offset = _rotatedOffset( offset, angle );
  QTransform t;
  // QTransform applies the last operation to the path first: the shape turns about its own centre
  // and is then moved to the point. In the other order it would swing around the painter's origin.
  t.translate( point.x() + offset.x(), point.y() + offset.y() );
  if ( angle != 0 )
    t.rotate( angle );
  return t;
}

double OrvEllipseSymbolLayerV2::markerAngle( OrvSymbolV2RenderContext &context ) const
{
  // The symbol's data-defined angle, or the layer's own rotation.
  const double rotation = ddDouble( this, QStringLiteral( "rotation" ), context, mAngle );
  // A data-defined angle replaces the rotation, data-defined or fixed, but the line angle is added
  // in either case. With mAngle 30 and a line angle of 45 the result is 75; a data-defined angle
  // of 10 makes it 55.
  return ddDouble( this, QStringLiteral( "angle" ), context, rotation ) + mLineAngle;
}

// drawTransform() and setSize() scale from this same base. It can be 0 when the size and both
// sides are 0, so callers test it before dividing.
double OrvEllipseSymbolLayerV2::sizeReference() const
{
  // The size the sides were given for; the larger side when there is none.
  return mSize > 0 ? mSize : std::max( mSymbolWidth, mSymbolHeight );
}

void OrvEllipseSymbolLayerV2::setSize( double size )
{
  // Taken before the base class is given the new size, since the ratio needs the old one. Sides of
  // 4 by 3 at size 4 become 2 by 1.5 for size 2.
  const double reference = sizeReference();
  if ( reference > 0 && std::isfinite( size ) )
  {
    mSymbolWidth = mSymbolWidth * size / reference;
    mSymbolHeight = mSymbolHeight * size / reference;
  }
  else
  {
    // With no usable ratio there is no proportion to keep, so both sides take the size itself.
    // Without this a marker shrunk to nothing could never grow again.
    mSymbolWidth = size;
    mSymbolHeight = size;
  }
  OrvOutlinedMarker<OrvMarkerSymbolLayerV2>::setSize( size );
}

void OrvEllipseSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  OrvMarkerSymbolLayerV2::startRender( context );
  // A path of unit sides, used only until renderPoint() builds the one for its point, whose name
  // and sides may vary by feature.
  mPainterPath = symbolPath( mSymbolName, 1, 1 );
}

void OrvEllipseSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

Qt::PenStyle OrvEllipseSymbolLayerV2::outlineStyle( OrvSymbolV2RenderContext &context ) const
{
  bool ok = false;
  const QString style = ddString( this, QStringLiteral( "outline_style" ), context, QString(), &ok ).trimmed();
  // A failed expression or blank text means the layer's own style, not whatever decoding an empty
  // string would give.
  return ok && !style.isEmpty() ? OrvSymbolLayerV2Utils::decodePenStyle( style ) : mOutlineStyle;
}

Qt::PenJoinStyle OrvEllipseSymbolLayerV2::penJoinStyle( OrvSymbolV2RenderContext &context ) const
{
  bool ok = false;
  // The data-defined key is join_style, while create() and properties() use joinstyle for the
  // fixed value.
  const QString style = ddString( this, QStringLiteral( "join_style" ), context, QString(), &ok ).trimmed();
  return ok && !style.isEmpty() ? OrvSymbolLayerV2Utils::decodePenJoinStyle( style ) : mPenJoinStyle;
}

void OrvEllipseSymbolLayerV2::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  double width = 0, height = 0;
  QString name;
  const QTransform t = drawTransform( point, context, width, height, name );
  mPainterPath = symbolPath( name, width, height );

  QColor fill = ddColor( this, QStringLiteral( "fill_color" ), context, mColor );
  QColor outline = ddColor( this, QStringLiteral( "outline_color" ), context, mOutlineColor );
  // Selection replaces the fill only; the outline keeps its colour.
  if ( context.selected() && context.renderContext().selectionColor().isValid() )
    fill = context.renderContext().selectionColor();
  // The opacities multiply, so a fill at 0.5 in a layer at 0.5 is drawn at 0.25. This follows the
  // selection colour so that it fades too.
  fill.setAlphaF( fill.alphaF() * context.alpha() );
  outline.setAlphaF( outline.alphaF() * context.alpha() );

  mPen = QPen( outline );
  mPen.setStyle( outlineStyle( context ) );
  mPen.setJoinStyle( penJoinStyle( context ) );
  // A Qt pen of width 0 still draws a line one pixel wide; only the style NoPen removes the
  // outline.
  mPen.setWidthF( outlineWidthPx( context ) );
  mBrush = QBrush( fill );

  p->save();
  p->setPen( mPen );
  // The cross is lines only; the others are filled.
  p->setBrush( name == QLatin1String( "cross" ) ? QBrush( Qt::NoBrush ) : mBrush );
  p->drawPath( t.map( mPainterPath ) );
  p->restore();
}

QRectF OrvEllipseSymbolLayerV2::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  double width = 0, height = 0;
  QString name;
  const QTransform t = drawTransform( point, context, width, height, name );
  // The box is measured after the rotation: a rectangle 4 wide and 2 high turned by 90 degrees
  // gives a box 2 wide and 4 high.
  QRectF r = t.map( symbolPath( name, width, height ) ).boundingRect();
  const double pen = mOutlineStyle == Qt::NoPen ? 0.0 : outlineWidthPx( context );
  // The pen is centred on the edge of the shape, so half its width lies outside: a pen of 2 widens
  // the box by 1 on each side.
  if ( pen > 0 )
    r.adjust( -pen / 2, -pen / 2, pen / 2, pen / 2 );
  return r;
}

void OrvEllipseSymbolLayerV2::writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphic );
  // SLD marks are square: the larger side gives the size.
  const double w = U::rescaleUom( mSymbolWidth, mSymbolWidthUnit, props );
  // Both sides are brought to the target unit before they are compared, since each may have a unit
  // of its own.
  const double h = U::rescaleUom( mSymbolHeight, mSymbolHeightUnit, props );
  U::wellKnownMarkerToSld( doc, graphic, mSymbolName, mColor, mOutlineColor, mOutlineStyle,
                           U::rescaleUom( mOutlineWidth, mOutlineWidthUnit, props ), std::max( w, h ) );
  QString angle = props.value( QStringLiteral( "angle" ) );
  // An angle passed in may be an expression, so the two are joined as text and not added up:
  // "heading" with mAngle 45 gives "heading + 45".
  if ( !qFuzzyIsNull( mAngle ) )
    angle = angle.isEmpty() ? QString::number( mAngle ) : QStringLiteral( "%1 + %2" ).arg( angle ).arg( mAngle );
  U::createRotationElement( doc, graphic, angle );
  U::createDisplacementElement( doc, graphic, U::rescalePointUom( mOffset, mOffsetUnit, props ) );
}

OrvSymbolLayerV2 *OrvEllipseSymbolLayerV2::createFromSld( QDomElement &element )
{
  using U = OrvSymbolLayerV2Utils;
  // Any prefix, or none: the element may come from a document read with or without namespaces.
  QDomElement graphic = OrvLineFillHelpers::child( element, QStringLiteral( "Graphic" ) );
  if ( graphic.isNull() )
    return nullptr;
  QString name = QStringLiteral( "circle" );
  QColor color, borderColor;
  double borderWidth = 0, size = 4.0;
  Qt::PenStyle borderStyle = Qt::SolidLine;
  // Both early returns come before the layer is allocated, so there is nothing to free.
  if ( !U::wellKnownMarkerFromSld( graphic, name, color, borderColor, borderStyle, borderWidth, size ) )
    return nullptr;
  OrvEllipseSymbolLayerV2 *l = new OrvEllipseSymbolLayerV2();
  l->setSymbolName( name );
  if ( color.isValid() )
    l->setColor( color );
  if ( borderColor.isValid() )
    l->setOutlineColor( borderColor );
  l->setOutlineStyle( borderStyle );
  l->setOutlineWidth( std::max( 0.0, borderWidth ) );
  l->setSymbolWidth( size );
  l->setSymbolHeight( size );
  // The base's setSize() is called by name because the layer's own would scale the sides just set.
  // For a size of 8 it would double them to 16, as mSize is still 4 here.
  l->OrvOutlinedMarker<OrvMarkerSymbolLayerV2>::setSize( size );
  QString angleFunc;
  if ( U::rotationFromSldElement( graphic, angleFunc ) )
  {
    bool ok = false;
    const double a = angleFunc.toDouble( &ok );
    // Only a plain finite number is taken as the angle; any other expression leaves the default
    // angle.
    if ( ok && std::isfinite( a ) )
      l->setAngle( a );
  }
  QPointF offset;
  if ( U::displacementFromSldElement( graphic, offset ) )
    l->setOffset( offset );
  // Without a unit of measure, SLD sizes are pixels.
  l->setOutputUnit( U::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  return l;
}

void OrvEllipseSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvOutlinedMarker::setOutputUnit( unit );
  // The sides have units apart from those the base handles. Leaving them out would make
  // outputUnit() report Mixed right after this call.
  mSymbolWidthUnit = unit;
  mSymbolHeightUnit = unit;
}

OrvSymbolV2::OutputUnit OrvEllipseSymbolLayerV2::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvOutlinedMarker::outputUnit();
  // One unit is reported only when both sides agree with the base.
  if ( mSymbolWidthUnit != unit || mSymbolHeightUnit != unit )
    return OrvSymbolV2::Mixed;
  return unit;
}

void OrvEllipseSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvOutlinedMarker::setMapUnitScale( scale );
  mSymbolWidthMapUnitScale = scale;
  mSymbolHeightMapUnitScale = scale;
}

OrvMapUnitScale OrvEllipseSymbolLayerV2::mapUnitScale() const
{
  const OrvMapUnitScale scale = OrvOutlinedMarker::mapUnitScale();
  if ( mSymbolWidthMapUnitScale == scale && mSymbolHeightMapUnitScale == scale )
    return scale;
  // Scales have no value for mixed, so differing ones are reported as a default scale.
  return OrvMapUnitScale();
}

bool OrvEllipseSymbolLayerV2::writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName,
                                        OrvSymbolV2RenderContext &context, QPointF shift ) const
{
  OrvDxfMarkerWriter writer( e, this, mmMapUnitScaleFactor, layerName, context, shift );
  const QVector<QPointF> points = writer.points();
  // With no points there is nothing to write, and the caller is told so by false.
  if ( points.isEmpty() )
    return false;

  const double w = ddDouble( this, QStringLiteral( "width" ), context, mSymbolWidth );
  const double h = ddDouble( this, QStringLiteral( "height" ), context, mSymbolHeight );
  // DXF needs drawing units, not painter pixels, so the sides are converted by the writer and
  // drawTransform() is not used here.
  const double width = writer.toDrawing( std::max( 0.0, w ), mSymbolWidthUnit, mSymbolWidthMapUnitScale );
  const double height = writer.toDrawing( std::max( 0.0, h ), mSymbolHeightUnit, mSymbolHeightMapUnitScale );
  const QString ddName = ddString( this, QStringLiteral( "symbol_name" ), context, QString() );
  const QString name = ddName.isEmpty() ? mSymbolName : ddName;
  const double angle = markerAngle( context );

  QColor fill = ddColor( this, QStringLiteral( "fill_color" ), context, mColor );
  QColor outline = ddColor( this, QStringLiteral( "outline_color" ), context, mOutlineColor );
  const double ow = ddDouble( this, QStringLiteral( "outline_width" ), context, mOutlineWidth );
  const double outlineWidth = writer.toDrawing( std::max( 0.0, ow ), mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  // The cross is lines only, drawn at least thin.
  const bool cross = name == QLatin1String( "cross" );
  const Qt::PenStyle ownStyle = outlineStyle( context );
  // The cross has no fill to show, so with its outline switched off it would vanish; a solid line
  // is used instead. The other shapes keep their own style.
  const Qt::PenStyle style = cross && ownStyle == Qt::NoPen ? Qt::SolidLine : ownStyle;

  // The path is built once around the origin, and the loop gives each point only its own
  // placement.
  const QPainterPath path = symbolPath( name, width, height );
  for ( const QPointF &point : points )
    writer.writePath( path, writer.placement( point, width, height, angle ), cross ? QColor() : fill, outline, outlineWidth, style );
  return true;
}
