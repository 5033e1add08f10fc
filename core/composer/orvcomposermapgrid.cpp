/*
 * Builds the lines of a coordinate grid over a composer map, in item millimetres, and paints them
 * with an optional frame and coordinate labels. Drawing runs in one direction: settings give the
 * lines, the lines are cut with the four map sides, and those crossings place the frame divisions
 * and the labels. Measuring how far a grid reaches past the map takes the same path up to the
 * labels, so the two must change together. Per-side settings sit in arrays of four indexed by the
 * side's enum value. The stack class is a typed layer over the general item stack that admits
 * grids and combines their reach.
 */
#include "composer/orvcomposermapgrid.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "crs/orvcoordinatetransform.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "rendering/orvrendercontext.h"
#include "runtime/orvexception.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

namespace
{
  // Points along a graticule line, and along each side of the map when its
  // extent is carried into the grid's CRS.
  const int CURVE_SAMPLES = 64;

  //! The side's outward normal on the page (y down).
  QPointF outward( OrvComposerMapGrid::BorderSide side )
  {
    switch ( side )
    {
      case OrvComposerMapGrid::Left:
        return QPointF( -1, 0 );
      case OrvComposerMapGrid::Right:
        return QPointF( 1, 0 );
      case OrvComposerMapGrid::Bottom:
        return QPointF( 0, 1 );
      case OrvComposerMapGrid::Top:
        return QPointF( 0, -1 );
    }
    // Reached just for a value outside the enum; a zero normal moves nothing off the side.
    return QPointF( 0, 0 );
  }

  // The bit is picked by name, so the flag values need not follow the numbering of BorderSide.
  OrvComposerMapGrid::FrameSideFlag flagOf( OrvComposerMapGrid::BorderSide side )
  {
    switch ( side )
    {
      case OrvComposerMapGrid::Left:
        return OrvComposerMapGrid::FrameLeft;
      case OrvComposerMapGrid::Right:
        return OrvComposerMapGrid::FrameRight;
      case OrvComposerMapGrid::Bottom:
        return OrvComposerMapGrid::FrameBottom;
      case OrvComposerMapGrid::Top:
        return OrvComposerMapGrid::FrameTop;
    }
    return OrvComposerMapGrid::FrameLeft;
  }

  // Clamps the side to 0..3 so that a stray enum value cannot index past the per-side arrays: 7
  // becomes 3, -1 becomes 0.
  int sideIndex( OrvComposerMapGrid::BorderSide side )
  {
    return std::max( 0, std::min( 3, static_cast<int>( side ) ) );
  }

  //! The first and last multiples of \a interval (shifted by \a offset) within [min, max]; false when there are too many.
  bool steps( double min, double max, double interval, double offset, QList<double> &values )
  {
    // Returns true with an empty list when the range simply holds no multiple, so callers must not
    // read an empty list as failure.
    values.clear();
    // Written as a negated comparison so that a NaN interval is refused too, along with zero and
    // negative ones.
    if ( !( interval > 0 ) || !std::isfinite( interval ) || !std::isfinite( min ) || !std::isfinite( max ) || !std::isfinite( offset ) )
      return false;
    // Multiples are counted from the offset. With min 12, max 47, interval 10 and offset 3, first
    // is ceil(0.9) = 1 and last is floor(4.4) = 4, which gives 13, 23, 33 and 43.
    const double first = std::ceil( ( min - offset ) / interval );
    const double last = std::floor( ( max - offset ) / interval );
    if ( !std::isfinite( first ) || !std::isfinite( last ) || last - first > OrvComposerMapGrid::MAX_LINES )
      return false;
    // Each value is computed from k rather than by adding the interval to the one before, so
    // rounding errors do not build up across the range.
    for ( double k = first; k <= last; k += 1 )
      values << k * interval + offset;
    return true;
  }
}

// The grid stack

OrvComposerMapGridStack::OrvComposerMapGridStack( OrvComposerMap *map )
  : OrvComposerMapItemStack( map )
{
}

OrvComposerMapGridStack::OrvComposerMapGridStack( const OrvComposerMapGridStack &other )
  : OrvComposerMapItemStack( other )
{
  copyItems( other );
}

// Goes straight to the base class, since the parameter type already guarantees what the addItem()
// override has to check.
void OrvComposerMapGridStack::addGrid( OrvComposerMapGrid *grid )
{
  OrvComposerMapItemStack::addItem( grid );
}

// Anything that is not a grid, null included, is ignored and the caller gets no sign of it. The
// typed accessors below count on this when they cast items back to grids.
void OrvComposerMapGridStack::addItem( OrvComposerMapItem *item )
{
  if ( OrvComposerMapGrid *grid = qobject_cast<OrvComposerMapGrid *>( item ) )
    OrvComposerMapItemStack::addItem( grid );
}

void OrvComposerMapGridStack::removeGrid( const QString &gridId )
{
  removeItem( gridId );
}

void OrvComposerMapGridStack::moveGridUp( const QString &gridId )
{
  moveItemUp( gridId );
}

void OrvComposerMapGridStack::moveGridDown( const QString &gridId )
{
  moveItemDown( gridId );
}

// The cast passes a null on, so callers have to test the result.
const OrvComposerMapGrid *OrvComposerMapGridStack::constGrid( const QString &gridId ) const
{
  return qobject_cast<const OrvComposerMapGrid *>( constItem( gridId ) );
}

OrvComposerMapGrid *OrvComposerMapGridStack::grid( const QString &gridId ) const
{
  return qobject_cast<OrvComposerMapGrid *>( item( gridId ) );
}

OrvComposerMapGrid *OrvComposerMapGridStack::grid( const int index ) const
{
  return qobject_cast<OrvComposerMapGrid *>( item( index ) );
}

// The cast result is dereferenced without a test: idx must name an existing item, and that item
// must be a grid.
OrvComposerMapGrid &OrvComposerMapGridStack::operator[]( int idx )
{
  return *qobject_cast<OrvComposerMapGrid *>( &OrvComposerMapItemStack::operator[]( idx ) );
}

QList<OrvComposerMapGrid *> OrvComposerMapGridStack::asList() const
{
  return itemsOf<OrvComposerMapGrid>();
}

// The tag has to stay the same as the element name that OrvComposerMapGrid::writeXML() creates, or
// saved grids are not found again.
bool OrvComposerMapGridStack::readXML( const QDomElement &elem, const QDomDocument &doc )
{
  return readItemsOf<OrvComposerMapGrid>( QStringLiteral( "ComposerMapGrid" ), elem, doc );
}

// Takes the largest reach per side, not the sum, because the grids share the same map edges.
// Reaches of top 3, left 1 and top 2, left 5 combine to top 3, left 5.
void OrvComposerMapGridStack::calculateMaxGridExtension( double &top, double &right, double &bottom, double &left ) const
{
  top = right = bottom = left = 0;
  for ( OrvComposerMapGrid *g : asList() )
  {
    if ( !g->enabled() )
      continue;
    double t = 0, r = 0, b = 0, l = 0;
    g->calculateMaxExtension( t, r, b, l );
    top = std::max( top, t );
    right = std::max( right, r );
    bottom = std::max( bottom, b );
    left = std::max( left, l );
  }
}

// One margin that is wide enough for whichever side reaches furthest.
double OrvComposerMapGridStack::maxGridExtension() const
{
  double top, right, bottom, left;
  calculateMaxGridExtension( top, right, bottom, left );
  return std::max( std::max( top, right ), std::max( bottom, left ) );
}

// The grid

OrvComposerMapGrid::OrvComposerMapGrid( const QString &name, OrvComposerMap *map )
  : OrvComposerMapItem( name, map )
{
  // Default symbols, so that a new grid can be drawn before one is set. The flat cap makes a line
  // stop at its end point instead of running half a pen width past it.
  mGridLineSymbol.reset( OrvLineSymbolV2::createSimple( { { QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) },
    { QStringLiteral( "width" ), QStringLiteral( "0.3" ) }, { QStringLiteral( "capstyle" ), QStringLiteral( "flat" ) } } ) );
  mGridMarkerSymbol.reset( OrvMarkerSymbolV2::createSimple( { { QStringLiteral( "name" ), QStringLiteral( "circle" ) },
    { QStringLiteral( "size" ), QStringLiteral( "2" ) }, { QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) } } ) );
  mGridAnnotationFont.setPointSizeF( 8 );
}

OrvComposerMapGrid::~OrvComposerMapGrid() = default;

// A zero, negative or non-finite interval is ignored and the earlier one stays. readXML() takes
// this into account by clearing the intervals before it calls the setters.
void OrvComposerMapGrid::setIntervalX( const double interval )
{
  if ( interval > 0 && std::isfinite( interval ) )
    mGridIntervalX = interval;
}

void OrvComposerMapGrid::setIntervalY( const double interval )
{
  if ( interval > 0 && std::isfinite( interval ) )
    mGridIntervalY = interval;
}

// Unlike an interval, an offset may be zero or negative; it just has to be finite.
void OrvComposerMapGrid::setOffsetX( const double offset )
{
  if ( std::isfinite( offset ) )
    mGridOffsetX = offset;
}

void OrvComposerMapGrid::setOffsetY( const double offset )
{
  if ( std::isfinite( offset ) )
    mGridOffsetY = offset;
}

// Stores a clone, so the caller keeps its own symbol and later changes to it do not reach the
// grid. Null clears the symbol, after which the Solid and Cross styles draw no lines.
void OrvComposerMapGrid::setLineSymbol( OrvLineSymbolV2 *symbol )
{
  mGridLineSymbol.reset( symbol ? static_cast<OrvLineSymbolV2 *>( symbol->clone() ) : nullptr );
}

// Clones like setLineSymbol(); with null, the Markers style draws nothing.
void OrvComposerMapGrid::setMarkerSymbol( OrvMarkerSymbolV2 *symbol )
{
  mGridMarkerSymbol.reset( symbol ? static_cast<OrvMarkerSymbolV2 *>( symbol->clone() ) : nullptr );
}

// Changes the grid's own copy of the symbol. Without a line symbol the width is dropped, not
// remembered for a later one.
void OrvComposerMapGrid::setGridLineWidth( const double width )
{
  if ( mGridLineSymbol && std::isfinite( width ) && width >= 0 )
    mGridLineSymbol->setWidth( width );
}

void OrvComposerMapGrid::setGridLineColor( const QColor &color )
{
  if ( mGridLineSymbol )
    mGridLineSymbol->setColor( color );
}

void OrvComposerMapGrid::setAnnotationDisplay( const DisplayMode display, const BorderSide border )
{
  mAnnotationDisplays[sideIndex( border )] = display;
}

OrvComposerMapGrid::DisplayMode OrvComposerMapGrid::annotationDisplay( const BorderSide border ) const
{
  return mAnnotationDisplays[sideIndex( border )];
}

void OrvComposerMapGrid::setAnnotationPosition( const AnnotationPosition position, const BorderSide border )
{
  mAnnotationPositions[sideIndex( border )] = position;
}

OrvComposerMapGrid::AnnotationPosition OrvComposerMapGrid::annotationPosition( const BorderSide border ) const
{
  return mAnnotationPositions[sideIndex( border )];
}

void OrvComposerMapGrid::setAnnotationDirection( const AnnotationDirection direction, const BorderSide border )
{
  mAnnotationDirections[sideIndex( border )] = direction;
}

// Sets all four sides at once; the overload with a border changes one.
void OrvComposerMapGrid::setAnnotationDirection( const AnnotationDirection direction )
{
  for ( AnnotationDirection &d : mAnnotationDirections )
    d = direction;
}

OrvComposerMapGrid::AnnotationDirection OrvComposerMapGrid::annotationDirection( const BorderSide border ) const
{
  return mAnnotationDirections[sideIndex( border )];
}

// Drops the parsed expression together with the old text, so that annotationText() parses the new
// one at its next use. Assigning the string alone would leave the old expression in force.
void OrvComposerMapGrid::setAnnotationExpression( const QString &expression )
{
  mGridAnnotationExpressionString = expression;
  mGridAnnotationExpression.reset();
}

void OrvComposerMapGrid::setFrameSideFlag( const FrameSideFlag flag, bool on )
{
  if ( on )
    mGridFrameSides |= flag;
  else
    mGridFrameSides &= ~FrameSideFlags( flag );
}

void OrvComposerMapGrid::setFrameDivisions( const DisplayMode divisions, const BorderSide border )
{
  mFrameDivisions[sideIndex( border )] = divisions;
}

OrvComposerMapGrid::DisplayMode OrvComposerMapGrid::frameDivisions( const BorderSide border ) const
{
  return mFrameDivisions[sideIndex( border )];
}

// Any blend mode other than plain source-over counts as an advanced effect.
bool OrvComposerMapGrid::usesAdvancedEffects() const
{
  return mBlendMode != QPainter::CompositionMode_SourceOver;
}

// The caller owns the returned context; annotationText() holds it in a unique_ptr. The two grid
// variables get placeholder values here, so that their names exist even where no particular line
// is being labelled. annotationText() appends a further scope with the real number and axis.
OrvExpressionContext *OrvComposerMapGrid::createExpressionContext() const
{
  OrvExpressionContext *context = composerMap() ? composerMap()->createExpressionContext() : OrvComposerObject::createExpressionContext();
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( tr( "Grid" ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "grid_number" ), 0, true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "grid_axis" ), QStringLiteral( "x" ), true ) );
  context->appendScope( scope );
  return context;
}

// Works in one of three ways: page units, a graticule in another CRS, or plain map coordinates.
// False means that no grid can be made from the settings or the map; true may still come with an
// empty list. Callers should not use the lines after false.
bool OrvComposerMapGrid::gridLines( QList<GridLine> &lines ) const
{
  lines.clear();
  const OrvComposerMap *map = composerMap();
  if ( !map )
    return false;
  const double w = map->rect().width(), h = map->rect().height();
  // The size is a divisor in mapPoint below, so an empty map has to stop here. The negated form
  // also catches NaN.
  if ( !( w > 0 ) || !( h > 0 ) )
    return false;

  // Item millimetres of a grid coordinate, and the coordinate written for it.
  std::function<QPointF( double, double )> toItem;
  // Filled in by the graticule and map coordinate branches; the page unit branch returns before
  // they are read.
  double xmin, xmax, ymin, ymax;
  // Two points, the ends, are enough while grid lines stay straight; the graticule branch raises
  // this.
  int samples = 2;
  std::unique_ptr<OrvCoordinateTransform> transform;
  // The corners are used in the order top left, top right, bottom right, bottom left, as seen on
  // the page. mapPoint and the walk around the outline both depend on it.
  const QPolygonF visible = map->visibleExtentPolygon();
  const OrvCoordinateReferenceSystem mapCrs = map->crs();

  if ( mGridUnit != MapUnit )
  {
    // Lines every interval across the item; their coordinates are the map's beneath them.
    const double factor = mGridUnit == CM ? 10.0 : 1.0;
    // Interval and offset are scaled to millimetres first. With CM, an interval of 2 on an item
    // 100 wide gives x lines at 0, 20, 40, 60, 80 and 100.
    QList<double> xs, ys;
    if ( !steps( 0, w, mGridIntervalX * factor, mGridOffsetX * factor, xs ) || !steps( 0, h, mGridIntervalY * factor, mGridOffsetY * factor, ys ) )
      return false;
    // Blends along the top edge and down the left edge of the visible polygon, which also holds
    // for a rotated map. For px = w / 4 and py = h / 2 the result is the top left corner plus a
    // quarter of the top edge and half of the left edge.
    const auto mapPoint = [&visible, w, h]( double px, double py )
    {
      return visible.at( 0 ) + ( visible.at( 1 ) - visible.at( 0 ) ) * ( px / w ) + ( visible.at( 3 ) - visible.at( 0 ) ) * ( py / h );
    };
    // Each line carries a single value, read at its top end, so the labels at both of its ends
    // show the same number.
    for ( double x : qAsConst( xs ) )
      lines << GridLine{ QPolygonF() << QPointF( x, 0 ) << QPointF( x, h ), mapPoint( x, 0 ).x(), Longitude };
    // For horizontal lines the value is the map y at the left end.
    for ( double y : qAsConst( ys ) )
      lines << GridLine{ QPolygonF() << QPointF( 0, y ) << QPointF( w, y ), mapPoint( 0, y ).y(), Latitude };
    return true;
  }

  // Taken when both systems are known and differ. With no grid CRS set, or the same one as the
  // map, the lines follow map coordinates directly.
  if ( mCRS.isValid() && mapCrs.isValid() && !( mCRS == mapCrs ) )
  {
    // A graticule: the map's outline carried into the grid's CRS gives its range.
    transform.reset( new OrvCoordinateTransform( mapCrs, mCRS ) );
    // Starts as an empty rectangle that grows with each usable point.
    OrvRectangle range;
    range.setMinimal();
    bool any = false;
    for ( int side = 0; side < 4; ++side )
    {
      // The modulo closes the outline: side 3 runs from the last corner back to corner 0.
      const QPointF a = visible.at( side ), b = visible.at( ( side + 1 ) % 4 );
      for ( int i = 0; i <= CURVE_SAMPLES; ++i )
      {
        // A straight map side is usually a curve in the other CRS and can bulge past its corners,
        // so corners alone could give too small a range. The parameter runs from 0 to 1 with both
        // ends included; i = 16 is a quarter of the way.
        const QPointF p = a + ( b - a ) * ( double( i ) / CURVE_SAMPLES );
        try
        {
          // A point that cannot be transformed throws and is passed over, so a map that partly
          // leaves the area of the projection still gets a range from the rest of its outline.
          const OrvPoint g = transform->transform( p.x(), p.y() );
          if ( std::isfinite( g.x() ) && std::isfinite( g.y() ) )
          {
            range.combineExtentWith( g.x(), g.y() );
            any = true;
          }
        }
        catch ( const OrvCsException & )
        {
        }
      }
    }
    // Without a single usable point the range is still the empty starting rectangle and must not
    // be read.
    if ( !any )
      return false;
    xmin = range.xMinimum();
    xmax = range.xMaximum();
    ymin = range.yMinimum();
    ymax = range.yMaximum();
    // Grid lines bend when carried back to the map, so they are drawn through many points.
    samples = CURVE_SAMPLES;
    // std::function needs a copyable callable, so the lambda holds a plain pointer. The unique_ptr
    // outside keeps the transform alive for as long as toItem is called in this method.
    OrvCoordinateTransform *ct = transform.get();
    toItem = [ct, map]( double x, double y )
    {
      try
      {
        // The transform was built from map to grid, hence the reverse direction here.
        const OrvPoint p = ct->transform( x, y, OrvCoordinateTransform::ReverseTransform );
        if ( std::isfinite( p.x() ) && std::isfinite( p.y() ) )
          return map->mapToItemCoords( QPointF( p.x(), p.y() ) );
      }
      catch ( const OrvCsException & )
      {
      }
      // NaN marks a point that has no place on the map; addLine leaves such points out.
      return QPointF( qQNaN(), qQNaN() );
    };
  }
  else
  {
    // The bounding box of a rotated map is larger than what is visible, so some lines start or end
    // outside the item. drawLines() clips them, and sideCrossings() finds where they pass the real
    // edges. In map coordinates top() is the smaller y.
    const QRectF bounds = visible.boundingRect();
    xmin = bounds.left();
    xmax = bounds.right();
    ymin = bounds.top();
    ymax = bounds.bottom();
    toItem = [map]( double x, double y ) { return map->mapToItemCoords( QPointF( x, y ) ); };
  }

  QList<double> xs, ys;
  // If either axis fails, for example with too many lines, the other one is given up as well.
  if ( !steps( xmin, xmax, mGridIntervalX, mGridOffsetX, xs ) || !steps( ymin, ymax, mGridIntervalY, mGridOffsetY, ys ) )
    return false;
  const auto addLine = [&]( bool vertical, double value )
  {
    QPolygonF line;
    for ( int i = 0; i < samples; ++i )
    {
      // Dividing by samples - 1 puts the last point exactly on the far end: two samples give t = 0
      // and 1, 64 samples give 63 equal steps.
      const double t = double( i ) / ( samples - 1 );
      const QPointF p = vertical ? toItem( value, ymin + ( ymax - ymin ) * t ) : toItem( xmin + ( xmax - xmin ) * t, value );
      if ( std::isfinite( p.x() ) && std::isfinite( p.y() ) )
        line << p;
    }
    // A single point makes no segment. The stored value stays in the grid's own coordinates, since
    // that is what the label shows, while the points are item millimetres.
    if ( line.size() >= 2 )
      lines << GridLine{ line, value, vertical ? Longitude : Latitude };
  };
  for ( double x : qAsConst( xs ) )
    addLine( true, x );
  for ( double y : qAsConst( ys ) )
    addLine( false, y );
  return true;
}

// Returns one entry per place where a line meets a map side. On an item 100 by 50, the line x = 20
// gives Bottom at (20, 50) and Top at (20, 0).
QList<OrvComposerMapGrid::SideCrossing> OrvComposerMapGrid::sideCrossings( const QList<GridLine> &lines ) const
{
  QList<SideCrossing> crossings;
  const OrvComposerMap *map = composerMap();
  if ( !map )
    return crossings;
  const double w = map->rect().width(), h = map->rect().height();
  // The order must be that of BorderSide, because the array index is cast to a side below. Item y
  // runs downwards, so the top side is at y = 0.
  const QLineF sides[4] = { QLineF( 0, 0, 0, h ), QLineF( w, 0, w, h ), QLineF( 0, h, w, h ), QLineF( 0, 0, w, 0 ) };
  for ( const GridLine &line : lines )
  {
    for ( int i = 0; i + 1 < line.line.size(); ++i )
    {
      const QLineF segment( line.line.at( i ), line.line.at( i + 1 ) );
      for ( int s = 0; s < 4; ++s )
      {
        QPointF at;
        // Accepts just those points that lie within both segments. A line running along a side is
        // parallel to it and does not cross it, but still meets the two neighbouring sides at the
        // corners.
        if ( segment.intersects( sides[s], &at ) != QLineF::BoundedIntersection )
          continue;
        // A line through a corner, or a segment ending on a side, crosses it once.
        bool seen = false;
        // The point is compared as well as the line, so a curve that meets the same side at two
        // separate places keeps both crossings.
        for ( const SideCrossing &c : qAsConst( crossings ) )
          seen = seen || ( c.side == s && c.value == line.value && c.coordinate == line.coordinate && QLineF( c.point, at ).length() < 1e-6 );
        if ( !seen )
          crossings << SideCrossing{ static_cast<BorderSide>( s ), at, line.value, line.coordinate };
      }
    }
  }
  return crossings;
}

// Serves both the labels and the frame divisions; the caller passes the matching array of per-side
// modes.
bool OrvComposerMapGrid::shownOn( BorderSide side, AnnotationCoordinate coordinate, const DisplayMode modes[4] ) const
{
  switch ( modes[sideIndex( side )] )
  {
    case ShowAll:
      return true;
    case LatitudeOnly:
      return coordinate == Latitude;
    case LongitudeOnly:
      return coordinate == Longitude;
    case HideAll:
      return false;
  }
  // A mode outside the enum is treated like ShowAll.
  return true;
}

// Later parts are painted over earlier ones: lines first, then the frame, then the labels.
void OrvComposerMapGrid::draw( QPainter *painter )
{
  OrvComposerMap *map = composerMap();
  if ( !painter || !map || !mEnabled )
    return;
  QList<GridLine> lines;
  // On failure the frame is skipped too, even a plain LineBorder, which uses no crossings.
  if ( !gridLines( lines ) )
    return;
  const QList<SideCrossing> crossings = sideCrossings( lines );

  painter->save();
  // Set between save() and restore(), so the blend mode covers all three parts and does not leak
  // to whatever is painted next.
  painter->setCompositionMode( mBlendMode );
  drawLines( painter, lines );
  if ( mGridFrameStyle != NoFrame )
    drawFrame( painter, crossings );
  if ( mShowGridAnnotation )
    drawAnnotations( painter, crossings );
  painter->restore();
}

// The map is used without a null test here and in drawFrame(), because draw() has already made it.
void OrvComposerMapGrid::drawLines( QPainter *painter, const QList<GridLine> &lines )
{
  const OrvComposerMap *map = composerMap();
  const QRectF mapRect( 0, 0, map->rect().width(), map->rect().height() );
  painter->save();
  // Intersecting keeps any clip the caller has set. The restore() at the end lifts this one, since
  // the frame and the labels have to reach outside the map.
  painter->setClipRect( mapRect, Qt::IntersectClip );
  painter->setRenderHint( QPainter::Antialiasing, true );
  OrvRenderContext context = symbolContext( painter );

  // Each symbol has to be started before and stopped after its batch of rendering calls. A style
  // that matches neither branch, such as FrameAnnotationsOnly, draws no lines.
  if ( mGridStyle == Solid && mGridLineSymbol )
  {
    mGridLineSymbol->startRender( context );
    for ( const GridLine &line : lines )
      mGridLineSymbol->renderPolyline( line.line, nullptr, context );
    mGridLineSymbol->stopRender( context );
  }
  else if ( mGridStyle == Cross || mGridStyle == Markers )
  {
    // Where each x line meets each y line, found between their sampled points.
    QList<QPair<QPointF, QPointF>> intersections; // point and the direction of its x line
    for ( const GridLine &a : lines )
    {
      if ( a.coordinate != Longitude )
        continue;
      for ( const GridLine &b : lines )
      {
        if ( b.coordinate != Latitude )
          continue;
        // Walks the segments of the x line and stops at the first hit, so a pair of lines gives
        // one intersection at most, even when a crossing falls on a joint between two segments.
        for ( int i = 0; i + 1 < a.line.size(); ++i )
        {
          const QLineF sa( a.line.at( i ), a.line.at( i + 1 ) );
          bool found = false;
          for ( int j = 0; j + 1 < b.line.size() && !found; ++j )
          {
            QPointF at;
            if ( sa.intersects( QLineF( b.line.at( j ), b.line.at( j + 1 ) ), &at ) == QLineF::BoundedIntersection )
            {
              // unitVector() starts at the same point as the segment, so the difference is a
              // direction of length 1. The segment from (10, 0) to (10, 50) gives (0, 1).
              intersections << qMakePair( at, sa.unitVector().p2() - sa.p1() );
              found = true;
            }
          }
          if ( found )
            break;
        }
      }
    }
    if ( mGridStyle == Cross && mGridLineSymbol )
    {
      mGridLineSymbol->startRender( context );
      const double half = mCrossLength / 2;
      for ( const auto &i : qAsConst( intersections ) )
      {
        // Both arms are taken from the direction of the x line, so a cross follows the slant of a
        // rotated or curved grid. With a length of 3 and direction (0, 1), along is (0, 1.5) and
        // across is (-1.5, 0); a cross at (10, 20) spans 18.5 to 21.5 down and 8.5 to 11.5 across.
        const QPointF along = i.second * half;
        const QPointF across( -along.y(), along.x() );
        mGridLineSymbol->renderPolyline( QPolygonF() << i.first - along << i.first + along, nullptr, context );
        mGridLineSymbol->renderPolyline( QPolygonF() << i.first - across << i.first + across, nullptr, context );
      }
      mGridLineSymbol->stopRender( context );
    }
    else if ( mGridStyle == Markers && mGridMarkerSymbol )
    {
      mGridMarkerSymbol->startRender( context );
      for ( const auto &i : qAsConst( intersections ) )
        mGridMarkerSymbol->renderPoint( i.first, nullptr, context );
      mGridMarkerSymbol->stopRender( context );
    }
  }
  painter->restore();
}

// How far the frame reaches past the map edge. Half the pen is added because a stroke is centred
// on its outline: width 2 and pen 0.3 give 2.15, or 0.15 for LineBorder. It does not ask which
// sides have a frame.
double OrvComposerMapGrid::frameOutside() const
{
  switch ( mGridFrameStyle )
  {
    case Zebra:
    case ExteriorTicks:
    case InteriorExteriorTicks:
      return mGridFrameWidth + mGridFramePenThickness / 2;
    case LineBorder:
      return mGridFramePenThickness / 2;
    // No frame, or ticks that point inwards, add nothing outside the map.
    default:
      return 0;
  }
}

void OrvComposerMapGrid::drawFrame( QPainter *painter, const QList<SideCrossing> &crossings ) const
{
  const OrvComposerMap *map = composerMap();
  const double w = map->rect().width(), h = map->rect().height();
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  QPen pen( mGridFramePenColor );
  pen.setWidthF( mGridFramePenThickness );
  // Flat caps end ticks at exactly the frame width, and the miter join below gives the zebra boxes
  // square corners.
  pen.setCapStyle( Qt::FlatCap );
  pen.setJoinStyle( Qt::MiterJoin );
  painter->setPen( pen );

  for ( int s = 0; s < 4; ++s )
  {
    const BorderSide side = static_cast<BorderSide>( s );
    if ( !mGridFrameSides.testFlag( flagOf( side ) ) )
      continue;
    const bool vertical = side == Left || side == Right;
    const double length = vertical ? h : w;
    // Positions of the divisions along the side.
    QList<double> positions;
    for ( const SideCrossing &c : crossings )
    {
      // Distance from the top for the left and right sides, from the left for the other two.
      const double t = vertical ? c.point.y() : c.point.x();
      // A line through a corner divides nothing.
      if ( c.side == side && t > 1e-9 && t < ( vertical ? h : w ) - 1e-9 && shownOn( side, c.coordinate, mFrameDivisions ) )
        positions << t;
    }
    // Crossings arrive in line order, x lines before y lines, while the zebra boxes need their
    // edges ascending along the side.
    std::sort( positions.begin(), positions.end() );
    const QPointF n = outward( side );
    // Turns a distance along the side into a point on it; the other coordinate stays fixed at the
    // map edge.
    const auto along = [vertical, side, w, h]( double t ) -> QPointF
    {
      const double fixed = side == Right ? w : side == Bottom ? h : 0;
      return vertical ? QPointF( fixed, t ) : QPointF( t, fixed );
    };

    switch ( mGridFrameStyle )
    {
      case Zebra:
      {
        QList<double> edges;
        // The two ends of the side close the first and last box, so a side without divisions
        // becomes one box. On a side 50 long, divisions at 10 and 30 give boxes 0-10, 10-30 and
        // 30-50, filled with colour 1, colour 2 and colour 1.
        edges << 0 << positions << length;
        bool dark = false;
        for ( int i = 0; i + 1 < edges.size(); ++i )
        {
          // The second corner is pushed outwards by the frame width. On the left and top sides
          // that makes a negative size, which normalized() turns round before drawing.
          const QPointF a = along( edges.at( i ) ), b = along( edges.at( i + 1 ) ) + n * mGridFrameWidth;
          painter->setBrush( dark ? mGridFrameFillColor2 : mGridFrameFillColor1 );
          painter->drawRect( QRectF( a, b ).normalized() );
          dark = !dark;
        }
        break;
      }
      case InteriorTicks:
      case ExteriorTicks:
      case InteriorExteriorTicks:
      {
        // The tick length to either side of the edge. For ExteriorTicks of width 2 at 10 on the
        // left side, the tick runs from (0, 10) to (-2, 10).
        const double in = mGridFrameStyle == ExteriorTicks ? 0 : mGridFrameWidth;
        const double out = mGridFrameStyle == InteriorTicks ? 0 : mGridFrameWidth;
        for ( double t : qAsConst( positions ) )
          painter->drawLine( QLineF( along( t ) - n * in, along( t ) + n * out ) );
        break;
      }
      case LineBorder:
        // Follows the map edge itself, so divisions play no part.
        painter->drawLine( QLineF( along( 0 ), along( length ) ) );
        break;
      case NoFrame:
        break;
    }
  }
  painter->restore();
}

// Formats a value for every format but CustomFormat, which annotationText() handles. The precision
// counts decimals of the last unit written: degrees, minutes or seconds.
QString OrvComposerMapGrid::gridAnnotationString( double value, AnnotationCoordinate coordinate ) const
{
  const int precision = std::max( 0, std::min( 12, mGridAnnotationPrecision ) );
  // Returns before any wrapping, so Decimal shows the value as it is, sign included.
  if ( mGridAnnotationFormat == Decimal )
    return QString::number( value, 'f', precision );

  // Longitudes beyond the antimeridian are written as the meridian they are.
  const bool geographic = mCRS.isValid() ? mCRS.geographicFlag() : ( composerMap() && composerMap()->crs().geographicFlag() );
  // Wrapping needs a CRS in degrees: the grid's own if it has one, else the map's. A longitude of
  // 190 becomes -170 and is written as west; 180 and -180 are left as they are.
  if ( coordinate == Longitude && geographic )
  {
    while ( value > 180.0 )
      value -= 360.0;
    while ( value < -180.0 )
      value += 360.0;
  }

  const double scale = std::pow( 10.0, precision );
  QString suffix;
  const bool noSuffix = mGridAnnotationFormat == DegreeMinuteNoSuffix || mGridAnnotationFormat == DegreeMinuteSecondNoSuffix;
  const double rounded = std::round( value * scale ) / scale;
  // Zero and the 180 degree meridian belong to no single hemisphere, so they get no letter.
  // Otherwise -170 gives W and 10.5 gives E.
  if ( coordinate == Longitude && rounded != 0 && std::fabs( rounded ) != 180.0 )
    suffix = rounded < 0 ? QStringLiteral( "W" ) : QStringLiteral( "E" );
  else if ( coordinate == Latitude && rounded != 0 )
    suffix = rounded < 0 ? QStringLiteral( "S" ) : QStringLiteral( "N" );
  // Where the format has no letter, a minus sign marks west and south instead.
  const QString sign = noSuffix && rounded < 0 ? QStringLiteral( "-" ) : QString();

  if ( mGridAnnotationFormat == DecimalWithSuffix )
    return QString::number( std::fabs( value ), 'f', precision ) + suffix;

  const bool padded = mGridAnnotationFormat == DegreeMinutePadded || mGridAnnotationFormat == DegreeMinuteSecondPadded;
  // Field width for the last number: two digits, plus the point and the decimals if there are any.
  // Precision 2 gives 5, as in 05.25; precision 0 gives 2; zero means no padding.
  const int width = padded ? ( precision > 0 ? precision + 3 : 2 ) : 0;
  const double v = std::fabs( value );
  const QChar degree( 0x00B0 );
  if ( mGridAnnotationFormat == DegreeMinute || mGridAnnotationFormat == DegreeMinuteNoSuffix || mGridAnnotationFormat == DegreeMinutePadded )
  {
    // Minutes rounded to the precision; 60 minutes carry into the degrees.
    const double minutesTotal = std::round( v * 60.0 * scale ) / scale;
    // Rounding comes before the split: 10.9999 at precision 0 is 659.994 minutes, rounds to 660
    // and is written as 11 degrees 0 minutes, not 10 degrees 60. The small addition catches a
    // quotient that lands just below a whole number.
    const double degrees = std::floor( minutesTotal / 60.0 + 1e-12 );
    // The allowance in the line above can leave a tiny negative remainder, which would print with
    // a minus sign.
    const double minutes = std::max( 0.0, minutesTotal - degrees * 60.0 );
    return sign + QString::number( degrees, 'f', 0 ) + degree + QStringLiteral( "%1" ).arg( minutes, width, 'f', precision, QLatin1Char( '0' ) )
           + QLatin1Char( '\'' ) + ( noSuffix ? QString() : suffix );
  }
  // Degrees, minutes and seconds.
  const double secondsTotal = std::round( v * 3600.0 * scale ) / scale;
  // The rounded total is split from the largest unit down. 12.5125 degrees is 45045 seconds: 12
  // degrees leave 1845, which is 30 minutes and 45 seconds.
  const double degrees = std::floor( secondsTotal / 3600.0 + 1e-12 );
  const double minutes = std::floor( ( secondsTotal - degrees * 3600.0 ) / 60.0 + 1e-12 );
  const double seconds = std::max( 0.0, secondsTotal - degrees * 3600.0 - minutes * 60.0 );
  // Minutes are whole here, as the precision applies to the seconds.
  const QString minutesText = padded ? QStringLiteral( "%1" ).arg( minutes, 2, 'f', 0, QLatin1Char( '0' ) ) : QString::number( minutes, 'f', 0 );
  return sign + QString::number( degrees, 'f', 0 ) + degree + minutesText + QLatin1Char( '\'' )
         + QStringLiteral( "%1" ).arg( seconds, width, 'f', precision, QLatin1Char( '0' ) ) + QLatin1Char( '"' ) + ( noSuffix ? QString() : suffix );
}

// Not const, because it parses the custom expression at first use and keeps it for later labels.
// An expression that does not parse gives an empty text.
QString OrvComposerMapGrid::annotationText( double value, AnnotationCoordinate coordinate )
{
  if ( mGridAnnotationFormat != CustomFormat )
    return gridAnnotationString( value, coordinate );
  if ( !mGridAnnotationExpression )
  {
    mGridAnnotationExpression.reset( new OrvExpression( mGridAnnotationExpressionString ) );
    if ( mGridAnnotationExpression->hasParserError() )
      return QString();
  }
  // Covers a broken expression kept from an earlier call; it is not parsed again until
  // setAnnotationExpression() replaces it.
  if ( mGridAnnotationExpression->hasParserError() )
    return QString();
  // Built anew for each label, since the number and axis differ from crossing to crossing.
  std::unique_ptr<OrvExpressionContext> context( createExpressionContext() );
  OrvExpressionContextScope *scope = new OrvExpressionContextScope();
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "grid_number" ), value, true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "grid_axis" ), coordinate == Longitude ? "x" : "y", true ) );
  context->appendScope( scope );
  mGridAnnotationExpression->prepare( context.get() );
  return mGridAnnotationExpression->evaluate( context.get() ).toString();
}

void OrvComposerMapGrid::drawAnnotations( QPainter *painter, const QList<SideCrossing> &crossings )
{
  // The ascent stands for the height of the text in all the placement below.
  const double ascent = OrvComposerUtils::fontAscentMM( mGridAnnotationFont );
  for ( const SideCrossing &c : crossings )
  {
    const AnnotationPosition position = mAnnotationPositions[sideIndex( c.side )];
    if ( position == Disabled || !shownOn( c.side, c.coordinate, mAnnotationDisplays ) )
      continue;
    const QString text = annotationText( c.value, c.coordinate );
    // An empty text, such as a broken expression gives, leaves no label.
    if ( text.isEmpty() )
      continue;
    const double textWidth = OrvComposerUtils::textWidthMM( mGridAnnotationFont, text );
    AnnotationDirection direction = mAnnotationDirections[sideIndex( c.side )];
    // Text along the boundary is upright on the left and right sides and level on the other two.
    if ( direction == BoundaryDirection )
      direction = c.side == Left || c.side == Right ? Vertical : Horizontal;
    // QPainter turns clockwise for positive angles, so -90 reads from bottom to top and 90 from
    // top to bottom.
    const double angle = direction == Vertical ? -90 : direction == VerticalDescending ? 90 : 0;
    const QPointF n = outward( c.side );
    // The text box's reach along the side's normal.
    const bool turned = angle != 0;
    // For text 12 wide with an ascent of 3, a level label on the left side reaches 12 and a turned
    // one 3; on the top and bottom sides it is the other way round.
    const double reach = ( c.side == Left || c.side == Right ) ? ( turned ? ascent : textWidth ) : ( turned ? textWidth : ascent );
    // Outside labels clear the part of the frame that lies outside, inside labels clear the ticks
    // that point inwards.
    const double gap = position == OutsideMapFrame ? frameOutside() + mAnnotationFrameDistance : mAnnotationFrameDistance
                       + ( mGridFrameStyle == InteriorTicks || mGridFrameStyle == InteriorExteriorTicks ? mGridFrameWidth : 0 );
    // Distance from the edge to the middle of the text, negative for inside. Exterior ticks of
    // width 2, pen 0.3 and distance 1 give a gap of 3.15; level text with an ascent of 3 at the
    // bottom is then centred 4.65 below the edge.
    const double signedReach = position == OutsideMapFrame ? gap + reach / 2 : -( gap + reach / 2 );
    const QPointF centre = c.point + n * signedReach;
    painter->save();
    // The origin moves to the centre of the text first, so that rotate() turns it in place and the
    // same offset serves each angle.
    painter->translate( centre );
    painter->rotate( angle );
    OrvComposerUtils::drawText( painter, QPointF( -textWidth / 2, ascent / 2 ), text, mGridAnnotationFont, mGridAnnotationFontColor );
    painter->restore();
  }
}

// Repeats the side, direction and gap choices of drawAnnotations(); a change to the placement
// there has to be made here as well. It is not const because annotationText() may parse the
// expression.
void OrvComposerMapGrid::calculateMaxExtension( double &top, double &right, double &bottom, double &left )
{
  top = right = bottom = left = 0;
  const OrvComposerMap *map = composerMap();
  if ( !map || !mEnabled )
    return;
  // Indexed by BorderSide; the four outputs are read from it by name at the end.
  double reach[4] = { 0, 0, 0, 0 };
  for ( int s = 0; s < 4; ++s )
  {
    if ( mGridFrameStyle != NoFrame && mGridFrameSides.testFlag( flagOf( static_cast<BorderSide>( s ) ) ) )
      reach[s] = frameOutside();
  }
  if ( mShowGridAnnotation )
  {
    QList<GridLine> lines;
    // If no lines can be made, the reach of the frame still stands.
    if ( gridLines( lines ) )
    {
      const double ascent = OrvComposerUtils::fontAscentMM( mGridAnnotationFont );
      const QList<SideCrossing> crossings = sideCrossings( lines );
      for ( const SideCrossing &c : crossings )
      {
        const int s = sideIndex( c.side );
        // Labels inside the map add nothing to its reach.
        if ( mAnnotationPositions[s] != OutsideMapFrame || !shownOn( c.side, c.coordinate, mAnnotationDisplays ) )
          continue;
        const QString text = annotationText( c.value, c.coordinate );
        const double textWidth = OrvComposerUtils::textWidthMM( mGridAnnotationFont, text );
        AnnotationDirection direction = mAnnotationDirections[s];
        if ( direction == BoundaryDirection )
          direction = c.side == Left || c.side == Right ? Vertical : Horizontal;
        // Means the same as a non-zero angle in drawAnnotations().
        const bool turned = direction != Horizontal;
        const double extent = ( c.side == Left || c.side == Right ) ? ( turned ? ascent : textWidth ) : ( turned ? textWidth : ascent );
        // The label is centred at gap plus half its reach, so its outer edge lies at gap plus the
        // full reach. With a frame of 2.15, distance 1 and level text 12 wide on the left, that is
        // 15.15.
        reach[s] = std::max( reach[s], frameOutside() + mAnnotationFrameDistance + extent );
      }
    }
  }
  left = reach[Left];
  right = reach[Right];
  bottom = reach[Bottom];
  top = reach[Top];
}

double OrvComposerMapGrid::maxExtension()
{
  double top, right, bottom, left;
  calculateMaxExtension( top, right, bottom, left );
  return std::max( std::max( top, right ), std::max( bottom, left ) );
}

// Adds one child element to elem. The attribute names are the file format that readXML() looks up,
// so both have to change together.
bool OrvComposerMapGrid::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement gridElem = doc.createElement( QStringLiteral( "ComposerMapGrid" ) );
  // 17 significant digits are enough for a double to read back as the same value.
  const auto number = []( double v ) { return QString::number( v, 'g', 17 ); };
  // Enums are stored as numbers here and below, so renumbering their values would change the
  // meaning of saved grids.
  gridElem.setAttribute( QStringLiteral( "gridStyle" ), mGridStyle );
  gridElem.setAttribute( QStringLiteral( "intervalX" ), number( mGridIntervalX ) );
  gridElem.setAttribute( QStringLiteral( "intervalY" ), number( mGridIntervalY ) );
  gridElem.setAttribute( QStringLiteral( "offsetX" ), number( mGridOffsetX ) );
  gridElem.setAttribute( QStringLiteral( "offsetY" ), number( mGridOffsetY ) );
  gridElem.setAttribute( QStringLiteral( "crossLength" ), number( mCrossLength ) );
  gridElem.setAttribute( QStringLiteral( "unit" ), mGridUnit );
  gridElem.setAttribute( QStringLiteral( "blendMode" ), static_cast<int>( mBlendMode ) );
  // The CRS is stored by its authority id alone; an empty attribute means none is set.
  gridElem.setAttribute( QStringLiteral( "crs" ), mCRS.isValid() ? mCRS.authid() : QString() );
  gridElem.setAttribute( QStringLiteral( "gridFrameStyle" ), mGridFrameStyle );
  gridElem.setAttribute( QStringLiteral( "gridFrameSideFlags" ), static_cast<int>( mGridFrameSides ) );
  gridElem.setAttribute( QStringLiteral( "gridFrameWidth" ), number( mGridFrameWidth ) );
  gridElem.setAttribute( QStringLiteral( "gridFramePenThickness" ), number( mGridFramePenThickness ) );
  gridElem.setAttribute( QStringLiteral( "gridFramePenColor" ), mGridFramePenColor.name( QColor::HexArgb ) );
  gridElem.setAttribute( QStringLiteral( "frameFillColor1" ), mGridFrameFillColor1.name( QColor::HexArgb ) );
  gridElem.setAttribute( QStringLiteral( "frameFillColor2" ), mGridFrameFillColor2.name( QColor::HexArgb ) );
  gridElem.setAttribute( QStringLiteral( "showAnnotation" ), mShowGridAnnotation );
  gridElem.setAttribute( QStringLiteral( "annotationFormat" ), mGridAnnotationFormat );
  gridElem.setAttribute( QStringLiteral( "annotationExpression" ), mGridAnnotationExpressionString );
  gridElem.setAttribute( QStringLiteral( "frameAnnotationDistance" ), number( mAnnotationFrameDistance ) );
  gridElem.setAttribute( QStringLiteral( "annotationFont" ), mGridAnnotationFont.toString() );
  gridElem.setAttribute( QStringLiteral( "annotationFontColor" ), mGridAnnotationFontColor.name( QColor::HexArgb ) );
  gridElem.setAttribute( QStringLiteral( "annotationPrecision" ), mGridAnnotationPrecision );
  // Must follow the order of BorderSide, here and in readXML(), as the index also selects the
  // array entry. It completes names such as annotationPositionLeft.
  const char *sideNames[4] = { "Left", "Right", "Bottom", "Top" };
  for ( int s = 0; s < 4; ++s )
  {
    gridElem.setAttribute( QStringLiteral( "annotationPosition%1" ).arg( sideNames[s] ), mAnnotationPositions[s] );
    gridElem.setAttribute( QStringLiteral( "annotationDirection%1" ).arg( sideNames[s] ), mAnnotationDirections[s] );
    gridElem.setAttribute( QStringLiteral( "annotationDisplay%1" ).arg( sideNames[s] ), mAnnotationDisplays[s] );
    gridElem.setAttribute( QStringLiteral( "frameDivisions%1" ).arg( sideNames[s] ), mFrameDivisions[s] );
  }
  writeSymbol( QStringLiteral( "lineStyle" ), mGridLineSymbol.get(), gridElem, doc );
  writeSymbol( QStringLiteral( "markerStyle" ), mGridMarkerSymbol.get(), gridElem, doc );
  // This result alone decides the return value; the element is appended to the parent either way.
  const bool ok = OrvComposerMapItem::writeXML( gridElem, doc );
  OrvComposerObject::writeXML( gridElem, doc );
  elem.appendChild( gridElem );
  return ok;
}

// Overwrites the grid's settings, so a missing or unusable attribute mostly falls back to a
// default rather than to the earlier value. The font and the symbols are the exceptions.
bool OrvComposerMapGrid::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  // The results of both base readers are ignored; past the null check the method returns true.
  OrvComposerMapItem::readXML( itemElem, doc );
  OrvComposerObject::readXML( itemElem, doc );
  const auto number = [&itemElem]( const char *name, double def )
  {
    return OrvComposerUtils::finiteAttribute( itemElem, name, def );
  };
  // The range is checked before the callers cast to an enum, so a number outside it never becomes
  // an enum value. A missing attribute fails to parse and gives the default; an
  // annotationPrecision of 20 falls back to 3.
  const auto integer = [&itemElem]( const char *name, int def, int min, int max )
  {
    bool ok = false;
    const int v = itemElem.attribute( QLatin1String( name ) ).toInt( &ok );
    return ok && v >= min && v <= max ? v : def;
  };
  const auto colour = [&itemElem]( const char *name, const QColor & def )
  {
    const QColor c( itemElem.attribute( QLatin1String( name ) ) );
    return c.isValid() ? c : def;
  };
  mGridStyle = static_cast<GridStyle>( integer( "gridStyle", Solid, Solid, FrameAnnotationsOnly ) );
  // Cleared first because the setters ignore unusable values, which would otherwise leave the old
  // interval in place. At zero, steps() refuses and the grid draws nothing.
  mGridIntervalX = 0;
  mGridIntervalY = 0;
  setIntervalX( number( "intervalX", 0 ) );
  setIntervalY( number( "intervalY", 0 ) );
  mGridOffsetX = number( "offsetX", 0 );
  mGridOffsetY = number( "offsetY", 0 );
  mCrossLength = number( "crossLength", 3 );
  mGridUnit = static_cast<GridUnit>( integer( "unit", MapUnit, MapUnit, CM ) );
  mBlendMode = static_cast<QPainter::CompositionMode>( integer( "blendMode", QPainter::CompositionMode_SourceOver, 0, QPainter::RasterOp_NotDestination ) );
  const QString crs = itemElem.attribute( QStringLiteral( "crs" ) );
  mCRS = crs.isEmpty() ? OrvCoordinateReferenceSystem() : OrvCoordinateReferenceSystem( crs );
  mGridFrameStyle = static_cast<FrameStyle>( integer( "gridFrameStyle", NoFrame, NoFrame, LineBorder ) );
  // A mask of the four side bits; zero is valid and means a frame on no side.
  mGridFrameSides = FrameSideFlags( integer( "gridFrameSideFlags", FrameLeft | FrameRight | FrameTop | FrameBottom, 0, 15 ) );
  mGridFrameWidth = number( "gridFrameWidth", 2.0 );
  mGridFramePenThickness = number( "gridFramePenThickness", 0.3 );
  mGridFramePenColor = colour( "gridFramePenColor", Qt::black );
  mGridFrameFillColor1 = colour( "frameFillColor1", Qt::white );
  mGridFrameFillColor2 = colour( "frameFillColor2", Qt::black );
  // Any text other than 0 switches labels on; a missing attribute counts as 0.
  mShowGridAnnotation = itemElem.attribute( QStringLiteral( "showAnnotation" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mGridAnnotationFormat = static_cast<AnnotationFormat>( integer( "annotationFormat", Decimal, Decimal, CustomFormat ) );
  // Goes through the setter so that an expression parsed from the earlier text is dropped.
  setAnnotationExpression( itemElem.attribute( QStringLiteral( "annotationExpression" ) ) );
  mAnnotationFrameDistance = number( "frameAnnotationDistance", 1.0 );
  const QString font = itemElem.attribute( QStringLiteral( "annotationFont" ) );
  // Without a stored font the current one stays.
  if ( !font.isEmpty() )
    mGridAnnotationFont.fromString( font );
  mGridAnnotationFontColor = colour( "annotationFontColor", Qt::black );
  mGridAnnotationPrecision = integer( "annotationPrecision", 3, 0, 12 );
  const char *sideNames[4] = { "Left", "Right", "Bottom", "Top" };
  for ( int s = 0; s < 4; ++s )
  {
    // A byte array, so that the sum below forms a temporary name that lasts until integer() has
    // returned.
    const QByteArray side( sideNames[s] );
    mAnnotationPositions[s] = static_cast<AnnotationPosition>( integer( ( "annotationPosition" + side ).constData(), OutsideMapFrame, InsideMapFrame, Disabled ) );
    mAnnotationDirections[s] = static_cast<AnnotationDirection>( integer( ( "annotationDirection" + side ).constData(), Horizontal, Horizontal, BoundaryDirection ) );
    mAnnotationDisplays[s] = static_cast<DisplayMode>( integer( ( "annotationDisplay" + side ).constData(), ShowAll, ShowAll, HideAll ) );
    mFrameDivisions[s] = static_cast<DisplayMode>( integer( ( "frameDivisions" + side ).constData(), ShowAll, ShowAll, HideAll ) );
  }
  // Symbols of the wrong kind or that cannot be read keep the grid's own.
  readSymbol( QStringLiteral( "lineStyle" ), itemElem, mGridLineSymbol );
  readSymbol( QStringLiteral( "markerStyle" ), itemElem, mGridMarkerSymbol );
  return true;
}
