/*
 * Draws and exports a marker symbol repeated along lines. The helper functions at the top do the
 * geometry alone: they walk a polyline and hand each place and its angle to a callback, so
 * painting and DXF export share them and differ in what the callback does. When painting,
 * renderPolyline shifts the line, settles which marker to use and picks a placement, and that path
 * ends in renderMarker; startRender must have run first and stopRender must follow. The layer owns
 * mMarker, which also holds the layer's width and colour and can be null, so methods test it
 * before use.
 */
#include "symbology/symbollayers/orvmarkerlinesymbollayerv2.h"

#include "expressions/orvdatadefined.h"
#include "symbology/dxf/orvdxfexport.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QDomDocument>
#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace OrvLineFillHelpers;

namespace
{
  // The position of each name is the numeric value of its Placement: "firstvertex" is at 3 and
  // FirstVertex is 3. Reading casts the index to the enum and properties() indexes with the enum,
  // so the two orders must change together, as must the count of 6 in the loops that search the
  // names.
  const char *const PLACEMENT_NAMES[] = { "interval", "vertex", "lastvertex", "firstvertex", "centralpoint", "curvepoint" };

  // The cast is unchecked, so it relies on the default symbol for points being a marker symbol.
  // The result becomes mMarker, which the layer deletes.
  OrvMarkerSymbolV2 *defaultMarker()
  {
    return static_cast<OrvMarkerSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Point ) );
  }

  // Direction of a segment in degrees, clockwise from east on screen.
  double segmentAngle( QPointF a, QPointF b )
  {
    // With y growing downwards, a segment from (0,0) to (0,5) gives 90 and points down the screen.
    // The result lies between -180 and 180.
    return std::atan2( b.y() - a.y(), b.x() - a.x() ) * 180.0 / M_PI;
  }

  // Where markers go along a line, with their angles (degrees clockwise from
  // east on screen). Each place is handed to a callback, which answers false
  // to stop.
  using PlaceMarker = std::function<bool( QPointF, double )>;

  // The direction of the line at a vertex: the mean of its two segments, closing rings when isRing.
  double vertexAngle( const QPolygonF &points, bool isRing, int vertex )
  {
    // Lines too short to have a direction, and indexes out of range, give 0.
    const int n = points.size();
    if ( n < 2 || vertex < 0 || vertex >= n )
      return 0.0;
    // Angles are averaged as unit vectors because plain averaging fails where they wrap round: 170
    // and -170 would give 0, while the summed vectors point to 180. For 0 and 90 it gives 45.
    auto mean = []( double a1, double a2 ) {
      const double r1 = a1 * M_PI / 180.0, r2 = a2 * M_PI / 180.0;
      return std::atan2( std::sin( r1 ) + std::sin( r2 ), std::cos( r1 ) + std::cos( r2 ) ) * 180.0 / M_PI;
    };
    if ( vertex == 0 )
    {
      const double out = segmentAngle( points[0], points[1] );
      // A ring repeats its first point at the end, so the segment that arrives at vertex 0 is the
      // one from n - 2 to n - 1. With two points there is no separate closing segment, hence the
      // test on n.
      if ( isRing && n > 2 )
        return mean( segmentAngle( points[n - 2], points[n - 1] ), out );
      return out;
    }
    if ( vertex == n - 1 )
    {
      const double in = segmentAngle( points[n - 2], points[n - 1] );
      if ( isRing && n > 2 )
        return mean( in, segmentAngle( points[0], points[1] ) );
      return in;
    }
    return mean( segmentAngle( points[vertex - 1], points[vertex] ), segmentAngle( points[vertex], points[vertex + 1] ) );
  }

  // Every step along the line, the first at along.
  void intervalPlaces( const QPolygonF &points, double step, double along, const PlaceMarker &place )
  {
    double next = along; // distance of the next marker from the start
    double done = 0;     // length walked before the current segment
    for ( int i = 1; i < points.size(); ++i )
    {
      const QPointF a = points[i - 1], b = points[i];
      const double len = QLineF( a, b ).length();
      // Repeated points have no direction and would make the division by len below fail.
      if ( len <= 0 )
        continue;
      const double angle = segmentAngle( a, b );
      // The small tolerance keeps a marker due exactly at the end of the line from being lost to
      // rounding. A marker due exactly on a corner belongs to the segment that ends there and
      // takes its angle.
      while ( next <= done + len + 1e-9 )
      {
        const double t = ( next - done ) / len;
        if ( !place( a + ( b - a ) * t, angle ) )
          return;
        // With an infinite step, next becomes infinite here, so one marker at most is placed. The
        // callers that want a single marker at a given distance use this.
        next += step;
      }
      done += len;
    }
  }

  // The vertices a vertex placement names: all of them, the first or the last.
  void vertexPlaces( const QPolygonF &points, OrvMarkerLineSymbolLayerV2::Placement placement, const PlaceMarker &place )
  {
    if ( points.isEmpty() )
      return;
    // A line counts as closed when its ends coincide within a tiny distance. Two coinciding points
    // are not a ring, so at least three are needed.
    const bool isRing = points.size() > 2 && QLineF( points.first(), points.last() ).length() < 1e-9;
    if ( placement == OrvMarkerLineSymbolLayerV2::FirstVertex )
    {
      place( points.first(), vertexAngle( points, isRing, 0 ) );
      return;
    }
    if ( placement == OrvMarkerLineSymbolLayerV2::LastVertex )
    {
      place( points.last(), vertexAngle( points, isRing, points.size() - 1 ) );
      return;
    }
    // A closed ring's last vertex is its first: one marker.
    const int count = isRing ? points.size() - 1 : points.size();
    for ( int i = 0; i < count; ++i )
      if ( !place( points[i], vertexAngle( points, isRing, i ) ) )
        return;
  }

  // Halfway along the line (the first point of a line without length, unturned).
  void centralPlace( const QPolygonF &points, const PlaceMarker &place )
  {
    if ( points.isEmpty() )
      return;
    double total = 0;
    for ( int i = 1; i < points.size(); ++i )
      total += QLineF( points[i - 1], points[i] ).length();
    if ( points.size() == 1 || total <= 0 )
    {
      place( points.first(), 0.0 );
      return;
    }
    // half is the distance still to go. On (0,0), (4,0), (4,6) the total is 10 and half is 5; the
    // first segment uses up 4, and the remaining 1 falls on the second, giving (4,1) with angle
    // 90.
    double half = total / 2.0;
    for ( int i = 1; i < points.size(); ++i )
    {
      const double len = QLineF( points[i - 1], points[i] ).length();
      if ( len > 0 && half <= len )
      {
        place( points[i - 1] + ( points[i] - points[i - 1] ) * ( half / len ), segmentAngle( points[i - 1], points[i] ) );
        return;
      }
      half -= len;
    }
  }
}

OrvMarkerLineSymbolLayerV2::OrvMarkerLineSymbolLayerV2( bool rotateMarker, double interval )
  : mRotateMarker( rotateMarker )
  , mInterval( interval )
  , mMarker( defaultMarker() )
{
}

// The marker is cloned because each layer deletes its own; sharing the pointer would delete it
// twice.
OrvMarkerLineSymbolLayerV2::OrvMarkerLineSymbolLayerV2( const OrvMarkerLineSymbolLayerV2 &other )
  : OrvLineSymbolLayerV2( other )
  , mRotateMarker( other.mRotateMarker )
  , mInterval( other.mInterval )
  , mIntervalUnit( other.mIntervalUnit )
  , mIntervalMapUnitScale( other.mIntervalMapUnitScale )
  , mMarker( other.mMarker ? other.mMarker->clone() : nullptr )
  , mPlacement( other.mPlacement )
  , mOffsetAlongLine( other.mOffsetAlongLine )
  , mOffsetAlongLineUnit( other.mOffsetAlongLineUnit )
  , mOffsetAlongLineMapUnitScale( other.mOffsetAlongLineMapUnitScale )
{
}

OrvMarkerLineSymbolLayerV2 &OrvMarkerLineSymbolLayerV2::operator=( const OrvMarkerLineSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvLineSymbolLayerV2::operator=( other );
  mRotateMarker = other.mRotateMarker;
  mInterval = other.mInterval;
  mIntervalUnit = other.mIntervalUnit;
  mIntervalMapUnitScale = other.mIntervalMapUnitScale;
  // The clone is made before the old marker is deleted, so a clone that throws leaves mMarker
  // pointing at a live object.
  OrvMarkerSymbolV2 *marker = other.mMarker ? other.mMarker->clone() : nullptr;
  delete mMarker;
  mMarker = marker;
  mPlacement = other.mPlacement;
  mOffsetAlongLine = other.mOffsetAlongLine;
  mOffsetAlongLineUnit = other.mOffsetAlongLineUnit;
  mOffsetAlongLineMapUnitScale = other.mOffsetAlongLineMapUnitScale;
  return *this;
}

OrvMarkerLineSymbolLayerV2::~OrvMarkerLineSymbolLayerV2()
{
  delete mMarker;
}

// Builds a layer from the map that properties() writes. The marker itself is not read here: the
// new layer keeps the default one until setSubSymbol replaces it. The caller receives a newly
// allocated layer.
OrvSymbolLayerV2 *OrvMarkerLineSymbolLayerV2::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  const bool rotate = toBool( props, QStringLiteral( "rotate" ), DEFAULT_MARKERLINE_ROTATE );
  const double interval = toDouble( props, QStringLiteral( "interval" ), DEFAULT_MARKERLINE_INTERVAL );
  OrvMarkerLineSymbolLayerV2 *l = new OrvMarkerLineSymbolLayerV2( rotate, interval );
  l->setOffset( toDouble( props, QStringLiteral( "offset" ), 0.0 ) );
  // Units and scales are set only when their key is present, so a map without them keeps the
  // member defaults instead of decoding an empty string.
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    l->setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    l->setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "interval_unit" ) ) )
    l->setIntervalUnit( U::decodeOutputUnit( props.value( QStringLiteral( "interval_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "interval_map_unit_scale" ) ) )
    l->setIntervalMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "interval_map_unit_scale" ) ) ) );
  l->restoreLineWidth( props );
  l->setOffsetAlongLine( toDouble( props, QStringLiteral( "offset_along_line" ), 0.0 ) );
  if ( props.contains( QStringLiteral( "offset_along_line_unit" ) ) )
    l->setOffsetAlongLineUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_along_line_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_along_line_map_unit_scale" ) ) )
    l->setOffsetAlongLineMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_along_line_map_unit_scale" ) ) ) );
  // Matching ignores case and surrounding spaces. A missing or unknown name matches nothing and
  // leaves the placement at Interval.
  const QString placement = props.value( QStringLiteral( "placement" ) ).trimmed().toLower();
  for ( int i = 0; i < 6; ++i )
    if ( placement == QLatin1String( PLACEMENT_NAMES[i] ) )
      l->setPlacement( static_cast<Placement>( i ) );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvSymbolLayerV2 *OrvMarkerLineSymbolLayerV2::createFromSld( QDomElement &element )
{
  const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  const QDomElement graphicStroke = child( stroke, QStringLiteral( "GraphicStroke" ) );
  if ( graphicStroke.isNull() )
    return nullptr;
  QDomElement graphic = child( graphicStroke, QStringLiteral( "Graphic" ) );
  double interval = DEFAULT_MARKERLINE_INTERVAL;
  const QDomElement gap = child( graphicStroke, QStringLiteral( "Gap" ) );
  bool ok = false;
  const double g = gap.text().trimmed().toDouble( &ok );
  // A missing Gap has empty text, which fails to parse. In that case, and for zero, negative or
  // non-finite values, the default interval stays.
  if ( ok && std::isfinite( g ) && g > 0 )
    interval = g;
  OrvMarkerLineSymbolLayerV2 *l = new OrvMarkerLineSymbolLayerV2( true, interval );
  l->setOutputUnit( OrvSymbolLayerV2Utils::decodeSldUom( element.attribute( QStringLiteral( "uom" ) ), nullptr ) );
  // The graphic is read as a point symbolizer's.
  QDomDocument doc;
  // The graphic is deep-copied into a temporary document, so wrapping it does not move the node
  // out of the caller's tree. If no marker layer comes out of it, the layer keeps its default
  // marker.
  QDomElement holder = doc.createElement( QStringLiteral( "PointSymbolizer" ) );
  holder.appendChild( doc.importNode( graphic, true ) );
  if ( OrvSymbolLayerV2 *m = OrvSymbolLayerV2Utils::createMarkerLayerFromSld( holder ) )
    l->setSubSymbol( new OrvMarkerSymbolV2( OrvSymbolLayerV2List() << m ) );
  const QDomElement offset = child( element, QStringLiteral( "PerpendicularOffset" ) );
  // This parse sets ok afresh, so the result of the Gap does not leak into the test below.
  const double d = offset.text().trimmed().toDouble( &ok );
  if ( ok && std::isfinite( d ) )
    l->setOffset( d );
  return l;
}

QColor OrvMarkerLineSymbolLayerV2::color() const
{
  return mMarker ? mMarker->color() : mColor;
}

void OrvMarkerLineSymbolLayerV2::setColor( const QColor &color )
{
  if ( mMarker )
    mMarker->setColor( color );
  // The colour is kept in the layer as well, so color() still has an answer when there is no
  // marker.
  mColor = color;
}

// The layer's expressions are prepared even without a marker. The marker takes the context's alpha
// before its own rendering starts, and stopRender must later end what is started here.
void OrvMarkerLineSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  if ( !mMarker )
    return;
  mMarker->setAlpha( context.alpha() );
  mMarker->startRender( context.renderContext(), context.fields() );
}

void OrvMarkerLineSymbolLayerV2::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( mMarker )
    mMarker->stopRender( context.renderContext() );
}

// A data-defined placement wins when it evaluates to one of the known names, ignoring case and
// surrounding spaces; any other result falls back to the layer's own setting.
OrvMarkerLineSymbolLayerV2::Placement OrvMarkerLineSymbolLayerV2::placementFor( OrvSymbolV2RenderContext &context ) const
{
  bool ok = false;
  const QString p = ddString( this, QStringLiteral( "placement" ), context, QString(), &ok ).trimmed().toLower();
  if ( ok )
    for ( int i = 0; i < 6; ++i )
      if ( p == QLatin1String( PLACEMENT_NAMES[i] ) )
        return static_cast<Placement>( i );
  return mPlacement;
}

void OrvMarkerLineSymbolLayerV2::renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context )
{
  if ( !mMarker || points.isEmpty() || !context.renderContext().painter() )
    return;
  // The offset is evaluated for the current feature in the layer's unit, and only then converted
  // to painter units, the unit of the points. A zero offset uses the points as they are.
  double offset = ddDouble( this, QStringLiteral( "offset" ), context, mOffset );
  offset = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset, mOffsetUnit, mOffsetMapUnitScale );
  const QPolygonF line = qFuzzyIsNull( offset ) ? points : offsetLine( points, offset );

  // The line symbol's data-defined width is the size of the markers: a copy
  // of the marker given it draws this line.
  bool widthSet = false;
  const double width = ddDouble( this, QStringLiteral( "width" ), context, 0.0, &widthSet );
  std::unique_ptr<OrvMarkerSymbolV2> sized;
  OrvMarkerSymbolV2 *const own = mMarker;
  // A negative or non-finite width is ignored and the layer's own marker draws the line.
  if ( widthSet && std::isfinite( width ) && width >= 0 )
  {
    sized.reset( mMarker->clone() );
    sized->setSize( width );
    // startRender prepared only the layer's own marker, so the copy needs its alpha and a start of
    // its own.
    sized->setAlpha( context.alpha() );
    sized->startRender( context.renderContext(), context.fields() );
    // renderMarker draws through mMarker, so swapping the pointer is enough to make every
    // placement method below use the sized copy.
    mMarker = sized.get();
  }
  // Puts the layer's own marker back however the function is left; otherwise mMarker would point
  // at a deleted copy. It is declared after sized and is therefore destroyed before it, so the
  // copy is still alive when its rendering is stopped.
  struct Restore
  {
    OrvMarkerSymbolV2 *&marker;
    OrvMarkerSymbolV2 *own;
    OrvSymbolV2RenderContext &context;
    ~Restore()
    {
      if ( marker != own )
        marker->stopRender( context.renderContext() );
      marker = own;
    }
  } restore { mMarker, own, context };

  switch ( placementFor( context ) )
  {
    case Interval:
      renderPolylineInterval( line, context );
      break;
    case CentralPoint:
      renderPolylineCentral( line, context );
      break;
    case Vertex:
    case CurvePoint:
      renderPolylineVertex( line, context, Vertex );
      break;
    case FirstVertex:
    case LastVertex:
      renderPolylineVertex( line, context, placementFor( context ) );
      break;
  }
}

void OrvMarkerLineSymbolLayerV2::renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  OrvLineSymbolLayerV2::renderPolygonOutline( points, rings, context );
}

void OrvMarkerLineSymbolLayerV2::renderMarker( QPointF point, double angle, OrvSymbolV2RenderContext &context )
{
  // The angle is set for every marker, including 0 when rotation is off, because the marker keeps
  // the angle it was last given. Callers must make sure that mMarker is not null.
  mMarker->setLineAngle( mRotateMarker ? angle : 0.0 );
  mMarker->renderPoint( point, context.feature(), context.renderContext(), -1, context.selected() );
}

void OrvMarkerLineSymbolLayerV2::renderPolylineInterval( const QPolygonF &points, OrvSymbolV2RenderContext &context )
{
  if ( points.size() < 2 || !mMarker )
    return;
  OrvRenderContext &rc = context.renderContext();
  const double intervalValue = ddDouble( this, QStringLiteral( "interval" ), context, mInterval );
  const double interval = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, intervalValue, mIntervalUnit, mIntervalMapUnitScale );
  const double alongValue = ddDouble( this, QStringLiteral( "offset_along_line" ), context, mOffsetAlongLine );
  double along = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, alongValue, mOffsetAlongLineUnit, mOffsetAlongLineMapUnitScale );
  // A tiny interval would draw without end: one marker a pixel at most.
  if ( !std::isfinite( interval ) || interval <= 0 )
    return;
  if ( !std::isfinite( along ) || along < 0 )
    along = 0;
  // For an interval of 0.2 the step becomes 1. The callback answers false once rendering has been
  // cancelled, which ends the walk in the middle of a line.
  intervalPlaces( points, std::max( interval, 1.0 ), along, [&]( QPointF point, double angle ) {
    renderMarker( point, angle, context );
    return !rc.renderingStopped();
  } );
}

double OrvMarkerLineSymbolLayerV2::markerAngle( const QPolygonF &points, bool isRing, int vertex )
{
  return vertexAngle( points, isRing, vertex );
}

// Negative and non-finite offsets become 0, which the callers take to mean that the marker stays
// at its normal place.
double OrvMarkerLineSymbolLayerV2::offsetAlongLinePx( OrvSymbolV2RenderContext &context ) const
{
  const double value = ddDouble( this, QStringLiteral( "offset_along_line" ), context, mOffsetAlongLine );
  const double along = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), value, mOffsetAlongLineUnit, mOffsetAlongLineMapUnitScale );
  return std::isfinite( along ) && along > 0 ? along : 0.0;
}

void OrvMarkerLineSymbolLayerV2::renderPolylineVertex( const QPolygonF &points, OrvSymbolV2RenderContext &context, Placement placement )
{
  if ( !mMarker )
    return;
  // The first marker moves forward along the line by the offset along it,
  // the last one back from the end.
  const double along = placement == FirstVertex || placement == LastVertex ? offsetAlongLinePx( context ) : 0.0;
  if ( along > 0 && points.size() >= 2 )
  {
    // The last vertex is handled by walking the reversed line from its new start. For (0,0) to
    // (10,0) with an offset of 2, this lands on (8,0) with angle 180, and the extra half turn
    // gives 360, the direction of the original line. An offset longer than the line draws nothing.
    QPolygonF line = points;
    if ( placement == LastVertex )
      std::reverse( line.begin(), line.end() );
    const double turn = placement == LastVertex ? 180.0 : 0.0;
    intervalPlaces( line, std::numeric_limits<double>::infinity(), along, [&]( QPointF point, double angle ) {
      renderMarker( point, angle + turn, context );
      return false;
    } );
    return;
  }
  vertexPlaces( points, placement, [&]( QPointF point, double angle ) {
    renderMarker( point, angle, context );
    return !context.renderContext().renderingStopped();
  } );
}

void OrvMarkerLineSymbolLayerV2::renderPolylineCentral( const QPolygonF &points, OrvSymbolV2RenderContext &context )
{
  if ( !mMarker )
    return;
  // The offset along the line moves the marker forward from the middle.
  const double along = offsetAlongLinePx( context );
  if ( along > 0 && points.size() >= 2 )
  {
    double total = 0;
    for ( int i = 1; i < points.size(); ++i )
      total += QLineF( points[i - 1], points[i] ).length();
    // On a line of length 10 with an offset of 2, the marker goes at 7. If the offset is more than
    // half the length, the place is past the end and nothing is drawn.
    intervalPlaces( points, std::numeric_limits<double>::infinity(), total / 2.0 + along, [&]( QPointF point, double angle ) {
      renderMarker( point, angle, context );
      return false;
    } );
    return;
  }
  centralPlace( points, [&]( QPointF point, double angle ) {
    renderMarker( point, angle, context );
    return true;
  } );
}

// Works on the feature's geometry in map coordinates rather than on painter points, and repeats
// the placement with lengths in drawing units. True means the geometry was of a kind that could be
// handled, even if no marker was placed.
bool OrvMarkerLineSymbolLayerV2::writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName,
                                           OrvSymbolV2RenderContext &context, QPointF shift ) const
{
  const OrvFeature *feature = context.feature();
  const OrvGeometry *geometry = feature ? feature->constGeometry() : nullptr;
  if ( !mMarker || !geometry || geometry->isEmpty() )
    return false;

  // The lines the markers go along: the line's parts, or every ring of a polygon.
  QVector<OrvPolyline> lines;
  switch ( geometry->type() )
  {
    case Orvo::Line:
      if ( geometry->isMultipart() )
        lines = geometry->asMultiPolyline();
      else
        lines << geometry->asPolyline();
      break;
    case Orvo::Polygon:
    {
      const OrvMultiPolygon parts = geometry->isMultipart() ? geometry->asMultiPolygon() : OrvMultiPolygon() << geometry->asPolygon();
      // A polygon is a list of rings, so appending it adds the outer and inner rings as separate
      // lines.
      for ( const OrvPolygon &polygon : parts )
        lines += polygon;
      break;
    }
    default:
      return false;
  }

  // Lengths in drawing units, as the marker layers reckon them.
  auto toDrawing = [&]( double value, OrvSymbolV2::OutputUnit unit, const OrvMapUnitScale &scale ) {
    if ( !std::isfinite( value ) )
      return 0.0;
    if ( unit == OrvSymbolV2::MM && std::isfinite( mmMapUnitScaleFactor ) && mmMapUnitScaleFactor > 0 )
      return value * mmMapUnitScaleFactor;
    return e.toDrawingUnits( value, unit, scale );
  };
  const double offset = toDrawing( ddDouble( this, QStringLiteral( "offset" ), context, mOffset ), mOffsetUnit, mOffsetMapUnitScale );
  const Placement placement = placementFor( context );
  const double interval = toDrawing( ddDouble( this, QStringLiteral( "interval" ), context, mInterval ), mIntervalUnit, mIntervalMapUnitScale );
  double along = toDrawing( ddDouble( this, QStringLiteral( "offset_along_line" ), context, mOffsetAlongLine ),
                            mOffsetAlongLineUnit, mOffsetAlongLineMapUnitScale );
  if ( !std::isfinite( along ) || along < 0 )
    along = 0;
  // As drawn: one marker a pixel at most.
  const double pixel = e.mapUnitsPerPixel();
  const double step = std::isfinite( pixel ) && pixel > 0 ? std::max( interval, pixel ) : interval;

  // Each marker is written as a point feature of its own (the attributes
  // stay the feature's for data-defined settings), turned with the line.
  OrvFeature markerFeature( *feature );
  OrvSymbolV2RenderContext markerContext( context.renderContext(), mMarker->outputUnit(), mMarker->alpha(), context.selected(),
                                          context.renderHints(), &markerFeature, context.fields(), mMarker->mapUnitScale() );
  const OrvSymbolLayerV2List markerLayers = mMarker->symbolLayers();
  // The placement runs on screen axes (y down), the drawing's y grows upwards.
  auto place = [&]( QPointF screenPoint, double angle ) {
    // Undoes the flip made when the points were collected: a map point (5,7) is walked as (5,-7)
    // and written at (5,7) again.
    const OrvPoint point( screenPoint.x(), -screenPoint.y() );
    markerFeature.setGeometry( OrvGeometry::fromPoint( point ) );
    mMarker->setLineAngle( mRotateMarker ? angle : 0.0 );
    for ( OrvSymbolLayerV2 *layer : markerLayers )
      if ( !layer->writeDxf( e, mmMapUnitScaleFactor, layerName, markerContext, shift ) )
        e.writePoint( layerName, layer->dxfColor( markerContext ), OrvPoint( point.x() + shift.x(), point.y() + shift.y() ) );
    return true;
  };

  for ( const OrvPolyline &line : std::as_const( lines ) )
  {
    QPolygonF points;
    points.reserve( line.size() );
    // Flipping y lets the shared helpers and offsetLine see the line as they do on screen, so the
    // angles turn clockwise.
    for ( const OrvPoint &p : line )
      points << QPointF( p.x(), -p.y() );
    if ( !qFuzzyIsNull( offset ) )
      points = offsetLine( points, offset );
    switch ( placement )
    {
      case Interval:
        // A step of 0 would never advance in intervalPlaces and the export would hang.
        if ( std::isfinite( step ) && step > 0 )
          intervalPlaces( points, step, along, place );
        break;
      case CentralPoint:
        centralPlace( points, place );
        break;
      case Vertex:
      case CurvePoint:
        vertexPlaces( points, Vertex, place );
        break;
      case FirstVertex:
      case LastVertex:
        vertexPlaces( points, placement, place );
        break;
    }
  }
  // The marker belongs to the layer and outlives the export, so the last line angle must not stay
  // on it.
  mMarker->setLineAngle( 0.0 );
  return true;
}

OrvStringMap OrvMarkerLineSymbolLayerV2::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[QStringLiteral( "rotate" )] = mRotateMarker ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  // Seventeen significant digits are enough for a double to be read back exactly.
  map[QStringLiteral( "interval" )] = QString::number( mInterval, 'g', 17 );
  map[QStringLiteral( "interval_unit" )] = U::encodeOutputUnit( mIntervalUnit );
  map[QStringLiteral( "interval_map_unit_scale" )] = U::encodeMapUnitScale( mIntervalMapUnitScale );
  map[QStringLiteral( "offset" )] = QString::number( mOffset, 'g', 17 );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "offset_along_line" )] = QString::number( mOffsetAlongLine, 'g', 17 );
  map[QStringLiteral( "offset_along_line_unit" )] = U::encodeOutputUnit( mOffsetAlongLineUnit );
  map[QStringLiteral( "offset_along_line_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetAlongLineMapUnitScale );
  map[QStringLiteral( "placement" )] = QLatin1String( PLACEMENT_NAMES[mPlacement] );
  // The width is the marker's size, kept with the marker; its unit and scale are the layer's.
  map[QStringLiteral( "line_width_unit" )] = U::encodeOutputUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = U::encodeMapUnitScale( mWidthMapUnitScale );
  saveDataDefinedProperties( map );
  return map;
}

OrvMarkerLineSymbolLayerV2 *OrvMarkerLineSymbolLayerV2::clone() const
{
  OrvMarkerLineSymbolLayerV2 *l = new OrvMarkerLineSymbolLayerV2( *this );
  // The copy constructor leaves the paint effect to this separate step, so a clone should be made
  // here rather than by copying alone.
  copyPaintEffect( l );
  return l;
}

void OrvMarkerLineSymbolLayerV2::toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const
{
  QDomElement symbolizer = doc.createElement( QStringLiteral( "se:LineSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizer.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizer );
  QDomElement stroke = doc.createElement( QStringLiteral( "se:Stroke" ) );
  symbolizer.appendChild( stroke );
  QDomElement graphicStroke = doc.createElement( QStringLiteral( "se:GraphicStroke" ) );
  stroke.appendChild( graphicStroke );
  if ( mMarker )
    for ( OrvSymbolLayerV2 *l : mMarker->symbolLayers() )
      if ( OrvMarkerSymbolLayerV2 *m = dynamic_cast<OrvMarkerSymbolLayerV2 *>( l ) )
      {
        QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
        graphicStroke.appendChild( graphic );
        m->writeSldMarker( doc, graphic, props );
        break;
      }
  QDomElement gap = doc.createElement( QStringLiteral( "se:Gap" ) );
  // The interval is converted from its own unit to the one the properties ask for, as is the
  // offset below.
  gap.appendChild( doc.createTextNode( sldNumber( OrvSymbolLayerV2Utils::rescaleUom( mInterval, mIntervalUnit, props ) ) ) );
  graphicStroke.appendChild( gap );
  if ( !qFuzzyIsNull( mOffset ) )
  {
    QDomElement offset = doc.createElement( QStringLiteral( "se:PerpendicularOffset" ) );
    offset.appendChild( doc.createTextNode( sldNumber( OrvSymbolLayerV2Utils::rescaleUom( mOffset, mOffsetUnit, props ) ) ) );
    symbolizer.appendChild( offset );
  }
}

OrvSymbolV2 *OrvMarkerLineSymbolLayerV2::subSymbol()
{
  return mMarker;
}

bool OrvMarkerLineSymbolLayerV2::setSubSymbol( OrvSymbolV2 *symbol )
{
  // The type is checked before the static_cast further down, which would not notice a wrong one.
  if ( !symbol || symbol->type() != OrvSymbolV2::Marker )
  {
    delete symbol;
    return false;
  }
  // Passing the marker already held is allowed; deleting it first would leave mMarker dangling.
  if ( symbol != mMarker )
  {
    delete mMarker;
    mMarker = static_cast<OrvMarkerSymbolV2 *>( symbol );
  }
  // Keeps the layer's stored colour in step with the new marker.
  mColor = mMarker->color();
  return true;
}

void OrvMarkerLineSymbolLayerV2::setWidth( double width )
{
  if ( mMarker )
    mMarker->setSize( width );
}

double OrvMarkerLineSymbolLayerV2::width() const
{
  return mMarker ? mMarker->size() : 0.0;
}

double OrvMarkerLineSymbolLayerV2::estimateMaxBleed() const
{
  // The offset can go to either side of the line, so its absolute value is what adds to the
  // marker's reach.
  return ( mMarker ? OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mMarker ) : 0.0 ) + std::fabs( mOffset );
}

void OrvMarkerLineSymbolLayerV2::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvLineSymbolLayerV2::setOutputUnit( unit );
  mIntervalUnit = unit;
  mOffsetAlongLineUnit = unit;
  if ( mMarker )
    mMarker->setOutputUnit( unit );
}

// Reports one unit only if the offset, the interval, the offset along the line and the marker
// agree. With the offset in millimetres and the interval in another unit, the answer is Mixed.
OrvSymbolV2::OutputUnit OrvMarkerLineSymbolLayerV2::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = mOffsetUnit;
  if ( mIntervalUnit != unit || mOffsetAlongLineUnit != unit || ( mMarker && mMarker->outputUnit() != unit ) )
    return OrvSymbolV2::Mixed;
  return unit;
}

void OrvMarkerLineSymbolLayerV2::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvLineSymbolLayerV2::setMapUnitScale( scale );
  mIntervalMapUnitScale = scale;
  mOffsetAlongLineMapUnitScale = scale;
  if ( mMarker )
    mMarker->setMapUnitScale( scale );
}

OrvMapUnitScale OrvMarkerLineSymbolLayerV2::mapUnitScale() const
{
  if ( mOffsetMapUnitScale == mIntervalMapUnitScale && mOffsetMapUnitScale == mOffsetAlongLineMapUnitScale
       && ( !mMarker || mMarker->mapUnitScale() == mOffsetMapUnitScale ) )
    return mOffsetMapUnitScale;
  // Scales that differ have no common value, so a default one is returned.
  return OrvMapUnitScale();
}

QSet<QString> OrvMarkerLineSymbolLayerV2::usedAttributes() const
{
  // The marker can have data-defined settings of its own, so its attributes are added to those of
  // the layer.
  QSet<QString> attributes = OrvSymbolLayerV2::usedAttributes();
  if ( mMarker )
    attributes.unite( mMarker->usedAttributes() );
  return attributes;
}

void OrvMarkerLineSymbolLayerV2::setDataDefinedProperty( const QString &property, OrvDataDefined *dataDefined )
{
  OrvSymbolLayerV2::setDataDefinedProperty( property, dataDefined );
}
