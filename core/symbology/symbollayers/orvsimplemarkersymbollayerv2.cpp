/*
 * Draws point markers from a fixed set of shapes and translates them to and from property maps and
 * SLD, and out to DXF and OGR style strings. Shape geometry is built around the origin in a square
 * of side 2, as a closed polygon or, for curves and open strokes, as a path. For each point the
 * base class works out size, offset, angle and shape, maps the geometry with one transform and
 * hands it to the virtual draw(), where the subclass picks pen and brush. The subclass first tries
 * to reuse a kept image when nothing varies between points. mPath is shared working space that
 * rendering, bounds and DXF export overwrite.
 */
#include "symbology/symbollayers/orvsimplemarkersymbollayerv2.h"

#include "symbology/dxf/orvdxfexport.h"
#include "symbology/dxf/orvdxfmarkerwriter.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvdeferredpainterstate.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QPainter>
#include <QtMath>
#include <cmath>

namespace
{
  // Pairs a shape with the text that stands for it in saved properties and in data-defined names.
  struct ShapeName
  {
    OrvSimpleMarkerSymbolLayerBase::Shape shape;
    const char *name;
  };
  using S = OrvSimpleMarkerSymbolLayerBase;
  // One table serves listing, decoding and encoding, so a shape missing here would encode as a
  // null string. Names must be lower case, because decodeShape() lowers its input before
  // comparing.
  const ShapeName SHAPE_NAMES[] = {
    { S::Square, "square" }, { S::Diamond, "diamond" }, { S::Pentagon, "pentagon" }, { S::Hexagon, "hexagon" },
    { S::Triangle, "triangle" }, { S::EquilateralTriangle, "equilateral_triangle" }, { S::Star, "star" },
    { S::Arrow, "arrow" }, { S::Circle, "circle" }, { S::Cross, "cross" }, { S::CrossFill, "cross_fill" },
    { S::Cross2, "cross2" }, { S::Line, "line" }, { S::ArrowHead, "arrowhead" }, { S::ArrowHeadFilled, "filled_arrowhead" },
    { S::SemiCircle, "semi_circle" }, { S::ThirdCircle, "third_circle" }, { S::QuarterCircle, "quarter_circle" },
    { S::QuarterSquare, "quarter_square" }, { S::HalfSquare, "half_square" }, { S::DiagonalHalfSquare, "diagonal_half_square" },
    { S::RightHalfTriangle, "right_half_triangle" }, { S::LeftHalfTriangle, "left_half_triangle" } };

  // Points on the unit circle, the first at the top, clockwise.
  QPolygonF regular( int n, double startDegrees = -90 )
  {
    // The ring is left open, with n points; callers append the first point again to close it.
    QPolygonF poly;
    for ( int i = 0; i < n; ++i )
    {
      // With y growing downwards, -90 degrees is the top and rising angles run clockwise. For n =
      // 3 the angles are -90, 30 and 150, which gives (0, -1), (0.87, 0.5) and (-0.87, 0.5).
      const double a = qDegreesToRadians( startDegrees + 360.0 * i / n );
      poly << QPointF( std::cos( a ), std::sin( a ) );
    }
    return poly;
  }
}

using OrvLineFillHelpers::toDouble;

// ---- OrvSimpleMarkerSymbolLayerBase

OrvSimpleMarkerSymbolLayerBase::OrvSimpleMarkerSymbolLayerBase( Shape shape, double size, double angle, OrvSymbolV2::ScaleMethod scaleMethod )
  : mShape( shape )
{
  // These members are inherited, so they are assigned here and cannot go in the initializer list.
  mSize = size;
  mAngle = angle;
  mScaleMethod = scaleMethod;
}

QList<OrvSimpleMarkerSymbolLayerBase::Shape> OrvSimpleMarkerSymbolLayerBase::availableShapes()
{
  QList<Shape> shapes;
  for ( const ShapeName &n : SHAPE_NAMES )
    shapes << n.shape;
  return shapes;
}

// draw() and writeDxf() rely on this to decide between brush plus outline and outline alone. A new
// open shape has to be added here, or it would be painted with the fill brush.
bool OrvSimpleMarkerSymbolLayerBase::shapeIsFilled( Shape shape )
{
  return shape != Cross && shape != Cross2 && shape != Line && shape != ArrowHead;
}

OrvSimpleMarkerSymbolLayerBase::Shape OrvSimpleMarkerSymbolLayerBase::decodeShape( const QString &name, bool *ok )
{
  const QString n = name.trimmed().toLower();
  if ( ok )
    *ok = true;
  for ( const ShapeName &s : SHAPE_NAMES )
    if ( n == QLatin1String( s.name ) )
      return s.shape;
  // The names from here on are accepted for reading but not written back: "x" becomes Cross2,
  // which encodeShape() turns into "cross2".
  if ( n == QLatin1String( "rectangle" ) )
    return Square;
  if ( n == QLatin1String( "regular_star" ) )
    return Star;
  if ( n == QLatin1String( "x" ) )
    return Cross2;
  if ( ok )
    *ok = false;
  // Circle is also a valid result, so a caller that must tell an unknown name from a real circle
  // has to pass ok.
  return Circle;
}

QString OrvSimpleMarkerSymbolLayerBase::encodeShape( Shape shape )
{
  for ( const ShapeName &s : SHAPE_NAMES )
    if ( s.shape == shape )
      return QString::fromLatin1( s.name );
  return QString();
}

// Covers the shapes made of straight, closed edges. The shapes it refuses are those
// prepareMarkerPath() handles, so a new shape needs a case in one of the two; callers try this one
// first and use the path on false.
bool OrvSimpleMarkerSymbolLayerBase::shapeToPolygon( Shape shape, QPolygonF &polygon ) const
{
  // Several cases append points, so old content has to go first. It also leaves the polygon empty
  // on false, which draw() takes as the sign to use the path.
  polygon.clear();
  switch ( shape )
  {
    case Square:
      polygon = QPolygonF( QRectF( -1, -1, 2, 2 ) );
      return true;
    case QuarterSquare:
      // Covers the upper left quarter of the square, as y grows downwards; the marker's point is
      // its lower right corner.
      polygon = QPolygonF( QRectF( -1, -1, 1, 1 ) );
      return true;
    case HalfSquare:
      polygon = QPolygonF( QRectF( -1, -1, 1, 2 ) );
      return true;
    case DiagonalHalfSquare:
      polygon << QPointF( -1, -1 ) << QPointF( 1, 1 ) << QPointF( -1, 1 ) << QPointF( -1, -1 );
      return true;
    case Diamond:
      polygon << QPointF( -1, 0 ) << QPointF( 0, 1 ) << QPointF( 1, 0 ) << QPointF( 0, -1 ) << QPointF( -1, 0 );
      return true;
    case Pentagon:
      polygon = regular( 5 );
      polygon << polygon.first();
      return true;
    case Hexagon:
      polygon = regular( 6 );
      polygon << polygon.first();
      return true;
    case Triangle:
      polygon << QPointF( -1, 1 ) << QPointF( 1, 1 ) << QPointF( 0, -1 ) << QPointF( -1, 1 );
      return true;
    case EquilateralTriangle:
      polygon = regular( 3 );
      polygon << polygon.first();
      return true;
    case LeftHalfTriangle:
      polygon << QPointF( 0, 1 ) << QPointF( 0, -1 ) << QPointF( -1, 1 ) << QPointF( 0, 1 );
      return true;
    case RightHalfTriangle:
      polygon << QPointF( 0, 1 ) << QPointF( 1, 1 ) << QPointF( 0, -1 ) << QPointF( 0, 1 );
      return true;
    case CrossFill:
      polygon << QPointF( -1, -0.2 ) << QPointF( -0.2, -0.2 ) << QPointF( -0.2, -1 ) << QPointF( 0.2, -1 ) << QPointF( 0.2, -0.2 )
              << QPointF( 1, -0.2 ) << QPointF( 1, 0.2 ) << QPointF( 0.2, 0.2 ) << QPointF( 0.2, 1 ) << QPointF( -0.2, 1 )
              << QPointF( -0.2, 0.2 ) << QPointF( -1, 0.2 ) << QPointF( -1, -0.2 );
      return true;
    case Star:
    {
      // Ten corners, 36 degrees apart, alternate between radius 1 and this one. Corner 0 is the
      // top tip (0, -1); corner 1, at -54 degrees, is the notch at about (0.22, -0.31).
      const double inner = 0.3820;
      for ( int i = 0; i < 10; ++i )
      {
        const double a = qDegreesToRadians( -90.0 + 36.0 * i );
        const double r = i % 2 ? inner : 1.0;
        polygon << QPointF( r * std::cos( a ), r * std::sin( a ) );
      }
      polygon << polygon.first();
      return true;
    }
    case Arrow:
      polygon << QPointF( 0, -1 ) << QPointF( 0.5, -0.5 ) << QPointF( 0.25, -0.5 ) << QPointF( 0.25, 1 ) << QPointF( -0.25, 1 )
              << QPointF( -0.25, -0.5 ) << QPointF( -0.5, -0.5 ) << QPointF( 0, -1 );
      return true;
    case ArrowHeadFilled:
      // The tip is at the origin, so the marker's point is the tip and not the middle of the head;
      // the body lies wholly to the left.
      polygon << QPointF( 0, 0 ) << QPointF( -1, 1 ) << QPointF( -1, -1 ) << QPointF( 0, 0 );
      return true;
    default:
      return false;
  }
}

bool OrvSimpleMarkerSymbolLayerBase::prepareMarkerShape( Shape shape )
{
  return shapeToPolygon( shape, mPolygon );
}

// Replaces mPath with the curved or open shapes. A shape that has a polygon gives false and leaves
// mPath empty.
bool OrvSimpleMarkerSymbolLayerBase::prepareMarkerPath( Shape shape )
{
  mPath = QPainterPath();
  switch ( shape )
  {
    case Circle:
      mPath.addEllipse( QRectF( -1, -1, 2, 2 ) );
      return true;
    case SemiCircle:
      // Qt measures arc angles counter-clockwise from three o'clock, so 0 to 180 is the upper
      // half. Moving to the arc's start first keeps arcTo() from adding a line from the origin.
      mPath.arcMoveTo( -1, -1, 2, 2, 0 );
      mPath.arcTo( -1, -1, 2, 2, 0, 180 );
      mPath.closeSubpath();
      return true;
    case ThirdCircle:
      // Starting at the centre makes arcTo() draw the first radius and closeSubpath() the second,
      // giving a wedge. It runs from twelve o'clock counter-clockwise through 120 degrees.
      mPath.moveTo( 0, 0 );
      mPath.arcTo( -1, -1, 2, 2, 90, 120 );
      mPath.closeSubpath();
      return true;
    case QuarterCircle:
      mPath.moveTo( 0, 0 );
      mPath.arcTo( -1, -1, 2, 2, 90, 90 );
      mPath.closeSubpath();
      return true;
    case Cross:
      mPath.moveTo( -1, 0 );
      mPath.lineTo( 1, 0 );
      mPath.moveTo( 0, -1 );
      mPath.lineTo( 0, 1 );
      return true;
    case Cross2:
      mPath.moveTo( -1, -1 );
      mPath.lineTo( 1, 1 );
      mPath.moveTo( 1, -1 );
      mPath.lineTo( -1, 1 );
      return true;
    case Line:
      mPath.moveTo( 0, -1 );
      mPath.lineTo( 0, 1 );
      return true;
    case ArrowHead:
      // The two strokes meet at the origin and the subpath stays open; closing it would add a back
      // edge.
      mPath.moveTo( -1, -1 );
      mPath.lineTo( 0, 0 );
      mPath.lineTo( -1, 1 );
      return true;
    default:
      return false;
  }
}

// Prepares the layer's own shape in mPolygon, or in mPath when it has no polygon. renderPoint()
// builds its geometry again for each point, since a data-defined name can change the shape from
// feature to feature.
void OrvSimpleMarkerSymbolLayerBase::startRender( OrvSymbolV2RenderContext &context )
{
  OrvMarkerSymbolLayerV2::startRender( context );
  if ( !prepareMarkerShape( mShape ) )
    prepareMarkerPath( mShape );
}

void OrvSimpleMarkerSymbolLayerBase::stopRender( OrvSymbolV2RenderContext & )
{
}

// Starts from the layer's size and lets a data-defined value replace it when that value is a
// finite number; text or an infinite value leaves the layer's size in place. The unit conversion
// comes last, so data-defined values are read in the layer's size unit.
double OrvSimpleMarkerSymbolLayerBase::calculateSize( OrvSymbolV2RenderContext &context, bool &hasDataDefinedSize ) const
{
  double size = mSize;
  bool ok = false;
  const QVariant dd = evaluateDataDefinedProperty( QStringLiteral( "size" ), context, QVariant(), &ok );
  hasDataDefinedSize = ok;
  if ( ok )
  {
    bool isNumber = false;
    const double v = dd.toDouble( &isNumber );
    if ( isNumber && std::isfinite( v ) )
    {
      // With ScaleArea a value of 16 gives a size of 4, and a negative value gives 0 where the
      // root would otherwise be NaN. The layer's own mSize is not rooted.
      size = v;
      // An area scale keeps the marker's area proportional to the value.
      if ( mScaleMethod == OrvSymbolV2::ScaleArea )
        size = std::sqrt( std::max( 0.0, size ) );
    }
  }
  // A conversion that gives NaN or infinity becomes 0, which keeps such values out of the
  // transform.
  const double painter = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), size, mSizeUnit, mSizeMapUnitScale );
  return std::isfinite( painter ) ? painter : 0.0;
}

void OrvSimpleMarkerSymbolLayerBase::calculateOffsetAndRotation( OrvSymbolV2RenderContext &context, double scaledSize, bool &hasDataDefinedRotation,
                                                                 QPointF &offset, double &angle ) const
{
  double offsetX = 0, offsetY = 0;
  // scaledSize is already in painter units, so it is passed as both width and height in pixels
  // with empty map unit scales.
  markerOffset( context, scaledSize, scaledSize, OrvSymbolV2::Pixel, OrvSymbolV2::Pixel, offsetX, offsetY, OrvMapUnitScale(), OrvMapUnitScale() );
  offset = QPointF( offsetX, offsetY );
  // mLineAngle is added to the layer's angle and to a data-defined one alike. With a line angle of
  // 30, a data-defined 45 replaces mAngle and gives 75.
  angle = mAngle + mLineAngle;
  bool ok = false;
  const QVariant dd = evaluateDataDefinedProperty( QStringLiteral( "angle" ), context, QVariant(), &ok );
  hasDataDefinedRotation = false;
  if ( ok )
  {
    bool isNumber = false;
    const double v = dd.toDouble( &isNumber );
    if ( isNumber && std::isfinite( v ) )
    {
      angle = v + mLineAngle;
      hasDataDefinedRotation = true;
    }
  }
  if ( !std::isfinite( angle ) )
    angle = 0;
  // The offset turns together with the marker, so callers must add it to the point as it is and
  // not rotate it again. This has to follow the choice of the final angle.
  if ( angle != 0 )
    offset = _rotatedOffset( offset, angle );
}

void OrvSimpleMarkerSymbolLayerBase::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  bool hasDataDefinedSize = false;
  const double scaledSize = calculateSize( context, hasDataDefinedSize );
  bool hasDataDefinedRotation = false;
  QPointF offset;
  double angle = 0;
  calculateOffsetAndRotation( context, scaledSize, hasDataDefinedRotation, offset, angle );

  // QTransform applies the last call first: scale, then turn, then move. With size 6, angle 90,
  // point (100, 50) and no offset, the shape's top (0, -1) becomes (0, -3), then (3, 0), then
  // (103, 50). Another order would scale or turn the position too.
  QTransform transform;
  transform.translate( point.x() + offset.x(), point.y() + offset.y() );
  if ( angle != 0 )
    transform.rotate( angle );
  // The shapes are drawn in a square of side 2: half the size scales them.
  transform.scale( scaledSize / 2.0, scaledSize / 2.0 );

  const Shape shape = shapeFor( context );
  QPolygonF polygon;
  QPainterPath path;
  if ( shapeToPolygon( shape, polygon ) )
    polygon = transform.map( polygon );
  else
  {
    // The path is built in mPath, replacing what startRender() or an earlier feature left there,
    // so its content must not be counted on between points.
    OrvSimpleMarkerSymbolLayerBase *self = const_cast<OrvSimpleMarkerSymbolLayerBase *>( this );
    self->prepareMarkerPath( shape );
    path = transform.map( mPath );
  }
  // Just one of polygon and path holds the shape; both are already in painter coordinates, so
  // draw() must not transform them again.
  draw( context, shape, polygon, path );
}

OrvSimpleMarkerSymbolLayerBase::Shape OrvSimpleMarkerSymbolLayerBase::shapeFor( OrvSymbolV2RenderContext &context ) const
{
  // A data-defined shape name the layer knows, or the layer's own shape.
  bool set = false;
  const QVariant name = evaluateDataDefinedProperty( QStringLiteral( "name" ), context, QVariant(), &set );
  if ( !set )
    return mShape;
  bool known = false;
  const Shape shape = decodeShape( name.toString(), &known );
  // decodeShape() answers Circle for unknown text. Without this test a misspelt name on a square
  // layer would draw a circle instead of the square.
  return known ? shape : mShape;
}

// Repeats the transform of renderPoint(), so a change to placement there must be made here as
// well. The box is that of the turned shape: a square of size 10 at 45 degrees gives about 14.1 by
// 14.1. The outline's width is not part of it.
QRectF OrvSimpleMarkerSymbolLayerBase::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  bool hasDataDefinedSize = false;
  const double scaledSize = calculateSize( context, hasDataDefinedSize );
  bool hasDataDefinedRotation = false;
  QPointF offset;
  double angle = 0;
  calculateOffsetAndRotation( context, scaledSize, hasDataDefinedRotation, offset, angle );
  QTransform transform;
  transform.translate( point.x() + offset.x(), point.y() + offset.y() );
  if ( angle != 0 )
    transform.rotate( angle );
  transform.scale( scaledSize / 2.0, scaledSize / 2.0 );
  const Shape shape = shapeFor( context );
  QPolygonF polygon;
  if ( shapeToPolygon( shape, polygon ) )
    return transform.map( polygon ).boundingRect();
  // Overwrites mPath, just as drawing does.
  prepareMarkerPath( shape );
  return transform.map( mPath ).boundingRect();
}

// ---- OrvSimpleMarkerSymbolLayerV2

OrvSimpleMarkerSymbolLayerV2::OrvSimpleMarkerSymbolLayerV2( const QString &name, const QColor &color, const QColor &borderColor, double size,
                                                            double angle, OrvSymbolV2::ScaleMethod scaleMethod, Qt::PenJoinStyle penJoinStyle )
  : OrvOutlinedMarker( decodeShape( name ), size, angle, scaleMethod )
  , mBorderColor( borderColor )
  , mPenJoinStyle( penJoinStyle )
  , mName( name )
{
  mColor = color;
}

OrvSimpleMarkerSymbolLayerV2::OrvSimpleMarkerSymbolLayerV2( Shape shape, double size, double angle, OrvSymbolV2::ScaleMethod scaleMethod,
                                                            const QColor &color, const QColor &borderColor, Qt::PenJoinStyle penJoinStyle )
  : OrvOutlinedMarker( shape, size, angle, scaleMethod )
  , mBorderColor( borderColor )
  , mPenJoinStyle( penJoinStyle )
{
  mColor = color;
}

// A null name selects the layer's shape, while unknown text becomes Circle through decodeShape().
// The result is false, with mPath empty, for a shape that has a polygon instead.
bool OrvSimpleMarkerSymbolLayerV2::preparePath( QString name )
{
  return prepareMarkerPath( name.isNull() ? mShape : decodeShape( name ) );
}

bool OrvSimpleMarkerSymbolLayerV2::prepareShape( const QString &name )
{
  return prepareMarkerShape( name.isNull() ? mShape : decodeShape( name ) );
}

// Fills the caller's polygon and leaves mPolygon untouched, which is why it can be const.
bool OrvSimpleMarkerSymbolLayerV2::prepareShape( const QString &name, QPolygonF &polygon ) const
{
  return shapeToPolygon( name.isNull() ? mShape : decodeShape( name ), polygon );
}

// Writes the layer's shape once for each point the writer supplies and returns false when there
// are none. The geometry is built once and only the placement changes from point to point.
bool OrvSimpleMarkerSymbolLayerV2::writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName,
                                             OrvSymbolV2RenderContext &context, QPointF shift ) const
{
  using namespace OrvLineFillHelpers;
  OrvDxfMarkerWriter writer( e, this, mmMapUnitScaleFactor, layerName, context, shift );
  const QVector<QPointF> points = writer.points();
  if ( points.isEmpty() )
    return false;

  const double size = writer.size();
  double angle = ddDouble( this, QStringLiteral( "angle" ), context, mAngle ) + mLineAngle;
  // Open shapes get an invalid colour here, which stands for no fill.
  const QColor fill = shapeIsFilled( mShape ) ? ddColor( this, QStringLiteral( "color" ), context, mColor ) : QColor();
  const QColor outline = ddColor( this, QStringLiteral( "outline_color" ), context, mBorderColor );
  const double outlineWidth = writer.toDrawing( mOutlineWidth, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  // Line shapes have no inside: they are drawn with the outline, at least a thin one.
  const Qt::PenStyle outlineStyle = !shapeIsFilled( mShape ) && mOutlineStyle == Qt::NoPen ? Qt::SolidLine : mOutlineStyle;

  QPainterPath path;
  QPolygonF polygon;
  if ( shapeToPolygon( mShape, polygon ) )
    path.addPolygon( polygon );
  else
  {
    // prepareMarkerPath() is not const, yet this method is: the export changes mPath, so it must
    // not run at the same time as other work on the same layer.
    OrvSimpleMarkerSymbolLayerV2 *self = const_cast<OrvSimpleMarkerSymbolLayerV2 *>( this );
    self->prepareMarkerPath( mShape );
    path = mPath;
  }
  // Brings the side-2 shape to drawing size before the writer's placement: a size of 4 doubles it
  // to reach from -2 to 2. In scale * t, Qt applies the left factor first.
  const QTransform scale = QTransform::fromScale( size / 2.0, size / 2.0 );
  for ( const QPointF &point : points )
  {
    const QTransform t = writer.placement( point, size, size, angle );
    // A circle is passed as centre and radius instead of as a path; a size of 4 gives radius 2.
    if ( mShape == Circle )
      writer.writeCircle( t.map( QPointF( 0, 0 ) ), size / 2.0, fill, outline, outlineWidth, outlineStyle );
    else
      writer.writePath( path, scale * t, fill, outline, outlineWidth, outlineStyle );
  }
  return true;
}

// mName keeps the text as given, while name() encodes mShape: after setName( "x" ) it returns
// "cross2". Unknown text sets the shape to Circle.
void OrvSimpleMarkerSymbolLayerV2::setName( const QString &name )
{
  mName = name;
  mShape = decodeShape( name );
}

// Builds a layer from a property map, with a default for each missing key. The caller owns the
// returned object.
OrvSymbolLayerV2 *OrvSimpleMarkerSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  Shape shape = Circle;
  if ( props.contains( QStringLiteral( "name" ) ) )
    shape = decodeShape( props.value( QStringLiteral( "name" ) ) );
  QColor color = DEFAULT_SIMPLEMARKER_COLOR;
  QColor border = DEFAULT_SIMPLEMARKER_BORDERCOLOR;
  // The colour is checked before use so that unreadable text keeps the default and does not put an
  // invalid colour in the layer.
  if ( props.contains( QStringLiteral( "color" ) ) && U::decodeColor( props.value( QStringLiteral( "color" ) ) ).isValid() )
    color = U::decodeColor( props.value( QStringLiteral( "color" ) ) );
  // "color_border" is an alternative key, read just when "outline_color" is absent; properties()
  // writes "outline_color".
  const QString borderKey = props.contains( QStringLiteral( "outline_color" ) ) ? QStringLiteral( "outline_color" ) : QStringLiteral( "color_border" );
  if ( props.contains( borderKey ) && U::decodeColor( props.value( borderKey ) ).isValid() )
    border = U::decodeColor( props.value( borderKey ) );
  Qt::PenJoinStyle join = DEFAULT_SIMPLEMARKER_JOINSTYLE;
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    join = U::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) );
  OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD;
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    scaleMethod = U::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) );

  OrvSimpleMarkerSymbolLayerV2 *m = new OrvSimpleMarkerSymbolLayerV2( shape, toDouble( props, QStringLiteral( "size" ), DEFAULT_SIMPLEMARKER_SIZE ),
                                                                      toDouble( props, QStringLiteral( "angle" ), DEFAULT_SIMPLEMARKER_ANGLE ),
                                                                      scaleMethod, color, border, join );
  // Outline style and width have no constructor parameters, so they are set afterwards. A negative
  // width is raised to 0.
  if ( props.contains( QStringLiteral( "outline_style" ) ) )
    m->setOutlineStyle( U::decodePenStyle( props.value( QStringLiteral( "outline_style" ) ) ) );
  m->setOutlineWidth( std::max( 0.0, toDouble( props, QStringLiteral( "outline_width" ), 0.0 ) ) );
  m->readOutlineWidthUnit( props );
  m->restoreMarkerPlacement( props );
  m->restoreDataDefinedProperties( props );
  return m;
}

// The name is taken from mShape and not from mName, so a layer created as "rectangle" is saved as
// "square". Keys written here must stay in step with those create() reads.
OrvStringMap OrvSimpleMarkerSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[ QStringLiteral( "name" ) ] = encodeShape( mShape );
  map[ QStringLiteral( "color" ) ] = U::encodeColor( mColor );
  map[ QStringLiteral( "outline_color" ) ] = U::encodeColor( mBorderColor );
  map[ QStringLiteral( "outline_style" ) ] = U::encodePenStyle( mOutlineStyle );
  writeOutlineWidth( map );
  map[ QStringLiteral( "joinstyle" ) ] = U::encodePenJoinStyle( mPenJoinStyle );
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

// Uses the defaulted copy constructor, so a newly added member is copied without a change here.
// The caller owns the copy.
OrvSimpleMarkerSymbolLayerV2 *OrvSimpleMarkerSymbolLayerV2::clone() const
{
  return new OrvSimpleMarkerSymbolLayerV2( *this );
}

void OrvSimpleMarkerSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  OrvSimpleMarkerSymbolLayerBase::startRender( context );
  prepareCache( context );
  // Images from an earlier rendering are dropped together with the look they were made for. The
  // blank look has size -1, so the first point of a layer with an ordinary size fails the
  // comparison and mImagesBounds is worked out afresh.
  mImages.clear();
  mImagesLook = Look();
}

// Shared by prepareCache() and renderFromImages(), so the colours and width compared for the kept
// images are the ones the pen and brush are made from.
void OrvSimpleMarkerSymbolLayerV2::paintFor( OrvSymbolV2RenderContext &context, QColor &fill, QColor &border, double &width ) const
{
  fill = mColor;
  border = mBorderColor;
  // Opacities multiply: a colour at 0.5 in a symbol at 0.5 is drawn at 0.25.
  fill.setAlphaF( fill.alphaF() * context.alpha() );
  border.setAlphaF( border.alphaF() * context.alpha() );
  width = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mOutlineWidth, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  if ( !std::isfinite( width ) )
    width = 0.0;
}

// Rebuilds mPen and mBrush from the layer's settings and the context's opacity. draw() calls it
// for each marker, so values changed since startRender() still take effect.
bool OrvSimpleMarkerSymbolLayerV2::prepareCache( OrvSymbolV2RenderContext &context )
{
  QColor fill, border;
  double width = 0;
  paintFor( context, fill, border, width );
  mPen = QPen( border );
  mPen.setStyle( mOutlineStyle );
  mPen.setJoinStyle( mPenJoinStyle );
  mPen.setWidthF( width );
  mBrush = QBrush( fill );
  return true;
}

// Falls back to drawing the shape itself whenever the image route declines.
void OrvSimpleMarkerSymbolLayerV2::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  if ( !renderFromImages( point, context ) )
    OrvSimpleMarkerSymbolLayerBase::renderPoint( point, context );
}

// Compares the marker's present look with the one the images were made for, and starts again when
// any part differs. Anything new that affects the drawn pixels has to be added to Look and its
// comparison, or old images would be reused.
bool OrvSimpleMarkerSymbolLayerV2::renderFromImages( QPointF point, OrvSymbolV2RenderContext &context )
{
  // The same marker at every point: no value of its own for a feature, no
  // selection colour, no turn along a line.
  QPainter *p = context.renderContext().painter();
  if ( context.selected() || mLineAngle != 0 || hasDataDefinedProperties() || !OrvMarkerImageCache::suits( p ) )
    return false;
  Look look;
  bool dataDefined = false;
  look.size = calculateSize( context, dataDefined );
  calculateOffsetAndRotation( context, look.size, dataDefined, look.offset, look.angle );
  paintFor( context, look.fill, look.border, look.width );
  look.outlineStyle = mOutlineStyle;
  look.join = mPenJoinStyle;
  // The painter's hints count as part of the look because antialiasing, for one, changes the
  // pixels.
  look.hints = p->renderHints();
  look.shape = mShape;
  if ( !( look == mImagesLook ) )
  {
    mImages.clear();
    mImagesLook = look;
    // Sharp joins reach past half the outline's width.
    const double join = mOutlineStyle == Qt::NoPen ? 0.0 : std::max( look.width, 1.0 );
    // bounds() already includes half the outline, and this margin comes on top. For a circle of
    // size 10 with an outline of 2, the shape reaches 5 from the centre, bounds() gives 6 and the
    // image area 8. The margin is at least 1 when there is an outline.
    mImagesBounds = bounds( QPointF( 0, 0 ), context ).adjusted( -join, -join, join, join );
  }
  return mImages.draw( p, point, mImagesBounds, [&]( QPainter *imagePainter, QPointF at ) {
    // The kept pen and brush go back to the layer's painter first: the
    // image's painter ends before the next shape.
    OrvRenderContext &rc = context.renderContext();
    OrvDeferredPainterState &deferred = rc.deferredPainterState();
    // The present setting is remembered so that it can be put back after the image is drawn,
    // whichever way it stood.
    const bool deferring = deferred.isEnabled();
    deferred.setEnabled( false );
    rc.setPainter( imagePainter );
    // The base version is named on purpose: the override would come back to renderFromImages(). It
    // takes its painter from the context, hence the swap before it and the return to p after it.
    OrvSimpleMarkerSymbolLayerBase::renderPoint( at, context );
    rc.setPainter( p );
    deferred.setEnabled( deferring );
  } );
}

void OrvSimpleMarkerSymbolLayerV2::drawMarker( QPainter *p, OrvSymbolV2RenderContext &context )
{
  if ( !p )
    return;
  renderPoint( QPointF( 0, 0 ), context );
}

// Starts from the layer's pen and brush, lets the feature's data-defined values replace single
// parts, then paints the mapped geometry.
void OrvSimpleMarkerSymbolLayerV2::draw( OrvSymbolV2RenderContext &context, Shape shape, const QPolygonF &polygon, const QPainterPath &path )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  prepareCache( context );
  const QColor selection = context.renderContext().selectionColor();
  // Changes go to copies, so one feature's colours do not carry over to the next.
  QBrush brush = mBrush;
  if ( context.selected() && selection.isValid() )
    brush.setColor( selection );
  // Data-defined colours for the feature.
  bool ok = false;
  const QVariant fillDD = evaluateDataDefinedProperty( QStringLiteral( "color" ), context, QVariant(), &ok );
  if ( ok )
  {
    const QColor c = OrvSymbolLayerV2Utils::decodeColor( fillDD.toString() );
    if ( c.isValid() )
      brush.setColor( c );
  }
  QPen pen = mPen;
  const QVariant borderDD = evaluateDataDefinedProperty( QStringLiteral( "outline_color" ), context, QVariant(), &ok );
  if ( ok )
  {
    const QColor c = OrvSymbolLayerV2Utils::decodeColor( borderDD.toString() );
    if ( c.isValid() )
      pen.setColor( c );
  }
  double outlineWidth = mOutlineWidth;
  const QVariant widthDD = evaluateDataDefinedProperty( QStringLiteral( "outline_width" ), context, QVariant(), &ok );
  bool isNumber = false;
  const double ddWidth = ok ? widthDD.toDouble( &isNumber ) : 0.0;
  // Text, NaN, infinity and negative numbers leave the layer's width in force; 0 is accepted.
  if ( isNumber && std::isfinite( ddWidth ) && ddWidth >= 0 )
  {
    outlineWidth = ddWidth;
    const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), ddWidth, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
    pen.setWidthF( std::isfinite( px ) ? px : 0.0 );
  }
  Qt::PenStyle outlineStyle = mOutlineStyle;
  const QVariant styleDD = evaluateDataDefinedProperty( QStringLiteral( "outline_style" ), context, QVariant(), &ok );
  // Blank text counts as no value and keeps the layer's style.
  if ( ok && !styleDD.toString().trimmed().isEmpty() )
  {
    outlineStyle = OrvSymbolLayerV2Utils::decodePenStyle( styleDD.toString().trimmed() );
    pen.setStyle( outlineStyle );
  }

  // The pen and brush go back at once, or, while the layer's renderer
  // defers that, when something else draws.
  const OrvPenAndBrushScope keep( context.renderContext().deferredPainterState(), p );
  if ( shapeIsFilled( shape ) )
  {
    p->setBrush( brush );
    // A width of 0 does not hide the outline, because Qt draws such a pen one pixel wide; the
    // style Qt::NoPen is what removes it.
    p->setPen( outlineWidth > 0 || mOutlineWidthUnit != OrvSymbolV2::MM ? pen : ( outlineStyle == Qt::NoPen ? QPen( Qt::NoPen ) : pen ) );
  }
  else
  {
    // Line shapes are drawn with the outline pen only (at least a hairline).
    p->setBrush( Qt::NoBrush );
    p->setPen( pen );
  }
  // An empty polygon means that the shape came as a path.
  if ( !polygon.isEmpty() )
    p->drawPolygon( polygon );
  else
    p->drawPath( path );
}

QRectF OrvSimpleMarkerSymbolLayerV2::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  QRectF r = OrvSimpleMarkerSymbolLayerBase::bounds( point, context );
  // Half the outline lies outside the shape.
  const double width = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), mOutlineWidth, mOutlineWidthUnit, mOutlineWidthMapUnitScale );
  // A circle of size 10 with an outline of 2 gets a box of 12 by 12. Without an outline, or with a
  // width that is not a positive number, the shape's own box stands.
  if ( mOutlineStyle != Qt::NoPen && std::isfinite( width ) && width > 0 )
    r.adjust( -width / 2, -width / 2, width / 2, width / 2 );
  return r;
}

QString OrvSimpleMarkerSymbolLayerV2::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  Q_UNUSED( mapUnitScaleFactor );
  const char *id = "ogr-sym-3";
  // Shapes without a case below, such as Diamond or Arrow, keep this symbol.
  switch ( mShape )
  {
    case Circle: id = "ogr-sym-3"; break;
    case Square: id = "ogr-sym-5"; break;
    case Triangle: case EquilateralTriangle: id = "ogr-sym-7"; break;
    case Star: id = "ogr-sym-9"; break;
    case Cross: id = "ogr-sym-0"; break;
    case Cross2: id = "ogr-sym-1"; break;
    case Line: id = "ogr-sym-4"; break;
    default: break;
  }
  // OGR counts angles counter-clockwise and the layer clockwise, so the sign flips: 30 is written
  // as -30. QColor::name() gives the colour without its opacity.
  return QStringLiteral( "SYMBOL(c:%1,id:\"%2\",s:%3mm,a:%4)" )
         .arg( mColor.name(), QLatin1String( id ) ).arg( mSize * mmScaleFactor ).arg( -mAngle );
}

void OrvSimpleMarkerSymbolLayerV2::writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  using U = OrvSymbolLayerV2Utils;
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphic );
  const double size = U::rescaleUom( mSize, mSizeUnit, props );
  U::wellKnownMarkerToSld( doc, graphic, encodeShape( mShape ), mColor, mBorderColor, mOutlineStyle,
                           U::rescaleUom( mOutlineWidth, mOutlineWidthUnit, props ), size );
  // An angle already in props is kept as an expression and the layer's own is added as text: "a"
  // and 30 give "a + 30". A layer angle of 0 leaves it unchanged.
  QString angle = props.value( QStringLiteral( "angle" ) );
  if ( !qFuzzyIsNull( mAngle ) )
    angle = angle.isEmpty() ? QString::number( mAngle ) : QStringLiteral( "%1 + %2" ).arg( angle ).arg( mAngle );
  U::createRotationElement( doc, graphic, angle );
  U::createDisplacementElement( doc, graphic, U::rescalePointUom( mOffset, mOffsetUnit, props ) );
}

OrvSymbolLayerV2 *OrvSimpleMarkerSymbolLayerV2::createFromSld( QDomElement &element )
{
  using U = OrvSymbolLayerV2Utils;
  // Any prefix, or none: the element may come from a document read with or without namespaces.
  QDomElement graphic = OrvLineFillHelpers::child( element, QStringLiteral( "Graphic" ) );
  // No Graphic element means no layer, and callers must expect null; the same holds below when no
  // well-known mark can be read.
  if ( graphic.isNull() )
    return nullptr;
  // These are the starting values that wellKnownMarkerFromSld() receives by reference; square is
  // also the mark SLD assumes when none is named.
  QString name = QStringLiteral( "square" );
  QColor color, borderColor;
  double borderWidth = 0, size = DEFAULT_SIMPLEMARKER_SIZE;
  Qt::PenStyle borderStyle = Qt::SolidLine;
  if ( !U::wellKnownMarkerFromSld( graphic, name, color, borderColor, borderStyle, borderWidth, size ) )
    return nullptr;
  double angle = 0;
  QPointF offset;
  placementFromSld( graphic, angle, offset );
  // Colours that are still invalid are replaced by the layer defaults, and a mark name that
  // decodeShape() does not know becomes a circle. The caller owns the new layer.
  OrvSimpleMarkerSymbolLayerV2 *m = new OrvSimpleMarkerSymbolLayerV2( decodeShape( name ), size, angle, DEFAULT_SCALE_METHOD,
                                                                      color.isValid() ? color : DEFAULT_SIMPLEMARKER_COLOR,
                                                                      borderColor.isValid() ? borderColor : DEFAULT_SIMPLEMARKER_BORDERCOLOR );
  m->setOutlineStyle( borderStyle );
  m->setOutlineWidth( borderWidth );
  m->setOffset( offset );
  // Without a unit of measure, SLD sizes are pixels.
  m->setOutputUnit( U::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  return m;
}
