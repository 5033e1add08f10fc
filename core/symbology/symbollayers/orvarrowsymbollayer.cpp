/*
 * Draws a line as one or more filled arrows. For each line, renderPolyline settles the
 * data-defined sizes, converts them to painter units, applies the offset and splits the line into
 * pieces; curveThrough may bend a piece, arrowPolygon builds its outline, and the owned fill
 * symbol paints it. That fill symbol is started and stopped together with the layer, so
 * startRender has to come before renderPolyline and stopRender after it. The settings travel as
 * strings through properties and create, which must agree on keys and ranges.
 */
#include "symbology/symbollayers/orvarrowsymbollayer.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

using namespace OrvLineFillHelpers;

// The default fill is a solid grey without an outline, since its pen style is NoPen.
OrvArrowSymbolLayer::OrvArrowSymbolLayer()
  : mSymbol( new OrvFillSymbolV2( OrvSymbolLayerV2List() << new OrvSimpleFillSymbolLayerV2( QColor( 125, 139, 143 ), Qt::SolidPattern, QColor( 0, 0, 0 ), Qt::NoPen ) ) )
{
}

// The fill symbol is cloned, not shared, because each layer deletes its own in the destructor.
OrvArrowSymbolLayer::OrvArrowSymbolLayer( const OrvArrowSymbolLayer &other )
  : OrvLineSymbolLayerV2( other )
  , mSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr )
  , mArrowWidth( other.mArrowWidth ), mArrowWidthUnit( other.mArrowWidthUnit ), mArrowWidthUnitScale( other.mArrowWidthUnitScale )
  , mArrowStartWidth( other.mArrowStartWidth ), mArrowStartWidthUnit( other.mArrowStartWidthUnit ), mArrowStartWidthUnitScale( other.mArrowStartWidthUnitScale )
  , mHeadLength( other.mHeadLength ), mHeadLengthUnit( other.mHeadLengthUnit ), mHeadLengthUnitScale( other.mHeadLengthUnitScale )
  , mHeadThickness( other.mHeadThickness ), mHeadThicknessUnit( other.mHeadThicknessUnit ), mHeadThicknessUnitScale( other.mHeadThicknessUnitScale )
  , mHeadType( other.mHeadType ), mArrowType( other.mArrowType ), mIsCurved( other.mIsCurved ), mIsRepeated( other.mIsRepeated )
{
}

OrvArrowSymbolLayer &OrvArrowSymbolLayer::operator=( const OrvArrowSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  // The clone is made before anything here changes. After the swap, copy holds the old fill symbol
  // and deletes it when the method returns.
  OrvArrowSymbolLayer copy( other );
  std::swap( mSymbol, copy.mSymbol );
  OrvLineSymbolLayerV2::operator=( other );
  mArrowWidth = other.mArrowWidth, mArrowWidthUnit = other.mArrowWidthUnit, mArrowWidthUnitScale = other.mArrowWidthUnitScale;
  mArrowStartWidth = other.mArrowStartWidth, mArrowStartWidthUnit = other.mArrowStartWidthUnit, mArrowStartWidthUnitScale = other.mArrowStartWidthUnitScale;
  mHeadLength = other.mHeadLength, mHeadLengthUnit = other.mHeadLengthUnit, mHeadLengthUnitScale = other.mHeadLengthUnitScale;
  mHeadThickness = other.mHeadThickness, mHeadThicknessUnit = other.mHeadThicknessUnit, mHeadThicknessUnitScale = other.mHeadThicknessUnitScale;
  mHeadType = other.mHeadType, mArrowType = other.mArrowType, mIsCurved = other.mIsCurved, mIsRepeated = other.mIsRepeated;
  return *this;
}

OrvArrowSymbolLayer::~OrvArrowSymbolLayer()
{
  // The layer is the sole owner of the fill symbol; deleting null is harmless.
  delete mSymbol;
}

// Builds a layer from the keys that properties writes, with a default for each missing one. The
// caller owns the result.
OrvSymbolLayerV2 *OrvArrowSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvArrowSymbolLayer *l = new OrvArrowSymbolLayer();
  l->setArrowWidth( toDouble( props, QStringLiteral( "arrow_width" ), 1.0 ) );
  l->setArrowStartWidth( toDouble( props, QStringLiteral( "arrow_start_width" ), 1.0 ) );
  l->setHeadLength( toDouble( props, QStringLiteral( "head_length" ), 1.5 ) );
  l->setHeadThickness( toDouble( props, QStringLiteral( "head_thickness" ), 1.5 ) );
  const int head = static_cast<int>( toDouble( props, QStringLiteral( "head_type" ), 0 ) );
  // Numbers outside 0 to 2 fall back to the first kind, so a bad value never becomes an invalid
  // enum. The same holds for the arrow type below.
  l->setHeadType( head >= 0 && head <= 2 ? static_cast<HeadType>( head ) : HeadSingle );
  const int type = static_cast<int>( toDouble( props, QStringLiteral( "arrow_type" ), 0 ) );
  l->setArrowType( type >= 0 && type <= 2 ? static_cast<ArrowType>( type ) : ArrowPlain );
  l->setIsCurved( toBool( props, QStringLiteral( "is_curved" ), true ) );
  l->setIsRepeated( toBool( props, QStringLiteral( "is_repeated" ), true ) );
  // The position in this list selects the case in the switch below, so both must keep the same
  // order. Each name also forms two more keys, such as "head_length_unit" and
  // "head_length_unit_scale".
  const QStringList names { QStringLiteral( "arrow_width" ), QStringLiteral( "arrow_start_width" ), QStringLiteral( "head_length" ), QStringLiteral( "head_thickness" ) };
  for ( int i = 0; i < names.size(); ++i )
  {
    const QString unitKey = names[i] + QStringLiteral( "_unit" ), scaleKey = names[i] + QStringLiteral( "_unit_scale" );
    const OrvSymbolV2::OutputUnit unit = props.contains( unitKey ) ? U::decodeOutputUnit( props.value( unitKey ) ) : OrvSymbolV2::MM;
    const OrvMapUnitScale scale = U::decodeMapUnitScale( props.value( scaleKey ) );
    switch ( i )
    {
      case 0: l->setArrowWidthUnit( unit ), l->setArrowWidthUnitScale( scale ); break;
      case 1: l->setArrowStartWidthUnit( unit ), l->setArrowStartWidthUnitScale( scale ); break;
      case 2: l->setHeadLengthUnit( unit ), l->setHeadLengthUnitScale( scale ); break;
      default: l->setHeadThicknessUnit( unit ), l->setHeadThicknessUnitScale( scale ); break;
    }
  }
  l->setOffset( toDouble( props, QStringLiteral( "offset" ), 0.0 ) );
  // Unlike the four sizes above, the offset keeps the unit and scale the new layer already has
  // when its keys are absent.
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    l->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    l->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  l->restoreLineWidth( props );
  l->restoreDataDefinedProperties( props );
  return l;
}

// With a width of 4 and a start width of 2, setting 6 gives a start width of 2 * 6 / 4 = 3. If the
// present width is 0 there is no proportion to keep, and the start takes the new width.
void OrvArrowSymbolLayer::setWidth( double width )
{
  // The start keeps its proportion to the arrow's width.
  if ( mArrowWidth > 0 && std::isfinite( width ) )
    mArrowStartWidth = mArrowStartWidth * width / mArrowWidth;
  else
    mArrowStartWidth = width;
  // This must follow the scaling above, which still needs the previous width.
  mArrowWidth = width;
  OrvLineSymbolLayerV2::setWidth( width );
}

double OrvArrowSymbolLayer::width() const
{
  return mArrowWidth;
}

// Sets one unit for all four arrow sizes, overwriting any that were chosen separately.
void OrvArrowSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvLineSymbolLayerV2::setOutputUnit( unit );
  mArrowWidthUnit = mArrowStartWidthUnit = mHeadLengthUnit = mHeadThicknessUnit = unit;
}

// A single unit is reported only when the four sizes and the offset agree on it; otherwise the
// answer is Mixed.
OrvSymbolV2::OutputUnit OrvArrowSymbolLayer::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = mArrowWidthUnit;
  if ( mArrowStartWidthUnit != unit || mHeadLengthUnit != unit || mHeadThicknessUnit != unit || mOffsetUnit != unit )
    return OrvSymbolV2::Mixed;
  return unit;
}

void OrvArrowSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvLineSymbolLayerV2::setMapUnitScale( scale );
  mArrowWidthUnitScale = mArrowStartWidthUnitScale = mHeadLengthUnitScale = mHeadThicknessUnitScale = scale;
}

// Scales have no counterpart to Mixed, so differing scales give a default-constructed one, which a
// caller cannot tell from a default scale shared by all.
OrvMapUnitScale OrvArrowSymbolLayer::mapUnitScale() const
{
  const OrvMapUnitScale scale = mArrowWidthUnitScale;
  if ( mArrowStartWidthUnitScale == scale && mHeadLengthUnitScale == scale && mHeadThicknessUnitScale == scale && mOffsetMapUnitScale == scale )
    return scale;
  return OrvMapUnitScale();
}

// The colour seen on the map is that of the fill symbol, so it is asked first; mColor answers only
// when there is none.
QColor OrvArrowSymbolLayer::color() const
{
  return mSymbol ? mSymbol->color() : mColor;
}

// Both places are set so that color gives the same answer with or without a fill symbol.
void OrvArrowSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mSymbol )
    mSymbol->setColor( c );
}

void OrvArrowSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  if ( mSymbol )
  {
    // The layer's opacity is passed on before the fill symbol starts rendering, replacing any
    // alpha set on that symbol earlier.
    mSymbol->setAlpha( context.alpha() );
    mSymbol->startRender( context.renderContext(), context.fields() );
  }
}

void OrvArrowSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context.renderContext() );
}

// Returns a closed outline, or an empty polygon for a line without length. All sizes share the
// line's units, and the line must have at least one point. For (0,0) to (10,0) with both widths 2,
// a single head of length 3 and thickness 1.5, the outline is (0,-1), (7,-1), (7,-2.5), (10,0),
// (7,2.5), (7,1), (0,1) and back to (0,-1).
QPolygonF OrvArrowSymbolLayer::arrowPolygon( const QPolygonF &line, double startWidth, double endWidth, double headLength, double headThickness,
                                             HeadType headType, ArrowType arrowType )
{
  const int n = line.size();
  // Distance from the start to each vertex; everything below is placed by this measure.
  QVector<double> along( n, 0.0 );
  for ( int i = 1; i < n; ++i )
    along[i] = along[i - 1] + QLineF( line[i - 1], line[i] ).length();
  const double total = along.last();
  // Leaving here also protects widthAt, which divides by total.
  if ( total <= 0 )
    return QPolygonF();
  const bool headAtEnd = headType != HeadReversed;
  const bool headAtStart = headType != HeadSingle;
  // Each head type has at least one head, so the division below is never by zero.
  const int heads = ( headAtEnd ? 1 : 0 ) + ( headAtStart ? 1 : 0 );
  // The heads never take more than the whole line.
  headLength = std::min( headLength, total / heads );
  // The shaft runs between these two distances. On a line of length 10 with two heads of length 8,
  // each head is cut to 5 and the shaft shrinks to the midpoint.
  const double from = headAtStart ? headLength : 0.0, to = headAtEnd ? total - headLength : total;

  auto pointAt = [&]( double d, QPointF &pt, QPointF &normal ) {
    // Picks the segment that contains d. A d that falls on a vertex belongs to the segment ending
    // there, so that segment's normal is used.
    int i = 1;
    while ( i < n - 1 && along[i] < d )
      ++i;
    const QPointF a = line[i - 1], b = line[i];
    const double len = along[i] - along[i - 1];
    const double t = len > 0 ? ( d - along[i - 1] ) / len : 0.0;
    pt = a + ( b - a ) * t;
    // The normal points to the right of the direction of travel when y grows downwards: a segment
    // going right gives (0, 1). Subtracting it therefore gives the left edge and adding it the
    // right edge.
    normal = len > 0 ? QPointF( -( b.y() - a.y() ) / len, ( b.x() - a.x() ) / len ) : QPointF( 0, 1 );
  };
  // The taper covers the whole line, heads included. With widths 2 and 4 over a length of 10, the
  // shaft is 3.6 wide at distance 8, and the full end width would only be reached at the tip.
  auto widthAt = [&]( double d ) { return startWidth + ( endWidth - startWidth ) * ( d / total ); };

  // The shaft's centre line, from the start head (or start) to the end head (or end).
  QVector<double> ds { from };
  // Vertices that lie under a head are dropped, so a head is always a straight-sided triangle. The
  // strict comparisons avoid doubling a vertex that sits exactly on either end of the shaft.
  for ( int i = 1; i < n - 1; ++i )
    if ( along[i] > from && along[i] < to )
      ds << along[i];
  ds << to;

  // A half arrow sets one side's factor to 0, which collapses that edge, and its side of each
  // head, onto the centre line.
  const double leftFactor = arrowType == ArrowRightHalf ? 0.0 : 1.0;
  const double rightFactor = arrowType == ArrowLeftHalf ? 0.0 : 1.0;
  QPolygonF left, right;
  for ( double d : ds )
  {
    QPointF pt, nrm;
    pointAt( d, pt, nrm );
    const double w = widthAt( d ) / 2.0;
    left << pt - nrm * ( w * leftFactor );
    right << pt + nrm * ( w * rightFactor );
  }
  QPolygonF poly;
  // The outline is walked in one direction: start head from right to left, left edge forwards, end
  // head from left to right, then right edge backwards. Changing this order would make the outline
  // cross itself.
  if ( headAtStart )
  {
    QPointF base, nrm;
    pointAt( from, base, nrm );
    // The thickness is added on each side of the shaft: with a width of 2 and a thickness of 1.5,
    // the head reaches 1 + 1.5 = 2.5 from the centre line.
    const double w = widthAt( from ) / 2.0 + headThickness;
    poly << base + nrm * ( w * rightFactor ) << line.first() << base - nrm * ( w * leftFactor );
  }
  poly << left;
  if ( headAtEnd )
  {
    QPointF base, nrm;
    pointAt( to, base, nrm );
    const double w = widthAt( to ) / 2.0 + headThickness;
    poly << base - nrm * ( w * leftFactor ) << line.last() << base + nrm * ( w * rightFactor );
  }
  for ( int i = right.size() - 1; i >= 0; --i )
    poly << right[i];
  poly << poly.first();
  return poly;
}

// Replaces three points by a finely divided arc from the first to the last through the middle one.
// Input that defines no usable circle comes back unchanged.
QPolygonF OrvArrowSymbolLayer::curveThrough( const QPolygonF &pts )
{
  if ( pts.size() != 3 )
    return pts;
  const QPointF a = pts[0], b = pts[1], c = pts[2];
  // The centre of the circle through the three points.
  const double d = 2.0 * ( a.x() * ( b.y() - c.y() ) + b.x() * ( c.y() - a.y() ) + c.x() * ( a.y() - b.y() ) );
  // d is four times the signed area of the triangle, so it is compared with the square of the
  // longest side. That keeps the test for nearly straight points independent of their scale, and
  // coinciding points are caught too.
  const double scale = std::max( { QLineF( a, b ).length(), QLineF( b, c ).length(), QLineF( a, c ).length() } );
  if ( !std::isfinite( d ) || std::fabs( d ) <= 1e-9 * scale * scale )
    return pts;
  const double a2 = a.x() * a.x() + a.y() * a.y(), b2 = b.x() * b.x() + b.y() * b.y(), c2 = c.x() * c.x() + c.y() * c.y();
  const QPointF centre( ( a2 * ( b.y() - c.y() ) + b2 * ( c.y() - a.y() ) + c2 * ( a.y() - b.y() ) ) / d,
                        ( a2 * ( c.x() - b.x() ) + b2 * ( a.x() - c.x() ) + c2 * ( b.x() - a.x() ) ) / d );
  const double radius = QLineF( centre, a ).length();
  if ( !std::isfinite( radius ) || radius <= 0 )
    return pts;
  const double angleA = std::atan2( a.y() - centre.y(), a.x() - centre.x() );
  const double angleB = std::atan2( b.y() - centre.y(), b.x() - centre.x() );
  const double angleC = std::atan2( c.y() - centre.y(), c.x() - centre.x() );
  // Sweep from a to c the way that passes b.
  auto ccw = []( double from, double to ) {
    double s = std::fmod( to - from, 2 * M_PI );
    return s < 0 ? s + 2 * M_PI : s;
  };
  // Starts with the sweep in the direction of growing angle. With a at 0, c at 180 and b at 90
  // degrees, b lies within it and the sweep stays 180. With b at 270 it would be missed, so the
  // sweep becomes 180 - 360 = -180.
  double sweep = ccw( angleA, angleC );
  if ( ccw( angleA, angleB ) > sweep )
    sweep -= 2 * M_PI;
  // About one vertex per painter unit of arc, within bounds.
  const int steps = std::max( 8, std::min( 720, static_cast<int>( std::ceil( std::fabs( sweep ) * radius ) ) ) );
  // A half circle of radius 100 is about 314.2 long and gets 315 steps; short arcs still get 8 and
  // long ones stop at 720.
  QPolygonF arc;
  arc.reserve( steps + 1 );
  // The two end points are copied from the input, not computed, so rounding cannot shift the ends
  // of the arrow.
  arc << a;
  for ( int i = 1; i < steps; ++i )
  {
    const double t = angleA + sweep * i / steps;
    arc << QPointF( centre.x() + radius * std::cos( t ), centre.y() + radius * std::sin( t ) );
  }
  arc << c;
  return arc;
}

// Does nothing without a fill symbol, a painter or at least two points.
void OrvArrowSymbolLayer::renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context )
{
  if ( !mSymbol || points.size() < 2 || !context.renderContext().painter() )
    return;
  using U = OrvSymbolLayerV2Utils;
  const OrvRenderContext &rc = context.renderContext();
  // The line symbol's data-defined width is the arrow's width; the start keeps its proportion.
  double arrowWidth = mArrowWidth, arrowStartWidth = mArrowStartWidth;
  bool lineWidth = false;
  const double ddWidth = ddDouble( this, QStringLiteral( "width" ), context, mArrowWidth, &lineWidth );
  if ( lineWidth && std::isfinite( ddWidth ) )
  {
    // With a stored width of 2 and a start width of 1, a data-defined width of 4 gives a start
    // width of 2.
    arrowStartWidth = mArrowWidth > 0 ? mArrowStartWidth * ddWidth / mArrowWidth : ddWidth;
    arrowWidth = ddWidth;
  }
  // The value settled above is only the fallback here, so a data-defined "arrow_width" has the
  // last word over "width". The start width works alike.
  const double width = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "arrow_width" ), context, arrowWidth ), mArrowWidthUnit, mArrowWidthUnitScale );
  const double startWidth = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "arrow_start_width" ), context, arrowStartWidth ), mArrowStartWidthUnit, mArrowStartWidthUnitScale );
  const double headLength = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "head_length" ), context, mHeadLength ), mHeadLengthUnit, mHeadLengthUnitScale );
  const double headThickness = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "head_thickness" ), context, mHeadThickness ), mHeadThicknessUnit, mHeadThicknessUnitScale );
  const double offset = U::convertToPainterUnits( rc, ddDouble( this, QStringLiteral( "offset" ), context, mOffset ), mOffsetUnit, mOffsetMapUnitScale );
  const int head = static_cast<int>( ddDouble( this, QStringLiteral( "head_type" ), context, mHeadType ) );
  // A data-defined number outside the enum's range keeps the layer's own head type. The test
  // relies on HeadSingle being the lowest value and HeadDouble the highest.
  const HeadType headType = head >= HeadSingle && head <= HeadDouble ? static_cast<HeadType>( head ) : mHeadType;
  const int kind = static_cast<int>( ddDouble( this, QStringLiteral( "arrow_type" ), context, mArrowType ) );
  const ArrowType arrowType = kind >= ArrowPlain && kind <= ArrowRightHalf ? static_cast<ArrowType>( kind ) : mArrowType;
  const QPolygonF line = qFuzzyIsNull( offset ) ? points : offsetLine( points, offset );
  QList<QPolygonF> pieces;
  if ( mIsRepeated )
  {
    // Repeating gives each segment its own arrow, so a line of four points yields three pieces.
    for ( int i = 1; i < line.size(); ++i )
      pieces << ( QPolygonF() << line[i - 1] << line[i] );
  }
  else
    pieces << line;
  for ( const QPolygonF &piece : qAsConst( pieces ) )
  {
    // A curved arrow over a line of three points follows the circle through them.
    const QPolygonF path = mIsCurved && piece.size() == 3 ? curveThrough( piece ) : piece;
    // Pieces made by repeating have two points, so a curve arises only when the line is kept whole
    // and has exactly three.
    const QPolygonF poly = arrowPolygon( path, startWidth, width, headLength, headThickness, headType, arrowType );
    // Skips the empty polygon that arrowPolygon returns for a piece without length, such as one
    // between two equal points.
    if ( poly.size() > 2 )
      mSymbol->renderPolygon( poly, nullptr, context.feature(), context.renderContext(), -1, context.selected() );
  }
}

// Writes the keys that create reads. Numbers use 17 significant digits, enough for a double to
// survive the trip through text unchanged.
OrvStringMap OrvArrowSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "arrow_width" )] = QString::number( mArrowWidth, 'g', 17 );
  map[QStringLiteral( "arrow_width_unit" )] = U::encodeOutputUnit( mArrowWidthUnit );
  map[QStringLiteral( "arrow_width_unit_scale" )] = U::encodeMapUnitScale( mArrowWidthUnitScale );
  map[QStringLiteral( "arrow_start_width" )] = QString::number( mArrowStartWidth, 'g', 17 );
  map[QStringLiteral( "arrow_start_width_unit" )] = U::encodeOutputUnit( mArrowStartWidthUnit );
  map[QStringLiteral( "arrow_start_width_unit_scale" )] = U::encodeMapUnitScale( mArrowStartWidthUnitScale );
  map[QStringLiteral( "head_length" )] = QString::number( mHeadLength, 'g', 17 );
  map[QStringLiteral( "head_length_unit" )] = U::encodeOutputUnit( mHeadLengthUnit );
  map[QStringLiteral( "head_length_unit_scale" )] = U::encodeMapUnitScale( mHeadLengthUnitScale );
  map[QStringLiteral( "head_thickness" )] = QString::number( mHeadThickness, 'g', 17 );
  map[QStringLiteral( "head_thickness_unit" )] = U::encodeOutputUnit( mHeadThicknessUnit );
  map[QStringLiteral( "head_thickness_unit_scale" )] = U::encodeMapUnitScale( mHeadThicknessUnitScale );
  // Enums are stored as their integer values, so renumbering them would change the meaning of
  // saved styles.
  map[QStringLiteral( "head_type" )] = QString::number( mHeadType );
  map[QStringLiteral( "arrow_type" )] = QString::number( mArrowType );
  map[QStringLiteral( "is_curved" )] = mIsCurved ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "is_repeated" )] = mIsRepeated ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "offset" )] = QString::number( mOffset, 'g', 17 );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  saveLineWidth( map );
  saveDataDefinedProperties( map );
  return map;
}

// The copy constructor already clones the fill symbol; the paint effect is carried over in a
// separate step. The caller owns the clone.
OrvArrowSymbolLayer *OrvArrowSymbolLayer::clone() const
{
  OrvArrowSymbolLayer *l = new OrvArrowSymbolLayer( *this );
  copyPaintEffect( l );
  return l;
}

// The layer keeps ownership. The pointer is no longer valid once setSubSymbol installs another
// symbol or the layer is assigned to or destroyed.
OrvSymbolV2 *OrvArrowSymbolLayer::subSymbol()
{
  return mSymbol;
}

// Takes ownership in every case. A symbol that is not a fill is deleted before false is returned,
// so the caller must not use or delete it afterwards; the present fill symbol then stays in place.
bool OrvArrowSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol || symbol->type() != OrvSymbolV2::Fill )
  {
    delete symbol;
    return false;
  }
  // Without this test, passing the present symbol again would delete it and then keep a dangling
  // pointer.
  if ( symbol != mSymbol )
  {
    delete mSymbol;
    mSymbol = static_cast<OrvFillSymbolV2 *>( symbol );
  }
  return true;
}

// Adds the fields used by the fill symbol to the layer's own, since both are needed to draw a
// feature.
QSet<QString> OrvArrowSymbolLayer::usedAttributes() const
{
  QSet<QString> attributes = OrvSymbolLayerV2::usedAttributes();
  if ( mSymbol )
    attributes.unite( mSymbol->usedAttributes() );
  return attributes;
}
