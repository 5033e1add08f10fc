/*
 * Fills polygons with one brush and one outline pen, and carries that style to and from property
 * maps, SLD, OGR style strings and DXF queries. startRender() turns the settings into brushes and
 * pens for normal and selected features, and renderPolygon() draws with them directly or with
 * copies adjusted by data-defined values and the hatch angle. It must therefore follow a
 * startRender() with the same context. The border width and the offset have separate units and map
 * unit scales, which the common setters change together.
 */
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"

#include "symbology/dxf/orvdxfexport.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QPainter>
#include <cmath>
#include <optional>

using namespace OrvLineFillHelpers;

OrvSimpleFillSymbolLayerV2::OrvSimpleFillSymbolLayerV2( const QColor &color, Qt::BrushStyle style, const QColor &borderColor,
                                                        Qt::PenStyle borderStyle, double borderWidth, Qt::PenJoinStyle penJoinStyle )
  : mBrushStyle( style )
  , mBorderColor( borderColor )
  , mBorderStyle( borderStyle )
  , mBorderWidth( borderWidth )
  , mPenJoinStyle( penJoinStyle )
{
  mColor = color;
}

OrvSymbolLayerV2 *OrvSimpleFillSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const QColor color = toColor( props, { QStringLiteral( "color" ) }, DEFAULT_SIMPLEFILL_COLOR );
  const Qt::BrushStyle style = props.contains( QStringLiteral( "style" ) ) ? U::decodeBrushStyle( props.value( QStringLiteral( "style" ) ) ) : DEFAULT_SIMPLEFILL_STYLE;
  // The outline settings are looked up under several names. The first name in each list is the one
  // properties() writes, so a saved layer is found again.
  const QColor borderColor = toColor( props, { QStringLiteral( "outline_color" ), QStringLiteral( "line_color" ), QStringLiteral( "color_border" ) }, DEFAULT_SIMPLEFILL_BORDERCOLOR );
  const QString borderStyleText = value( props, { QStringLiteral( "outline_style" ), QStringLiteral( "line_style" ), QStringLiteral( "style_border" ) } );
  // A null text takes the default style, while an empty text that is not null is still decoded.
  const Qt::PenStyle borderStyle = borderStyleText.isNull() ? DEFAULT_SIMPLEFILL_BORDERSTYLE : U::decodePenStyle( borderStyleText );
  const double borderWidth = toDouble( props, { QStringLiteral( "outline_width" ), QStringLiteral( "line_width" ), QStringLiteral( "width_border" ) }, DEFAULT_SIMPLEFILL_BORDERWIDTH );
  const Qt::PenJoinStyle join = props.contains( QStringLiteral( "joinstyle" ) ) ? U::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) : DEFAULT_SIMPLEFILL_JOINSTYLE;

  OrvSimpleFillSymbolLayerV2 *l = new OrvSimpleFillSymbolLayerV2( color, style, borderColor, borderStyle, borderWidth, join );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    l->setOffset( U::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  const QString borderUnit = value( props, { QStringLiteral( "outline_width_unit" ), QStringLiteral( "border_width_unit" ), QStringLiteral( "line_width_unit" ) } );
  // Without any of these keys the layer keeps the unit it was constructed with.
  if ( !borderUnit.isNull() )
    l->setBorderWidthUnit( U::decodeOutputUnit( borderUnit ) );
  if ( props.contains( QStringLiteral( "border_width_map_unit_scale" ) ) )
    l->setBorderWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "border_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    l->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    l->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

// Fill and Stroke are optional on their own, but with neither there is nothing to draw and null is
// returned. The caller owns the new layer.
OrvSymbolLayerV2 *OrvSimpleFillSymbolLayerV2::createFromSld( QDomElement &element )
{
  const QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  if ( fill.isNull() && stroke.isNull() )
    return nullptr;
  // Brush and pen start as none, unlike the defaults in create(), so an element without a Fill or
  // a Stroke does not gain one.
  Qt::BrushStyle brushStyle = Qt::NoBrush;
  QColor color = DEFAULT_SIMPLEFILL_COLOR;
  if ( !fill.isNull() )
    fillFromSld( fill, brushStyle, color );
  Qt::PenStyle borderStyle = Qt::NoPen;
  QColor borderColor = DEFAULT_SIMPLEFILL_BORDERCOLOR;
  double borderWidth = DEFAULT_SIMPLEFILL_BORDERWIDTH;
  Qt::PenJoinStyle join = DEFAULT_SIMPLEFILL_JOINSTYLE;
  if ( !stroke.isNull() )
    lineFromSld( stroke, borderStyle, borderColor, borderWidth, &join );
  // The layer takes a pen style but no dash pattern, so a custom pattern becomes the plain dashed
  // style.
  if ( borderStyle == Qt::CustomDashLine )
    borderStyle = Qt::DashLine;
  OrvSimpleFillSymbolLayerV2 *l = new OrvSimpleFillSymbolLayerV2( color, brushStyle, borderColor, borderStyle, borderWidth, join );
  // SLD sizes are pixels unless the symbolizer names another unit.
  l->setOutputUnit( OrvSymbolLayerV2Utils::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  // The displacement is taken in the unit set just above, as setOutputUnit() covers the offset as
  // well as the border width.
  QPointF offset;
  QDomElement e = element;
  if ( OrvSymbolLayerV2Utils::displacementFromSldElement( e, offset ) )
    l->setOffset( offset );
  return l;
}

// Prepares what is the same for the whole run, so that drawing a polygon without data-defined
// values needs no colour or width conversion.
void OrvSimpleFillSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  mBrush = QBrush( withAlpha( mColor, context.alpha() ), mBrushStyle );
  QColor selColor = context.renderContext().selectionColor();
  // Yellow stands in when the context has no valid selection colour.
  if ( !selColor.isValid() )
    selColor = QColor( 255, 255, 0 );
  // A hatched selection keeps its hatch; a solid one shows the selection colour.
  mSelBrush = QBrush( selColor, mBrushStyle == Qt::NoBrush ? Qt::SolidPattern : mBrushStyle );
  mPen = QPen( withAlpha( mBorderColor, context.alpha() ) );
  mPen.setStyle( mBorderStyle );
  // The width is converted once with this context's scale, so a change of scale needs a new
  // startRender().
  mPen.setWidthF( OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mBorderWidth, mBorderWidthUnit, mBorderWidthMapUnitScale ) );
  mPen.setJoinStyle( mPenJoinStyle );
  // Selection shows in the fill; the outline keeps its normal colour and width.
  mSelPen = mPen;
}

void OrvSimpleFillSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

// Picks the normal or selected pair, applies data-defined values, turns the hatch, works out the
// offset and then draws. The order matters: the angle test looks at the brush style after a
// data-defined style may have replaced it.
void OrvSimpleFillSymbolLayerV2::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  // The layer's own pen and brush are used as they are; data-defined
  // values and hatch angles work on copies.
  const QBrush *brush = context.selected() ? &mSelBrush : &mBrush;
  const QPen *pen = context.selected() ? &mSelPen : &mPen;
  // (made only where they are needed: most polygons draw with the layer's own)
  std::optional<QBrush> brushCopy;
  std::optional<QPen> penCopy;
  const bool dataDefined = hasDataDefinedProperties();
  if ( dataDefined )
  {
    // The copies belong to the optionals declared outside this block, because brush and pen go on
    // pointing at them until the polygon is drawn.
    QBrush &ownBrush = brushCopy.emplace( *brush );
    QPen &ownPen = penCopy.emplace( *pen );
    brush = &ownBrush;
    pen = &ownPen;
    bool ok = false;
    // A data-defined fill colour is left out for selected features, or it would hide the selection
    // colour. The fill style and the outline settings below apply to them too.
    if ( !context.selected() )
    {
      const QColor c = ddColor( this, QStringLiteral( "color" ), context, QColor(), &ok );
      if ( ok )
        ownBrush.setColor( withAlpha( c, context.alpha() ) );
    }
    const QString fs = ddString( this, QStringLiteral( "fill_style" ), context, QString(), &ok );
    // A blank style text keeps the brush style chosen in startRender().
    if ( ok && !fs.trimmed().isEmpty() )
      ownBrush.setStyle( OrvSymbolLayerV2Utils::decodeBrushStyle( fs.trimmed() ) );
    const QColor bc = ddColor( this, QStringLiteral( "color_border" ), context, QColor(), &ok );
    if ( ok )
      ownPen.setColor( withAlpha( bc, context.alpha() ) );
    // The value is used when ok is set; otherwise the pen keeps the width already converted in
    // startRender(). Both go through the same unit and scale.
    const double w = ddDouble( this, QStringLiteral( "width_border" ), context, mBorderWidth, &ok );
    if ( ok )
      ownPen.setWidthF( OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), w, mBorderWidthUnit, mBorderWidthMapUnitScale ) );
    const QString bs = ddString( this, QStringLiteral( "border_style" ), context, QString(), &ok );
    if ( ok )
      ownPen.setStyle( OrvSymbolLayerV2Utils::decodePenStyle( bs ) );
    const QString js = ddString( this, QStringLiteral( "join_style" ), context, QString(), &ok );
    if ( ok )
      ownPen.setJoinStyle( OrvSymbolLayerV2Utils::decodePenJoinStyle( js ) );
  }

  // Hatches turn with the layer's angle around the polygon's first point.
  const double angle = dataDefined ? ddDouble( this, QStringLiteral( "angle" ), context, mAngle ) : mAngle;
  // Turning a solid fill or no fill would change nothing visible, so those keep the shared brush
  // and avoid a copy. The test for an empty polygon protects the first() calls below.
  if ( !qFuzzyIsNull( angle ) && brush->style() != Qt::SolidPattern && brush->style() != Qt::NoBrush && !points.isEmpty() )
  {
    // The copy may already exist with data-defined values in it and must then be kept. Turning the
    // layer's own brush instead would carry this polygon's transform over to the next one.
    if ( !brushCopy )
      brushCopy.emplace( *brush );
    brush = &*brushCopy;
    QTransform t;
    // Qt applies the last step first: the first point moves to the origin, the hatch turns, and
    // the point moves back. With a first point of (10, 20) and an angle of 90, that point stays in
    // place and (11, 20) goes to (10, 21).
    t.translate( points.first().x(), points.first().y() );
    t.rotate( angle );
    t.translate( -points.first().x(), -points.first().y() );
    brushCopy->setTransform( t );
  }

  QPointF offset = mOffset;
  if ( dataDefined )
  {
    bool ok = false;
    const QString ddOffset = ddString( this, QStringLiteral( "offset" ), context, QString(), &ok );
    // A data-defined offset replaces both coordinates and is still read in the layer's offset
    // unit.
    if ( ok )
      offset = OrvSymbolLayerV2Utils::decodePoint( ddOffset );
  }
  double dx = 0.0, dy = 0.0;
  // A zero offset is the common case and skips both conversions.
  if ( !offset.isNull() )
  {
    dx = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset.x(), mOffsetUnit, mOffsetMapUnitScale );
    dy = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset.y(), mOffsetUnit, mOffsetMapUnitScale );
  }

  // Only the pen, the brush and the offset change. The pen and brush are
  // put back at once, or, while a layer's renderer defers that, when
  // something else draws: polygons of one style then cost the paint engine
  // no state change each.
  const OrvPenAndBrushScope keep( context.renderContext().deferredPainterState(), p );
  // The scope above looks after the pen and the brush but not the transform, so a shift is undone
  // at the end by the opposite translation. Without a shift the transform is not touched.
  const bool shifted = !qFuzzyIsNull( dx ) || !qFuzzyIsNull( dy );
  if ( shifted )
    p->translate( dx, dy );
  p->setBrush( *brush );
  p->setPen( *pen );
  _renderPolygon( p, points, rings, context );
  if ( shifted )
    p->translate( -dx, -dy );
}

// The keys match those create() looks for, and the data-defined properties join them in the same
// map.
OrvStringMap OrvSimpleFillSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "color" )] = U::encodeColor( mColor );
  map[QStringLiteral( "style" )] = U::encodeBrushStyle( mBrushStyle );
  map[QStringLiteral( "outline_color" )] = U::encodeColor( mBorderColor );
  map[QStringLiteral( "outline_style" )] = U::encodePenStyle( mBorderStyle );
  map[QStringLiteral( "outline_width" )] = QString::number( mBorderWidth );
  map[QStringLiteral( "outline_width_unit" )] = U::encodeOutputUnit( mBorderWidthUnit );
  map[QStringLiteral( "border_width_map_unit_scale" )] = U::encodeMapUnitScale( mBorderWidthMapUnitScale );
  map[QStringLiteral( "joinstyle" )] = U::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "offset" )] = U::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  saveDataDefinedProperties( map );
  return map;
}

OrvSimpleFillSymbolLayerV2 *OrvSimpleFillSymbolLayerV2::clone() const
{
  // The copy constructor takes over the settings, the brushes and the pens; the paint effect is
  // handed on by a call of its own.
  OrvSimpleFillSymbolLayerV2 *l = new OrvSimpleFillSymbolLayerV2( *this );
  copyPaintEffect( l );
  return l;
}

void OrvSimpleFillSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  // A layer with neither fill nor outline adds no symbolizer to the element.
  if ( mBrushStyle == Qt::NoBrush && mBorderStyle == Qt::NoPen )
    return;
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:PolygonSymbolizer" ) );
  // The unit comes from the caller's properties, and the width and offset below are rescaled to
  // it, so the numbers written agree with the attribute.
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizer.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizer );
  fillToSld( doc, symbolizer, mBrushStyle, mColor );
  if ( mBorderStyle != Qt::NoPen )
    lineToSld( doc, symbolizer, mBorderStyle, mBorderColor, OrvSymbolLayerV2Utils::rescaleUom( mBorderWidth, mBorderWidthUnit, props ), &mPenJoinStyle );
  // A displacement is written only for an offset that is not zero.
  if ( !mOffset.isNull() )
    OrvSymbolLayerV2Utils::createDisplacementElement( doc, symbolizer, OrvSymbolLayerV2Utils::rescaleUom( mOffset, mOffsetUnit, props ) );
}

QString OrvSimpleFillSymbolLayerV2::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  QStringList parts;
  if ( mBrushStyle != Qt::NoBrush )
    parts << QStringLiteral( "BRUSH(fc:%1)" ).arg( mColor.name() );
  if ( mBorderStyle != Qt::NoPen )
  {
    const double w = mBorderWidth * ( mBorderWidthUnit == OrvSymbolV2::MapUnit ? mapUnitScaleFactor : mmScaleFactor );
    parts << QStringLiteral( "PEN(c:%1,w:%2mm)" ).arg( mBorderColor.name(), QString::number( w ) );
  }
  return parts.join( QLatin1Char( ';' ) );
}

double OrvSimpleFillSymbolLayerV2::estimateMaxBleed() const
{
  // A pen is centred on the outline, so half of its width lies outside. A width of 2 with an
  // offset of (3, -4) gives 1 + 4 = 5, with no unit conversion here.
  const double penBleed = mBorderStyle == Qt::NoPen ? 0 : mBorderWidth / 2.0;
  return penBleed + std::max( std::fabs( mOffset.x() ), std::fabs( mOffset.y() ) );
}

void OrvSimpleFillSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mBorderWidthUnit = unit;
  mOffsetUnit = unit;
}

OrvSymbolV2::OutputUnit OrvSimpleFillSymbolLayerV2::outputUnit() const
{
  // Mixed tells the caller that border width and offset have different units, so no single one
  // describes the layer.
  return mBorderWidthUnit == mOffsetUnit ? mBorderWidthUnit : OrvSymbolV2::Mixed;
}

void OrvSimpleFillSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mBorderWidthMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

OrvMapUnitScale OrvSimpleFillSymbolLayerV2::mapUnitScale() const
{
  // Differing scales give a default-constructed one, as there is no mixed value for scales.
  return mBorderWidthMapUnitScale == mOffsetMapUnitScale ? mBorderWidthMapUnitScale : OrvMapUnitScale();
}

double OrvSimpleFillSymbolLayerV2::dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const
{
  if ( mBorderStyle == Qt::NoPen )
    return 0.0;
  // The data-defined width is used here as in renderPolygon(), and a negative one counts as zero
  // before it is converted to drawing units.
  const double width = ddDouble( this, QStringLiteral( "width_border" ), context, mBorderWidth );
  return e.toDrawingUnits( std::max( 0.0, width ), mBorderWidthUnit, mBorderWidthMapUnitScale );
}

QColor OrvSimpleFillSymbolLayerV2::dxfColor( OrvSymbolV2RenderContext &context ) const
{
  // This is the outline's colour; the fill's comes from dxfBrushColor().
  return ddColor( this, QStringLiteral( "color_border" ), context, mBorderColor );
}

double OrvSimpleFillSymbolLayerV2::dxfAngle( OrvSymbolV2RenderContext &context ) const
{
  return ddDouble( this, QStringLiteral( "angle" ), context, mAngle );
}

Qt::PenStyle OrvSimpleFillSymbolLayerV2::dxfPenStyle() const
{
  // No context is passed in, so this is the layer's own setting and not a data-defined one. The
  // same holds for dxfBrushStyle().
  return mBorderStyle;
}

QColor OrvSimpleFillSymbolLayerV2::dxfBrushColor( OrvSymbolV2RenderContext &context ) const
{
  // The colour is returned without the context's opacity, which startRender() applies for
  // painting.
  return ddColor( this, QStringLiteral( "color" ), context, mColor );
}

Qt::BrushStyle OrvSimpleFillSymbolLayerV2::dxfBrushStyle() const
{
  return mBrushStyle;
}
