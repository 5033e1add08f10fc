/*
 * Fills polygons with a QGradient brush that is built anew for each unselected polygon, so
 * data-defined values can differ from feature to feature. create() and properties() turn the
 * settings into a string map and back, with the enums stored as numbers. When drawing,
 * renderPolygon() asks gradientBrush() for the brush; that method resolves the data-defined
 * overrides, places the two reference points in painter coordinates, turns them by the angle and
 * then adds the colour stops. Selected features skip all of this and use the selection brush.
 */
#include "symbology/symbollayers/orvgradientfillsymbollayerv2.h"

#include "symbology/symbollayers/orvcentroidfillsymbollayerv2.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

using namespace OrvLineFillHelpers;

OrvGradientFillSymbolLayerV2::OrvGradientFillSymbolLayerV2( const QColor &color, const QColor &color2, GradientColorType colorType,
                                                            GradientType gradientType, GradientCoordinateMode coordinateMode,
                                                            GradientSpread spread )
  : OrvShadedFillSymbolLayerV2( color, color2 )
  , mGradientColorType( colorType )
  , mGradientType( gradientType )
  , mCoordinateMode( coordinateMode )
  , mGradientSpread( spread )
{
}

// The fields are listed by hand, here and in the assignment operator. One added to the class but
// not here would get its default in every clone(), since clone() uses this constructor.
OrvGradientFillSymbolLayerV2::OrvGradientFillSymbolLayerV2( const OrvGradientFillSymbolLayerV2 &other )
  : OrvShadedFillSymbolLayerV2( other )
  , mGradientColorType( other.mGradientColorType )
  , mGradientType( other.mGradientType )
  , mCoordinateMode( other.mCoordinateMode )
  , mGradientSpread( other.mGradientSpread )
  , mReferencePoint1( other.mReferencePoint1 )
  , mReferencePoint1IsCentroid( other.mReferencePoint1IsCentroid )
  , mReferencePoint2( other.mReferencePoint2 )
  , mReferencePoint2IsCentroid( other.mReferencePoint2IsCentroid )
{
}

OrvGradientFillSymbolLayerV2 &OrvGradientFillSymbolLayerV2::operator=( const OrvGradientFillSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvShadedFillSymbolLayerV2::operator=( other );
  mGradientColorType = other.mGradientColorType;
  mGradientType = other.mGradientType;
  mCoordinateMode = other.mCoordinateMode;
  mGradientSpread = other.mGradientSpread;
  mReferencePoint1 = other.mReferencePoint1;
  mReferencePoint1IsCentroid = other.mReferencePoint1IsCentroid;
  mReferencePoint2 = other.mReferencePoint2;
  mReferencePoint2IsCentroid = other.mReferencePoint2IsCentroid;
  return *this;
}

OrvGradientFillSymbolLayerV2::~OrvGradientFillSymbolLayerV2() = default;

OrvSymbolLayerV2 *OrvGradientFillSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const QColor color = toColor( props, { QStringLiteral( "color" ) }, DEFAULT_SIMPLEFILL_COLOR );
  const QColor color2 = toColor( props, { QStringLiteral( "gradient_color2" ) }, Qt::white );
  // Stored numbers are cut to an integer and checked before the cast to an enum. With max 2, "1"
  // stays 1, while "3" or "-1" gives the default; max must therefore equal the last enumerator's
  // value.
  auto enumOf = [&]( const QString &key, int max, int def ) {
    const int v = static_cast<int>( toDouble( props, key, def ) );
    return v >= 0 && v <= max ? v : def;
  };
  OrvGradientFillSymbolLayerV2 *l = new OrvGradientFillSymbolLayerV2(
    color, color2, static_cast<GradientColorType>( enumOf( QStringLiteral( "color_type" ), 1, 0 ) ),
    static_cast<GradientType>( enumOf( QStringLiteral( "type" ), 2, 0 ) ),
    static_cast<GradientCoordinateMode>( enumOf( QStringLiteral( "coordinate_mode" ), 1, 0 ) ),
    static_cast<GradientSpread>( enumOf( QStringLiteral( "spread" ), 2, 0 ) ) );
  // An absent key leaves the constructor's point in place, so the default direction of the
  // gradient survives.
  if ( props.contains( QStringLiteral( "reference_point1" ) ) )
    l->setReferencePoint1( U::decodePoint( props.value( QStringLiteral( "reference_point1" ) ) ) );
  if ( props.contains( QStringLiteral( "reference_point2" ) ) )
    l->setReferencePoint2( U::decodePoint( props.value( QStringLiteral( "reference_point2" ) ) ) );
  l->setReferencePoint1IsCentroid( toBool( props, QStringLiteral( "reference_point1_iscentroid" ), false ) );
  l->setReferencePoint2IsCentroid( toBool( props, QStringLiteral( "reference_point2_iscentroid" ), false ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->readOffsetAndRamp( props );
  l->restoreDataDefinedProperties( props );
  return l;
}

// The data-defined keys differ from those in properties(): the second colour is "color2" here but
// "gradient_color2" in create(), and the gradient type is "gradient_type" here but "type" there.
// The context's opacity is multiplied into the colours through withAlpha() because the brush
// carries it.
QBrush OrvGradientFillSymbolLayerV2::gradientBrush( const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) const
{
  const QColor c1 = withAlpha( ddColor( this, QStringLiteral( "color" ), context, mColor ), context.alpha() );
  const QColor c2 = withAlpha( ddColor( this, QStringLiteral( "color2" ), context, mColor2 ), context.alpha() );
  const double angle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle );

  // A data-defined value by its name (any letter case) or its number.
  auto ddEnum = [&]( const QString &key, const QStringList &names, int own ) {
    bool set = false;
    const QString value = ddString( this, key, context, QString(), &set ).trimmed().toLower();
    if ( !set || value.isEmpty() )
      return own;
    // The position in the list is the enum value, so the names must follow the enumerators' order.
    // For the gradient type, "Radial" gives 1 and "2" gives conical; "7" or an unknown word keeps
    // the layer's own setting.
    const int named = names.indexOf( value );
    if ( named >= 0 )
      return named;
    bool isNumber = false;
    const int v = value.toInt( &isNumber );
    return isNumber && v >= 0 && v < names.size() ? v : own;
  };
  const GradientType gradientType = static_cast<GradientType>(
    ddEnum( QStringLiteral( "gradient_type" ), { QStringLiteral( "linear" ), QStringLiteral( "radial" ), QStringLiteral( "conical" ) }, mGradientType ) );
  const GradientCoordinateMode coordinateMode = static_cast<GradientCoordinateMode>(
    ddEnum( QStringLiteral( "coordinate_mode" ), { QStringLiteral( "feature" ), QStringLiteral( "viewport" ) }, mCoordinateMode ) );
  const GradientSpread spread = static_cast<GradientSpread>(
    ddEnum( QStringLiteral( "spread" ), { QStringLiteral( "pad" ), QStringLiteral( "reflect" ), QStringLiteral( "repeat" ) }, mGradientSpread ) );
  // Each coordinate has its own override, so one may come from the data while the other stays the
  // layer's.
  const QPointF reference1( ddDouble( this, QStringLiteral( "reference1_x" ), context, mReferencePoint1.x() ),
                            ddDouble( this, QStringLiteral( "reference1_y" ), context, mReferencePoint1.y() ) );
  const QPointF reference2( ddDouble( this, QStringLiteral( "reference2_x" ), context, mReferencePoint2.x() ),
                            ddDouble( this, QStringLiteral( "reference2_y" ), context, mReferencePoint2.y() ) );
  // A null result, for instance from an empty attribute, keeps the layer's own flag instead of
  // counting as false.
  auto ddFlag = [&]( const QString &key, bool own ) {
    bool set = false;
    const QVariant value = evaluateDataDefinedProperty( key, context, QVariant(), &set );
    return set && !value.isNull() ? value.toBool() : own;
  };
  const bool reference1IsCentroid = ddFlag( QStringLiteral( "reference1_iscentroid" ), mReferencePoint1IsCentroid );
  const bool reference2IsCentroid = ddFlag( QStringLiteral( "reference2_iscentroid" ), mReferencePoint2IsCentroid );

  // The box the reference points are fractions of.
  QRectF box = points.boundingRect();
  // An empty paint area would squeeze both points together, so the polygon's box is kept in that
  // case.
  if ( coordinateMode == Viewport )
  {
    const QRectF area = context.renderContext().paintArea();
    if ( !area.isEmpty() )
      box = area;
  }
  // For a box at (10, 20) that is 200 wide and 100 high, the fraction (0.5, 1) lands at (110,
  // 120). Fractions outside 0 to 1 are not clamped and lie beyond the box.
  auto place = [&]( QPointF fraction ) { return QPointF( box.left() + fraction.x() * box.width(), box.top() + fraction.y() * box.height() ); };
  const QPointF centroid = OrvCentroidFillSymbolLayerV2::polygonCentroid( points, rings );
  // The centroid takes the place of the fraction altogether, but is still turned by the angle
  // below.
  QPointF p1 = reference1IsCentroid ? centroid : place( reference1 );
  QPointF p2 = reference2IsCentroid ? centroid : place( reference2 );

  // The angle turns the reference points around the box's centre.
  if ( !qFuzzyIsNull( angle ) )
  {
    // QTransform applies the last call first: the point is moved so that the centre is the origin,
    // rotated, then moved back. In a box from (0, 0) to (100, 100) with angle 90, (50, 0) goes to
    // (100, 50) and (50, 100) to (0, 50), so a top-to-bottom gradient runs from right to left.
    QTransform t;
    const QPointF c = box.center();
    t.translate( c.x(), c.y() );
    t.rotate( angle );
    t.translate( -c.x(), -c.y() );
    p1 = t.map( p1 );
    p2 = t.map( p2 );
  }

  QGradient gradient;
  switch ( gradientType )
  {
    case Linear:
      // Assigning a derived gradient to a QGradient loses nothing, as Qt keeps the type and
      // coordinates in the base class.
      gradient = QLinearGradient( p1, p2 );
      break;
    case Radial:
      // The second point only sets the radius: from (50, 0) to (50, 100) it is 100.
      gradient = QRadialGradient( p1, QLineF( p1, p2 ).length() );
      break;
    case Conical:
      // QLineF::angle() and QConicalGradient both count degrees counter-clockwise from the
      // positive x axis, so the value passes straight through; a second point directly below the
      // first gives 270.
      gradient = QConicalGradient( p1, QLineF( p1, p2 ).angle() );
      break;
  }
  // This and the stops come after the switch because the assignments there replace the whole
  // gradient. Qt ignores the spread for conical gradients.
  gradient.setSpread( spread == Reflect ? QGradient::ReflectSpread : spread == Repeat ? QGradient::RepeatSpread : QGradient::PadSpread );
  // In ramp mode without a ramp the two plain colours are used, so the brush still gets its stops.
  if ( mGradientColorType == ColorRamp && mGradientRamp )
  {
    // Enough stops to follow any ramp closely.
    const int n = 64;
    // Both ends are included, which makes 65 stops; i = 16, for example, sets the one at 0.25.
    for ( int i = 0; i <= n; ++i )
      gradient.setColorAt( double( i ) / n, withAlpha( mGradientRamp->color( double( i ) / n ), context.alpha() ) );
  }
  else
  {
    gradient.setColorAt( 0.0, c1 );
    gradient.setColorAt( 1.0, c2 );
  }
  return QBrush( gradient );
}

void OrvGradientFillSymbolLayerV2::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.isEmpty() )
    return;
  const QBrush brush = context.selected() ? mSelBrush : gradientBrush( points, rings, context );
  const QPointF offset = painterOffset( context );
  const double dx = offset.x();
  const double dy = offset.y();
  p->save();
  // The painter is moved, not the points, so the gradient shifts together with the polygon.
  if ( !qFuzzyIsNull( dx ) || !qFuzzyIsNull( dy ) )
    p->translate( dx, dy );
  p->setPen( Qt::NoPen );
  p->setBrush( brush );
  _renderPolygon( p, points, rings, context );
  p->restore();
}

// The keys must match those read by create(). Enums are written as their numbers, which ties saved
// styles to the order of the enumerators.
OrvStringMap OrvGradientFillSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "color" )] = U::encodeColor( mColor );
  map[QStringLiteral( "color_type" )] = QString::number( mGradientColorType );
  map[QStringLiteral( "type" )] = QString::number( mGradientType );
  map[QStringLiteral( "coordinate_mode" )] = QString::number( mCoordinateMode );
  map[QStringLiteral( "spread" )] = QString::number( mGradientSpread );
  map[QStringLiteral( "reference_point1" )] = U::encodePoint( mReferencePoint1 );
  map[QStringLiteral( "reference_point1_iscentroid" )] = mReferencePoint1IsCentroid ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "reference_point2" )] = U::encodePoint( mReferencePoint2 );
  map[QStringLiteral( "reference_point2_iscentroid" )] = mReferencePoint2IsCentroid ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  writeShading( map );
  saveDataDefinedProperties( map );
  return map;
}

OrvGradientFillSymbolLayerV2 *OrvGradientFillSymbolLayerV2::clone() const
{
  OrvGradientFillSymbolLayerV2 *l = new OrvGradientFillSymbolLayerV2( *this );
  copyPaintEffect( l );
  return l;
}

// The unit and the map unit scale apply to the offset alone; the reference points are fractions
// and need neither.
void OrvGradientFillSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mOffsetUnit = unit;
}

OrvSymbolV2::OutputUnit OrvGradientFillSymbolLayerV2::outputUnit() const
{
  return mOffsetUnit;
}

void OrvGradientFillSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mOffsetMapUnitScale = scale;
}

OrvMapUnitScale OrvGradientFillSymbolLayerV2::mapUnitScale() const
{
  return mOffsetMapUnitScale;
}
