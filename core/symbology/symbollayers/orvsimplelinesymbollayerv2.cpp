/*
 * Draws, stores and exports a line made with one pen. A layer is built from a property map or an
 * SLD element; startRender() then turns its settings into a normal and a selected pen in painter
 * units, and renderPolyline() asks penFor() for a copy adjusted to the current feature. Because
 * the pens are prepared once, startRender() has to run before drawing and again after a setting
 * changes. Width, offset and custom dashes each carry their own unit and scale, which the unit
 * methods set together and compare. The SLD, OGR and DXF methods work from the stored settings and
 * do not need the prepared pens.
 */
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"

#include "symbology/dxf/orvdxfexport.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvdeferredpainterstate.h"
#include "rendering/orvrendercontext.h"
#include "rendering/orvstrokeoutline.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace OrvLineFillHelpers;

OrvSimpleLineSymbolLayerV2::OrvSimpleLineSymbolLayerV2( const QColor &color, double width, Qt::PenStyle penStyle )
  : mPenStyle( penStyle )
{
  // Colour and width are inherited members, which a constructor cannot name in its initializer
  // list, so they are assigned in the body.
  mColor = color;
  mWidth = width;
  // The starting pattern is a dash of 5 and a gap of 2 in the dash unit. It has no effect until
  // mUseCustomDashPattern is switched on.
  mCustomDashVector << 5 << 2;
}

// Counterpart of properties(): a key that is written there has to be read here, or the setting is
// lost on a save and load. Colour, width, style and width unit are each accepted under two names,
// of which properties() writes the first.
OrvSymbolLayerV2 *OrvSimpleLineSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const QColor color = toColor( props, { QStringLiteral( "line_color" ), QStringLiteral( "color" ) }, DEFAULT_SIMPLELINE_COLOR );
  const double width = toDouble( props, { QStringLiteral( "line_width" ), QStringLiteral( "width" ) }, DEFAULT_SIMPLELINE_WIDTH );
  const QString style = value( props, { QStringLiteral( "line_style" ), QStringLiteral( "penstyle" ) } );
  // The test is for a null string, so a style that is present but empty still goes to
  // decodePenStyle() and does not take the default.
  OrvSimpleLineSymbolLayerV2 *l = new OrvSimpleLineSymbolLayerV2( color, width, style.isNull() ? DEFAULT_SIMPLELINE_PENSTYLE : U::decodePenStyle( style ) );

  const QString widthUnit = value( props, { QStringLiteral( "line_width_unit" ), QStringLiteral( "width_unit" ) } );
  if ( !widthUnit.isNull() )
    l->setWidthUnit( U::decodeOutputUnit( widthUnit ) );
  if ( props.contains( QStringLiteral( "width_map_unit_scale" ) ) )
    l->setWidthMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "width_map_unit_scale" ) ) ) );
  l->setOffset( toDouble( props, QStringLiteral( "offset" ), 0.0 ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    l->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    l->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    l->setPenJoinStyle( U::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "capstyle" ) ) )
    l->setPenCapStyle( U::decodePenCapStyle( props.value( QStringLiteral( "capstyle" ) ) ) );
  // The switch and the pattern are separate keys, so a map may carry a pattern that is turned off.
  l->setUseCustomDashPattern( toBool( props, QStringLiteral( "use_custom_dash" ), false ) );
  if ( props.contains( QStringLiteral( "customdash" ) ) )
  {
    const QVector<qreal> dashes = U::decodeRealVector( props.value( QStringLiteral( "customdash" ) ) );
    // A list that decodes to nothing leaves the constructor's 5 and 2 in place, so the stored
    // pattern is not emptied.
    if ( !dashes.isEmpty() )
      l->setCustomDashVector( dashes );
  }
  if ( props.contains( QStringLiteral( "customdash_unit" ) ) )
    l->setCustomDashPatternUnit( U::decodeOutputUnit( props.value( QStringLiteral( "customdash_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "customdash_map_unit_scale" ) ) )
    l->setCustomDashPatternMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "customdash_map_unit_scale" ) ) ) );
  l->setDrawInsidePolygon( toBool( props, QStringLiteral( "draw_inside_polygon" ), false ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

// Both null returns come before the layer is allocated, so a rejected element leaves nothing to
// free.
OrvSymbolLayerV2 *OrvSimpleLineSymbolLayerV2::createFromSld( QDomElement &element )
{
  const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  if ( stroke.isNull() )
    return nullptr;
  Qt::PenStyle penStyle = Qt::SolidLine;
  QColor color;
  double width = DEFAULT_SIMPLELINE_WIDTH;
  Qt::PenJoinStyle join = DEFAULT_SIMPLELINE_JOINSTYLE;
  Qt::PenCapStyle cap = DEFAULT_SIMPLELINE_CAPSTYLE;
  QVector<qreal> dashes;
  if ( !lineFromSld( stroke, penStyle, color, width, &join, &cap, &dashes ) )
    return nullptr;
  // Custom dashes are held in the flag and the vector, not in the pen style. The stored style
  // becomes SolidLine, and applyDashes() turns the pen into a custom dash pen when rendering.
  OrvSimpleLineSymbolLayerV2 *l = new OrvSimpleLineSymbolLayerV2( color, width, penStyle == Qt::CustomDashLine ? Qt::SolidLine : penStyle );
  l->setPenJoinStyle( join );
  l->setPenCapStyle( cap );
  // SLD sizes are pixels unless the symbolizer names another unit.
  l->setOutputUnit( OrvSymbolLayerV2Utils::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  if ( penStyle == Qt::CustomDashLine )
  {
    l->setUseCustomDashPattern( true );
    // setOutputUnit() has already set the dash unit along with the others, so these lengths are
    // read in the symbolizer's unit.
    l->setCustomDashVector( dashes );
  }
  const QDomElement offset = child( element, QStringLiteral( "PerpendicularOffset" ) );
  if ( !offset.isNull() )
  {
    bool ok = false;
    const double d = offset.text().trimmed().toDouble( &ok );
    if ( ok && std::isfinite( d ) )
      l->setOffset( d );
  }
  return l;
}

// The pen must already have its final width, because the lengths are divided by it. With a pen 2
// pixels wide and 4 pixels to the dash unit, 5 and 2 become 20 and 8 pixels and are stored as 10
// and 4.
void OrvSimpleLineSymbolLayerV2::applyDashes( QPen &pen, const QVector<qreal> &dashes, OrvSymbolV2RenderContext &context ) const
{
  // Qt measures dashes in pen widths; a hairline pen is one pixel wide.
  const double penWidth = pen.widthF() > 0 ? pen.widthF() : 1.0;
  QVector<qreal> scaled;
  bool any = false;
  for ( qreal d : dashes )
  {
    const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), d, mCustomDashPatternUnit, mCustomDashPatternMapUnitScale );
    any = any || px > 0;
    // Negative lengths count as zero.
    scaled << std::max( px, 0.0 ) / penWidth;
  }
  // Qt expects dash and gap in pairs, so an odd list repeats its last length: 5, 2, 3 becomes 5,
  // 2, 3, 3. An empty list has an even size and does not reach last().
  if ( scaled.size() % 2 )
    scaled << scaled.last();
  // A list that is empty or has no positive length leaves the pen's style as it was, so 0 and 0 on
  // a solid pen still draws a solid line.
  if ( scaled.size() >= 2 && any )
    pen.setDashPattern( scaled );
}

// Prepares the two pens that penFor() starts from. The width is set before the dashes because
// applyDashes() divides by it.
void OrvSimpleLineSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  QColor penColor = withAlpha( mColor, context.alpha() );
  mPen.setColor( penColor );
  const double w = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mWidth, mWidthUnit, mWidthMapUnitScale );
  mPen.setWidthF( w );
  mPen.setStyle( mPenStyle );
  mPen.setJoinStyle( mPenJoinStyle );
  mPen.setCapStyle( mPenCapStyle );
  // Setting a dash pattern changes the pen style to CustomDashLine, so without the NoPen test an
  // invisible line would become visible.
  if ( mUseCustomDashPattern && mPenStyle != Qt::NoPen )
    applyDashes( mPen, mCustomDashVector, context );
  // Copied once width, style and dashes are complete, so a selected line differs in colour alone.
  mSelPen = mPen;
  QColor selColor = context.renderContext().selectionColor();
  // Yellow stands in when the context has no valid selection colour. The layer's alpha is not
  // applied to either colour.
  if ( !selColor.isValid() )
    selColor = QColor( 255, 255, 0 );
  mSelPen.setColor( selColor );
}

// Nothing to release: both pens are plain members and are overwritten by the next startRender().
void OrvSimpleLineSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

// Works on a copy, so one feature's overrides do not reach the next. The order matters: width
// comes first since dash lengths depend on it, and dashes come after the style, since setting a
// style discards a custom pattern.
QPen OrvSimpleLineSymbolLayerV2::penFor( OrvSymbolV2RenderContext &context ) const
{
  QPen pen = context.selected() ? mSelPen : mPen;
  if ( !hasDataDefinedProperties() )
    return pen;
  bool ok = false;
  const double w = ddDouble( this, QStringLiteral( "width" ), context, mWidth, &ok );
  if ( ok )
  {
    // Taken before the width changes, because the pattern is expressed in the old pen width. The
    // fallback of 1.0 matches the one in applyDashes().
    const QVector<qreal> dashes = pen.style() == Qt::CustomDashLine ? pen.dashPattern() : QVector<qreal>();
    const double oldWidth = pen.widthF() > 0 ? pen.widthF() : 1.0;
    pen.setWidthF( OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), w, mWidthUnit, mWidthMapUnitScale ) );
    // Keep the dash lengths when the width changes.
    if ( !dashes.isEmpty() )
    {
      QVector<qreal> d = dashes;
      const double newWidth = pen.widthF() > 0 ? pen.widthF() : 1.0;
      // An entry of 10 on a pen 2 wide is 20 pixels long; on a pen 4 wide it becomes 10 * 2 / 4 =
      // 5, which is again 20 pixels.
      for ( qreal &v : d )
        v = v * oldWidth / newWidth;
      pen.setDashPattern( d );
    }
  }
  // A selected feature keeps the selection colour, whatever its data-defined colour says. The
  // other overrides still apply to it.
  if ( !context.selected() )
  {
    const QColor c = ddColor( this, QStringLiteral( "color" ), context, QColor(), &ok );
    if ( ok )
      pen.setColor( withAlpha( c, context.alpha() ) );
  }
  const QString style = ddString( this, QStringLiteral( "line_style" ), context, QString(), &ok );
  if ( ok && !style.trimmed().isEmpty() )
    pen.setStyle( OrvSymbolLayerV2Utils::decodePenStyle( style.trimmed() ) );
  const QString dash = ddString( this, QStringLiteral( "customdash" ), context, QString(), &ok );
  if ( ok )
  {
    // Lets an expression separate lengths by spaces: "5 2" becomes "5;2". Trimming first keeps
    // outer spaces from turning into separators.
    const QVector<qreal> d = OrvSymbolLayerV2Utils::decodeRealVector( dash.trimmed().replace( QLatin1Char( ' ' ), QLatin1Char( ';' ) ) );
    if ( !d.isEmpty() )
      applyDashes( pen, d, context );
  }
  const QString join = ddString( this, QStringLiteral( "joinstyle" ), context, QString(), &ok );
  if ( ok )
    pen.setJoinStyle( OrvSymbolLayerV2Utils::decodePenJoinStyle( join ) );
  const QString cap = ddString( this, QStringLiteral( "capstyle" ), context, QString(), &ok );
  if ( ok )
    pen.setCapStyle( OrvSymbolLayerV2Utils::decodePenCapStyle( cap ) );
  return pen;
}

void OrvSimpleLineSymbolLayerV2::renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.size() < 2 )
    return;
  const QPen pen = penFor( context );
  // Tested on the feature's pen and not on mPenStyle, because a data-defined style can switch the
  // line on or off.
  if ( pen.style() == Qt::NoPen )
    return;
  double offset = ddDouble( this, QStringLiteral( "offset" ), context, mOffset );
  offset = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset, mOffsetUnit, mOffsetMapUnitScale );
  QPolygonF shifted;
  // An offset that is practically zero skips the construction of a shifted line, and the input
  // points are drawn directly.
  if ( !qFuzzyIsNull( offset ) )
    shifted = offsetLine( points, offset );
  // A reference, so the points are not copied. The shifted line is declared outside the branch so
  // that it lives until the drawing is done.
  const QPolygonF &line = qFuzzyIsNull( offset ) ? points : shifted;

  // Only the pen and the brush change. They are put back at once, or, while
  // a layer's renderer defers that, when something else draws: lines of one
  // style then cost the paint engine no state change each.
  const OrvPenAndBrushScope keep( context.renderContext().deferredPainterState(), p );
  // In this branch the pen is handed over as an argument and is not set on the painter here; other
  // pens take the ordinary QPainter route.
  if ( OrvStrokeOutline::handles( p, pen ) )
    OrvStrokeOutline::drawPolyline( p, line.constData(), line.size(), pen );
  else
  {
    p->setPen( pen );
    p->setBrush( Qt::NoBrush );
    p->drawPolyline( line );
  }
}

// The base class draws the outline in both cases; drawing inside only adds a clip around that
// call.
void OrvSimpleLineSymbolLayerV2::renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  if ( !mDrawInsidePolygon )
  {
    OrvLineSymbolLayerV2::renderPolygonOutline( points, rings, context );
    return;
  }
  // The half of the stroke outside the polygon is clipped away.
  QPainterPath clip;
  // With the odd-even rule a point inside a ring lies in two polygons and counts as outside. Rings
  // thus become holes, and their strokes too are kept only on the polygon's side.
  clip.setFillRule( Qt::OddEvenFill );
  clip.addPolygon( points );
  if ( rings )
    for ( const QPolygonF &r : qAsConst( *rings ) )
      clip.addPolygon( r );
  OrvDeferredPainterState &deferred = context.renderContext().deferredPainterState();
  // A pen or brush change may still be waiting to be put back. Doing it now makes save() record
  // the painter's own state and not the last line's pen.
  deferred.restore();
  p->save();
  // Intersecting respects a clip that is already set; replacing it would let the outline draw
  // beyond that area.
  p->setClipPath( clip, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip );
  OrvLineSymbolLayerV2::renderPolygonOutline( points, rings, context );
  // Has to come before the painter's restore(), so that changes deferred during the outline are
  // settled inside the same save and restore pair.
  deferred.restore();
  p->restore();
}

// Writes the map that create() reads back.
OrvStringMap OrvSimpleLineSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "line_color" )] = U::encodeColor( mColor );
  // QString::number() keeps six significant digits, so a width of 0.1234567 is stored as 0.123457.
  map[QStringLiteral( "line_width" )] = QString::number( mWidth );
  map[QStringLiteral( "line_width_unit" )] = U::encodeOutputUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = U::encodeMapUnitScale( mWidthMapUnitScale );
  map[QStringLiteral( "line_style" )] = U::encodePenStyle( mPenStyle );
  map[QStringLiteral( "joinstyle" )] = U::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "capstyle" )] = U::encodePenCapStyle( mPenCapStyle );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "use_custom_dash" )] = mUseCustomDashPattern ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  // Written even when custom dashes are off, so the pattern survives a save and load and can be
  // switched on again.
  map[QStringLiteral( "customdash" )] = U::encodeRealVector( mCustomDashVector );
  map[QStringLiteral( "customdash_unit" )] = U::encodeOutputUnit( mCustomDashPatternUnit );
  map[QStringLiteral( "customdash_map_unit_scale" )] = U::encodeMapUnitScale( mCustomDashPatternMapUnitScale );
  map[QStringLiteral( "draw_inside_polygon" )] = mDrawInsidePolygon ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  saveDataDefinedProperties( map );
  return map;
}

OrvSimpleLineSymbolLayerV2 *OrvSimpleLineSymbolLayerV2::clone() const
{
  // The copy constructor takes over the settings; the paint effect is passed on in a step of its
  // own.
  OrvSimpleLineSymbolLayerV2 *l = new OrvSimpleLineSymbolLayerV2( *this );
  copyPaintEffect( l );
  return l;
}

void OrvSimpleLineSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  // Leaves before any element is created, so an invisible line adds no empty symbolizer to the
  // document.
  if ( mPenStyle == Qt::NoPen )
    return;
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:LineSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizer.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizer );
  const double width = OrvSymbolLayerV2Utils::rescaleUom( mWidth, mWidthUnit, props );
  QVector<qreal> dashes;
  // Each length is rescaled from the dash unit, which may differ from the width unit used above.
  if ( mUseCustomDashPattern )
    for ( qreal d : mCustomDashVector )
      dashes << OrvSymbolLayerV2Utils::rescaleUom( d, mCustomDashPatternUnit, props );
  // The flag is turned back into CustomDashLine here, the reverse of what createFromSld() does.
  lineToSld( doc, symbolizer, mUseCustomDashPattern ? Qt::CustomDashLine : mPenStyle, mColor, width,
             &mPenJoinStyle, &mPenCapStyle, mUseCustomDashPattern ? &dashes : nullptr );
  // The element is left out for a zero offset, which createFromSld() reads back as no offset.
  if ( !qFuzzyIsNull( mOffset ) )
  {
    QDomElement offset = doc.createElement( QStringLiteral( "se:PerpendicularOffset" ) );
    offset.appendChild( doc.createTextNode( sldNumber( OrvSymbolLayerV2Utils::rescaleUom( mOffset, mOffsetUnit, props ) ) ) );
    symbolizer.appendChild( offset );
  }
}

QString OrvSimpleLineSymbolLayerV2::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  if ( mPenStyle == Qt::NoPen )
    return QString();
  // The factor follows the width's own unit: a width of 0.5 mm with an mmScaleFactor of 2 is
  // written as w:1mm.
  const double w = mWidth * ( mWidthUnit == OrvSymbolV2::MapUnit ? mapUnitScaleFactor : mmScaleFactor );
  QString s = QStringLiteral( "PEN(c:%1,w:%2mm" ).arg( mColor.name(), QString::number( w ) );
  QVector<qreal> dashes = mUseCustomDashPattern ? mCustomDashVector : dashPattern( mPenStyle );
  // Preset patterns count in pen widths, so they are multiplied by the width: an entry of 4 with a
  // width of 0.5 becomes 2mm.
  if ( !mUseCustomDashPattern )
    for ( qreal &d : dashes )
      d *= w;
  // A pattern without entries writes no p: part.
  if ( !dashes.isEmpty() )
  {
    QStringList parts;
    for ( qreal d : dashes )
      parts << QStringLiteral( "%1mm" ).arg( d );
    s += QStringLiteral( ",p:\"%1\"" ).arg( parts.join( QLatin1Char( ' ' ) ) );
  }
  // The sign is reversed for the style string: an offset of 2 with a factor of 1 is written as
  // dp:-2mm.
  if ( !qFuzzyIsNull( mOffset ) )
    s += QStringLiteral( ",dp:%1mm" ).arg( -mOffset * ( mOffsetUnit == OrvSymbolV2::MapUnit ? mapUnitScaleFactor : mmScaleFactor ) );
  return s + QLatin1Char( ')' );
}

void OrvSimpleLineSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvLineSymbolLayerV2::setOutputUnit( unit );
  // The base class does not know the dash unit. Left behind, it would make outputUnit() report
  // Mixed right after a common unit was set.
  mCustomDashPatternUnit = unit;
}

OrvSymbolV2::OutputUnit OrvSimpleLineSymbolLayerV2::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvLineSymbolLayerV2::outputUnit();
  // A single unit is reported only if the dash unit agrees with the one from the base class.
  return unit == mCustomDashPatternUnit ? unit : OrvSymbolV2::Mixed;
}

void OrvSimpleLineSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvLineSymbolLayerV2::setMapUnitScale( scale );
  mCustomDashPatternMapUnitScale = scale;
}

OrvMapUnitScale OrvSimpleLineSymbolLayerV2::mapUnitScale() const
{
  // All three scales must be equal to be reported as one; otherwise the caller gets a default
  // scale, which cannot be told apart from three default scales.
  if ( mWidthMapUnitScale == mOffsetMapUnitScale && mWidthMapUnitScale == mCustomDashPatternMapUnitScale )
    return mWidthMapUnitScale;
  return OrvMapUnitScale();
}

double OrvSimpleLineSymbolLayerV2::estimateMaxBleed() const
{
  // Half the stroke lies on each side of the line, and the offset moves it to either side, hence
  // the absolute value. A width of 0.26 with an offset of -1 gives 0.13 + 1 = 1.13.
  return mWidth / 2.0 + std::fabs( mOffset );
}

double OrvSimpleLineSymbolLayerV2::dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const
{
  // A data-defined width wins over the stored one, as on the map.
  const double w = ddDouble( this, QStringLiteral( "width" ), context, mWidth );
  // A data-defined width is a bare number and is read in the layer's stored width unit and scale.
  return e.toDrawingUnits( w, mWidthUnit, mWidthMapUnitScale );
}

double OrvSimpleLineSymbolLayerV2::dxfOffset( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const
{
  // In drawing units, as the width.
  const double offset = ddDouble( this, QStringLiteral( "offset" ), context, mOffset );
  // The sign is passed on as stored, without the reversal done in ogrFeatureStyle().
  return e.toDrawingUnits( offset, mOffsetUnit, mOffsetMapUnitScale );
}

QColor OrvSimpleLineSymbolLayerV2::dxfColor( OrvSymbolV2RenderContext &context ) const
{
  // Falls back to the stored colour and, unlike penFor(), applies neither the context's alpha nor
  // the selection colour.
  return ddColor( this, QStringLiteral( "color" ), context, mColor );
}

QVector<qreal> OrvSimpleLineSymbolLayerV2::dxfCustomDashPattern( OrvSymbolV2::OutputUnit &unit ) const
{
  // The unit is set even when the result is empty. The lengths are returned unscaled, so the
  // caller has to convert them from this unit.
  unit = mCustomDashPatternUnit;
  return mUseCustomDashPattern ? mCustomDashVector : QVector<qreal>();
}

Qt::PenStyle OrvSimpleLineSymbolLayerV2::dxfPenStyle() const
{
  // This is the stored style alone. A layer with custom dashes may report SolidLine here, so
  // dxfCustomDashPattern() has to be asked as well.
  return mPenStyle;
}
