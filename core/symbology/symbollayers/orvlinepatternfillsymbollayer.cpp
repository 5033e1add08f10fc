/*
 * Fills a polygon with parallel lines, drawn by a line symbol that the layer owns and clipped to
 * the polygon; the outline is left to the base class. startRender readies the symbol,
 * applyDataDefinedSettings puts a feature's angle, distance and offset into the mCurrent fields,
 * and paintPattern draws from these, so it must come after. Colour and line width are held both in
 * fields and in the line symbol, and the setters and setSubSymbol keep the two in step.
 */
#include "symbology/symbollayers/orvlinepatternfillsymbollayer.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <cmath>
#include <memory>

using namespace OrvLineFillHelpers;

namespace
{
  OrvLineSymbolV2 *defaultLine( double width, const QColor &color )
  {
    return new OrvLineSymbolV2( OrvSymbolLayerV2List() << new OrvSimpleLineSymbolLayerV2( color, width ) );
  }
  // No more lines than this are drawn in one polygon.
  const int MAX_LINES = 20000;
}

// A line symbol exists from the start, so that the setters have something to pass colour, width
// and units on to.
OrvLinePatternFillSymbolLayer::OrvLinePatternFillSymbolLayer()
  : mFillLineSymbol( defaultLine( 0.26, QColor( 0, 0, 0 ) ) )
{
  mColor = QColor( 0, 0, 0 );
}

// The copy clones the line symbol, since each layer deletes its own. The mCurrent fields are left
// out: they are results for one feature, which applyDataDefinedSettings works out again.
OrvLinePatternFillSymbolLayer::OrvLinePatternFillSymbolLayer( const OrvLinePatternFillSymbolLayer &other )
  : OrvImageFillSymbolLayer( other )
  , mDistance( other.mDistance )
  , mDistanceUnit( other.mDistanceUnit )
  , mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mLineWidth( other.mLineWidth )
  , mLineWidthUnit( other.mLineWidthUnit )
  , mLineWidthMapUnitScale( other.mLineWidthMapUnitScale )
  , mLineAngle( other.mLineAngle )
  , mOffset( other.mOffset )
  , mOffsetUnit( other.mOffsetUnit )
  , mOffsetMapUnitScale( other.mOffsetMapUnitScale )
  , mFillLineSymbol( other.mFillLineSymbol ? other.mFillLineSymbol->clone() : nullptr )
{
}

OrvLinePatternFillSymbolLayer &OrvLinePatternFillSymbolLayer::operator=( const OrvLinePatternFillSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  OrvImageFillSymbolLayer::operator=( other );
  mDistance = other.mDistance;
  mDistanceUnit = other.mDistanceUnit;
  mDistanceMapUnitScale = other.mDistanceMapUnitScale;
  mLineWidth = other.mLineWidth;
  mLineWidthUnit = other.mLineWidthUnit;
  mLineWidthMapUnitScale = other.mLineWidthMapUnitScale;
  mLineAngle = other.mLineAngle;
  mOffset = other.mOffset;
  mOffsetUnit = other.mOffsetUnit;
  mOffsetMapUnitScale = other.mOffsetMapUnitScale;
  // Cloned before the old symbol is deleted, so that an exception while cloning leaves this layer
  // with its symbol.
  OrvLineSymbolV2 *line = other.mFillLineSymbol ? other.mFillLineSymbol->clone() : nullptr;
  delete mFillLineSymbol;
  mFillLineSymbol = line;
  return *this;
}

OrvLinePatternFillSymbolLayer::~OrvLinePatternFillSymbolLayer()
{
  delete mFillLineSymbol;
}

// Reads the keys that properties() writes. A missing number takes the default given here, while a
// missing unit or scale keeps the new layer's own. The values go through the setters, so that the
// line symbol gets them too.
OrvSymbolLayerV2 *OrvLinePatternFillSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvLinePatternFillSymbolLayer *l = new OrvLinePatternFillSymbolLayer();
  l->setLineAngle( toDouble( props, QStringLiteral( "lineangle" ), 45.0 ) );
  l->setDistance( toDouble( props, QStringLiteral( "distance" ), 5.0 ) );
  l->setLineWidth( toDouble( props, QStringLiteral( "linewidth" ), 0.26 ) );
  // properties() writes "color"; "line_color" counts only when that key is missing.
  l->setColor( toColor( props, { QStringLiteral( "color" ), QStringLiteral( "line_color" ) }, QColor( 0, 0, 0 ) ) );
  l->setOffset( toDouble( props, QStringLiteral( "offset" ), 0.0 ) );
  const auto unit = [&]( const QString &key, void ( OrvLinePatternFillSymbolLayer::*set )( OrvSymbolV2::OutputUnit ) ) {
    if ( props.contains( key ) )
      ( l->*set )( U::decodeOutputUnit( props.value( key ) ) );
  };
  const auto scale = [&]( const QString &key, void ( OrvLinePatternFillSymbolLayer::*set )( const OrvMapUnitScale & ) ) {
    if ( props.contains( key ) )
      ( l->*set )( U::decodeMapUnitScale( props.value( key ) ) );
  };
  unit( QStringLiteral( "distance_unit" ), &OrvLinePatternFillSymbolLayer::setDistanceUnit );
  unit( QStringLiteral( "line_width_unit" ), &OrvLinePatternFillSymbolLayer::setLineWidthUnit );
  unit( QStringLiteral( "offset_unit" ), &OrvLinePatternFillSymbolLayer::setOffsetUnit );
  unit( QStringLiteral( "outline_width_unit" ), &OrvLinePatternFillSymbolLayer::setOutlineWidthUnit );
  scale( QStringLiteral( "distance_map_unit_scale" ), &OrvLinePatternFillSymbolLayer::setDistanceMapUnitScale );
  scale( QStringLiteral( "line_width_map_unit_scale" ), &OrvLinePatternFillSymbolLayer::setLineWidthMapUnitScale );
  scale( QStringLiteral( "offset_map_unit_scale" ), &OrvLinePatternFillSymbolLayer::setOffsetMapUnitScale );
  scale( QStringLiteral( "outline_width_map_unit_scale" ), &OrvLinePatternFillSymbolLayer::setOutlineWidthMapUnitScale );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

// Takes only marks that are plain parallel lines. Another name, or no mark at all, gives null
// before a layer is allocated.
OrvSymbolLayerV2 *OrvLinePatternFillSymbolLayer::createFromSld( QDomElement &element )
{
  const QDomElement graphic = graphicFillGraphic( element );
  const QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
  const QString name = child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  double angle;
  if ( name == QLatin1String( "horline" ) )
    angle = 0;
  else if ( name == QLatin1String( "line" ) || name == QLatin1String( "shape://vertline" ) )
    angle = 90;
  else if ( name == QLatin1String( "slash" ) || name == QLatin1String( "shape://slash" ) )
    angle = 45;
  else if ( name == QLatin1String( "backslash" ) || name == QLatin1String( "shape://backslash" ) )
    angle = -45;
  else
    return nullptr;
  OrvLinePatternFillSymbolLayer *l = new OrvLinePatternFillSymbolLayer();
  l->setOutputUnit( OrvSymbolLayerV2Utils::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  l->setLineAngle( angle );
  Qt::PenStyle style;
  QColor color;
  double width = 1.0;
  // Only colour and width are used. Without an se:Stroke the new layer's own line stays.
  if ( lineFromSld( child( mark, QStringLiteral( "Stroke" ) ), style, color, width ) )
  {
    l->setColor( color );
    l->setLineWidth( width );
  }
  const QDomElement size = child( graphic, QStringLiteral( "Size" ) );
  bool ok = false;
  // The size of the repeated graphic is the spacing of the lines. paintPattern draws nothing at a
  // distance of 0 or less, so such a size is passed over and the layer's own distance stays.
  const double d = size.text().trimmed().toDouble( &ok );
  if ( ok && std::isfinite( d ) && d > 0 )
    l->setDistance( d );
  return l;
}

// The expressions are prepared here, before features have them evaluated. The line symbol gets the
// context's alpha because it does the drawing. Each start needs a stopRender.
void OrvLinePatternFillSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  if ( mFillLineSymbol )
  {
    mFillLineSymbol->setAlpha( context.alpha() );
    mFillLineSymbol->startRender( context.renderContext(), context.fields() );
  }
  startOutline( context );
}

void OrvLinePatternFillSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mFillLineSymbol )
    mFillLineSymbol->stopRender( context.renderContext() );
  stopOutline( context );
}

// ddDouble gives back the fixed value where a property has no expression, so a layer without
// expressions gets the same pattern for each feature. Example: lineangle 45 with angle 30 gives
// lines at 15 degrees. Distance and offset become painter units, the unit in which paintPattern
// sets them against the polygon's points.
void OrvLinePatternFillSymbolLayer::applyDataDefinedSettings( OrvSymbolV2RenderContext &context )
{
  const OrvRenderContext &rc = context.renderContext();
  // The fill's angle turns the lines clockwise, as it turns the other fills' patterns.
  mCurrentAngle = ddDouble( this, QStringLiteral( "lineangle" ), context, mLineAngle ) - ddDouble( this, QStringLiteral( "angle" ), context, mAngle );
  mCurrentDistance = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "distance" ), context, mDistance ), mDistanceUnit, mDistanceMapUnitScale );
  mCurrentOffset = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "offset" ), context, mOffset ), mOffsetUnit, mOffsetMapUnitScale );
}

// Projects the polygon's box onto n to find which lines meet it, and onto d to find how long they
// must be. The early returns come before the painter is saved and a styled symbol is started, so
// they have nothing to undo.
void OrvLinePatternFillSymbolLayer::paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  if ( !mFillLineSymbol || !std::isfinite( mCurrentDistance ) || mCurrentDistance <= 0 )
    return;
  // Lines run along d; line k lies where n . x = k * distance + offset.
  const double a = mCurrentAngle * M_PI / 180.0;
  // y grows downwards, hence the minus: positive angles turn anticlockwise on screen. At 0 degrees
  // d is (1, 0) and n is (0, 1), which gives level lines; at 90 degrees d is (0, -1) and n is (1,
  // 0), which gives upright ones.
  const QPointF d( std::cos( a ), -std::sin( a ) );
  const QPointF n( std::sin( a ), std::cos( a ) );
  const QRectF box = points.boundingRect();
  const QPointF corners[4] = { box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight() };
  double nMin = 1e300, nMax = -1e300, dMin = 1e300, dMax = -1e300;
  // A box reaches its extremes in any direction at its corners, so four points are enough at every
  // angle.
  for ( const QPointF &c : corners )
  {
    const double pn = c.x() * n.x() + c.y() * n.y(), pd = c.x() * d.x() + c.y() * d.y();
    nMin = std::min( nMin, pn ), nMax = std::max( nMax, pn );
    dMin = std::min( dMin, pd ), dMax = std::max( dMax, pd );
  }
  // The line width sticks out of the box on both ends.
  const double margin = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mLineWidth, mLineWidthUnit, mLineWidthMapUnitScale ) + 1.0;
  dMin -= margin, dMax += margin;
  // k counts from the painter's origin and not from the polygon, so that neighbours share their
  // lines. Example: angle 0, y from 11 to 48.9, distance 10, offset 0, margin 1.5. ceil(0.95) is 1
  // and floor(5.04) is 5, so lines lie at y = 10 to 50. Those just outside the box are kept
  // because their width may reach into it.
  const double first = std::ceil( ( nMin - margin - mCurrentOffset ) / mCurrentDistance );
  const double last = std::floor( ( nMax + margin - mCurrentOffset ) / mCurrentDistance );
  // A polygon that needs more gets no pattern at all; a tiny distance would otherwise hold up the
  // drawing for very long.
  if ( last - first > MAX_LINES )
    return;
  // A data-defined line width or colour draws with a copy of the line symbol given them.
  std::unique_ptr<OrvLineSymbolV2> styled;
  // The flags decide, not the values: without a working expression the layer's own symbol draws as
  // it is.
  bool widthSet = false, colorSet = false;
  const double width = ddDouble( this, QStringLiteral( "linewidth" ), context, mLineWidth, &widthSet );
  const QColor color = ddColor( this, QStringLiteral( "color" ), context, QColor(), &colorSet );
  OrvLineSymbolV2 *lineSymbol = mFillLineSymbol;
  if ( ( widthSet && std::isfinite( width ) && width >= 0 ) || ( colorSet && color.isValid() ) )
  {
    // Styling a clone leaves mFillLineSymbol unchanged for the next feature. startRender did not
    // start the clone, so it needs its own alpha, start and, after the lines, stop.
    styled.reset( mFillLineSymbol->clone() );
    if ( widthSet && std::isfinite( width ) && width >= 0 )
      styled->setWidth( width );
    if ( colorSet && color.isValid() )
      styled->setColor( color );
    styled->setAlpha( context.alpha() );
    styled->startRender( context.renderContext(), context.fields() );
    lineSymbol = styled.get();
  }
  p->save();
  // A clip that is already set is narrowed and not replaced, or the lines could run outside it.
  // The restore after the loop brings it back.
  p->setClipPath( clipPath( points, rings ), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip );
  // k is a double because a small distance far from the origin can give line numbers beyond an
  // int.
  for ( double k = first; k <= last; k += 1.0 )
  {
    const double t = k * mCurrentDistance + mCurrentOffset;
    // n has length 1, so base is the point of line k nearest the origin. From there the line spans
    // the box and its margin along d.
    const QPointF base = n * t;
    QPolygonF line;
    line << base + d * dMin << base + d * dMax;
    lineSymbol->renderPolyline( line, context.feature(), context.renderContext(), -1, context.selected() );
  }
  p->restore();
  // Must come before styled goes out of scope and deletes the symbol.
  if ( styled )
    styled->stopRender( context.renderContext() );
}

// The field serves the margin in paintPattern, the properties and the SLD. Symbol layers that are
// not line layers are skipped.
void OrvLinePatternFillSymbolLayer::setLineWidthUnit( OrvSymbolV2::OutputUnit unit )
{
  mLineWidthUnit = unit;
  // The lines are drawn by the line symbol: its layers' widths take the unit.
  if ( mFillLineSymbol )
    for ( OrvSymbolLayerV2 *layer : mFillLineSymbol->symbolLayers() )
      if ( OrvLineSymbolLayerV2 *line = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
        line->setWidthUnit( unit );
}

// Goes to the line layers for the same reason as the unit in setLineWidthUnit.
void OrvLinePatternFillSymbolLayer::setLineWidthMapUnitScale( const OrvMapUnitScale &scale )
{
  mLineWidthMapUnitScale = scale;
  if ( mFillLineSymbol )
    for ( OrvSymbolLayerV2 *layer : mFillLineSymbol->symbolLayers() )
      if ( OrvLineSymbolLayerV2 *line = dynamic_cast<OrvLineSymbolLayerV2 *>( layer ) )
        line->setWidthMapUnitScale( scale );
}

// The keys must stay those that create reads. Of the line symbol only the colour and the width are
// written here.
OrvStringMap OrvLinePatternFillSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "lineangle" )] = QString::number( mLineAngle );
  map[QStringLiteral( "distance" )] = QString::number( mDistance );
  map[QStringLiteral( "linewidth" )] = QString::number( mLineWidth );
  map[QStringLiteral( "color" )] = U::encodeColor( color() );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "distance_unit" )] = U::encodeOutputUnit( mDistanceUnit );
  map[QStringLiteral( "line_width_unit" )] = U::encodeOutputUnit( mLineWidthUnit );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "outline_width_unit" )] = U::encodeOutputUnit( mOutlineWidthUnit );
  map[QStringLiteral( "distance_map_unit_scale" )] = U::encodeMapUnitScale( mDistanceMapUnitScale );
  map[QStringLiteral( "line_width_map_unit_scale" )] = U::encodeMapUnitScale( mLineWidthMapUnitScale );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = U::encodeMapUnitScale( mOutlineWidthMapUnitScale );
  saveDataDefinedProperties( map );
  // 17 digits read back as exactly the same double. Written after the data-defined properties,
  // this value stands should they use the same key.
  map[QStringLiteral( "angle" )] = QString::number( mAngle, 'g', 17 );
  return map;
}

// The paint effect is handed over in a step of its own after the copy constructor.
OrvLinePatternFillSymbolLayer *OrvLinePatternFillSymbolLayer::clone() const
{
  OrvLinePatternFillSymbolLayer *l = new OrvLinePatternFillSymbolLayer( *this );
  copyPaintEffect( l );
  return l;
}

// Appends a polygon symbolizer for the lines and then whatever the outline's layers write. Line
// width and distance are rescaled to the unit named in props.
void OrvLinePatternFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  QDomElement graphic = graphicFillToSld( doc, element, props, true );
  // A vertical line mark turned to the lines' angle (SLD turns clockwise).
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  graphic.appendChild( mark );
  QDomElement wkn = doc.createElement( QStringLiteral( "se:WellKnownName" ) );
  wkn.appendChild( doc.createTextNode( QStringLiteral( "horline" ) ) );
  mark.appendChild( wkn );
  lineToSld( doc, mark, Qt::SolidLine, color(), OrvSymbolLayerV2Utils::rescaleUom( mLineWidth, mLineWidthUnit, props ) );
  QDomElement size = doc.createElement( QStringLiteral( "se:Size" ) );
  size.appendChild( doc.createTextNode( sldNumber( OrvSymbolLayerV2Utils::rescaleUom( mDistance, mDistanceUnit, props ) ) ) );
  graphic.appendChild( size );
  // mLineAngle counts anticlockwise, so its sign is turned: 45 is written as -45. At 0 the mark is
  // already level and needs no rotation.
  if ( !qFuzzyIsNull( mLineAngle ) )
    OrvSymbolLayerV2Utils::createRotationElement( doc, graphic, sldNumber( -mLineAngle ) );
  if ( mOutline )
    for ( OrvSymbolLayerV2 *l : mOutline->symbolLayers() )
      l->toSld( doc, element, props );
}

// The lines are clipped to the polygon and add no bleed, so the base's estimate is enough.
double OrvLinePatternFillSymbolLayer::estimateMaxBleed() const
{
  return OrvImageFillSymbolLayer::estimateMaxBleed();
}

// The symbol's colour comes first, since the symbol can be changed directly through subSymbol();
// mColor serves only without one.
QColor OrvLinePatternFillSymbolLayer::color() const
{
  return mFillLineSymbol ? mFillLineSymbol->color() : mColor;
}

void OrvLinePatternFillSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mFillLineSymbol )
    mFillLineSymbol->setColor( c );
}

// Changing only one of the two would let the drawn width differ from the one used for the margin
// and for saving.
void OrvLinePatternFillSymbolLayer::setLineWidth( double w )
{
  mLineWidth = w;
  if ( mFillLineSymbol )
    mFillLineSymbol->setWidth( w );
}

// Gives the symbol of the lines, where the base gives the outline. The layer stays its owner.
OrvSymbolV2 *OrvLinePatternFillSymbolLayer::subSymbol()
{
  return mFillLineSymbol;
}

// Takes symbol over even when it refuses it: one that is not a line symbol is deleted, so the
// caller must not use it after false. Null is refused too, unlike in the base, and the present
// lines stay.
bool OrvLinePatternFillSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol || symbol->type() != OrvSymbolV2::Line )
  {
    delete symbol;
    return false;
  }
  // The caller may pass back the symbol that subSymbol() returned; deleting it then would leave a
  // dangling pointer.
  if ( symbol != mFillLineSymbol )
  {
    delete mFillLineSymbol;
    mFillLineSymbol = static_cast<OrvLineSymbolV2 *>( symbol );
  }
  // The fields follow the new symbol, so that margin, properties and SLD match what is drawn.
  mColor = mFillLineSymbol->color();
  mLineWidth = mFillLineSymbol->width();
  return true;
}

void OrvLinePatternFillSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvImageFillSymbolLayer::setOutputUnit( unit );
  mDistanceUnit = mLineWidthUnit = mOffsetUnit = unit;
  if ( mFillLineSymbol )
    mFillLineSymbol->setOutputUnit( unit );
}

// Gives a unit only when the base and the three units here agree.
OrvSymbolV2::OutputUnit OrvLinePatternFillSymbolLayer::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvImageFillSymbolLayer::outputUnit();
  if ( unit != mDistanceUnit || unit != mLineWidthUnit || unit != mOffsetUnit )
    return OrvSymbolV2::Mixed;
  return unit;
}

void OrvLinePatternFillSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvImageFillSymbolLayer::setMapUnitScale( scale );
  mDistanceMapUnitScale = mLineWidthMapUnitScale = mOffsetMapUnitScale = scale;
  if ( mFillLineSymbol )
    mFillLineSymbol->setMapUnitScale( scale );
}

// Scales that differ give a default scale, as there is no counterpart to Mixed.
OrvMapUnitScale OrvLinePatternFillSymbolLayer::mapUnitScale() const
{
  const OrvMapUnitScale s = OrvImageFillSymbolLayer::mapUnitScale();
  if ( s == mDistanceMapUnitScale && s == mLineWidthMapUnitScale && s == mOffsetMapUnitScale )
    return s;
  return OrvMapUnitScale();
}

// The line symbol may depend on fields that the layer's own properties do not use.
QSet<QString> OrvLinePatternFillSymbolLayer::usedAttributes() const
{
  QSet<QString> attributes = OrvImageFillSymbolLayer::usedAttributes();
  if ( mFillLineSymbol )
    attributes.unite( mFillLineSymbol->usedAttributes() );
  return attributes;
}

// The width is labelled mm, so widthScaleFactor has to turn the line width's unit into
// millimetres: 0.5 with a factor of 2 gives w:1mm.
QString OrvLinePatternFillSymbolLayer::ogrFeatureStyleWidth( double widthScaleFactor ) const
{
  return QStringLiteral( "BRUSH(fc:%1,id:\"ogr-brush-%2\",a:%3,w:%4mm)" )
         .arg( color().name() )
         .arg( qFuzzyCompare( std::fmod( std::fabs( mLineAngle ), 180.0 ), 90.0 ) ? 4 : qFuzzyIsNull( std::fmod( mLineAngle, 180.0 ) ) ? 2 : 5 )
         .arg( mLineAngle )
         .arg( mLineWidth * widthScaleFactor );
}
