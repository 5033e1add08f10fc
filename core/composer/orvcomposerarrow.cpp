/*
 * Draws an arrow between two points held in scene coordinates, with a triangular head, SVG markers
 * or neither. The points lead and the item's rectangle is derived from them: adaptItemSceneRect()
 * surrounds them with the margin from computeMarkerMargin() and has to run after a change to the
 * points, the line symbol or the marker sizes. Resizing runs the other way, as setSceneRect()
 * moves the points and then derives the rectangle anew. paint() converts the points to item
 * coordinates and draws the line before the markers, so that these cover it.
 */
#include "composer/orvcomposerarrow.h"

#include <QFileInfo>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "app/orvfilepathcontext.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsvgcache.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

namespace
{
  double finiteOr( double value, double fallback )
  {
    return std::isfinite( value ) ? value : fallback;
  }

  // The largest marker drawn: wider ones would only make huge pictures.
  const double MAX_MARKER_WIDTH = 1000.0;
}

OrvComposerArrow::OrvComposerArrow( OrvComposition *c )
  : OrvComposerItem( c )
{
  init();
}

OrvComposerArrow::OrvComposerArrow( QPointF startPoint, QPointF stopPoint, OrvComposition *c )
  : OrvComposerItem( c )
  , mStartPoint( finiteOr( startPoint.x(), 0 ), finiteOr( startPoint.y(), 0 ) )
  , mStopPoint( finiteOr( stopPoint.x(), 0 ), finiteOr( stopPoint.y(), 0 ) )
{
  // The margin depends on the line symbol, so init() has to come before the rectangle is worked
  // out.
  init();
  adaptItemSceneRect();
}

OrvComposerArrow::~OrvComposerArrow() = default;

void OrvComposerArrow::init()
{
  setBackgroundEnabled( false );
  setFrameEnabled( false );
  mLineSymbol.reset( OrvLineSymbolV2::createSimple( OrvStringMap
  {
    { QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) },
    { QStringLiteral( "width" ), QStringLiteral( "1" ) },
    { QStringLiteral( "capstyle" ), QStringLiteral( "square" ) },
  } ) );
}

// Takes ownership of \a symbol. Null is ignored, so the arrow keeps the symbol it has; the symbol
// already held is ignored too, as resetting the pointer to it would delete it and keep a dangling
// address.
void OrvComposerArrow::setLineSymbol( OrvLineSymbolV2 *symbol )
{
  if ( !symbol || symbol == mLineSymbol.get() )
    return;
  mLineSymbol.reset( symbol );
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setMarkerMode( MarkerMode mode )
{
  if ( mode < DefaultMarker || mode > SVGMarker )
    return;
  mMarkerMode = mode;
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setStartMarker( const QString &svgPath )
{
  mStartMarkerFile = svgPath;
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setEndMarker( const QString &svgPath )
{
  mEndMarkerFile = svgPath;
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setArrowHeadWidth( double width )
{
  // Checked for finiteness first, so infinity gives 0 and not the upper limit: 2500 becomes 1000,
  // -3 becomes 0.
  mArrowHeadWidth = std::min( MAX_MARKER_WIDTH, std::max( 0.0, finiteOr( width, 0 ) ) );
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setArrowHeadOutlineWidth( double width )
{
  mArrowHeadOutlineWidth = std::min( MAX_MARKER_WIDTH, std::max( 0.0, finiteOr( width, 0 ) ) );
  adaptItemSceneRect();
  update();
}

void OrvComposerArrow::setArrowHeadFillColor( const QColor &color )
{
  mArrowHeadFillColor = color;
  update();
}

void OrvComposerArrow::setArrowHeadOutlineColor( const QColor &color )
{
  mArrowHeadOutlineColor = color;
  update();
}

QColor OrvComposerArrow::arrowColor() const
{
  return mLineSymbol ? mLineSymbol->color() : QColor();
}

// Colours line and head alike, whereas arrowColor() reports the line's colour alone; a head
// coloured separately loses its own colours here.
void OrvComposerArrow::setArrowColor( const QColor &c )
{
  if ( mLineSymbol )
    mLineSymbol->setColor( c );
  mArrowHeadFillColor = c;
  mArrowHeadOutlineColor = c;
  update();
}

double OrvComposerArrow::outlineWidth() const
{
  return mLineSymbol ? mLineSymbol->width() : 0.0;
}

void OrvComposerArrow::setOutlineWidth( double width )
{
  const double w = std::min( MAX_MARKER_WIDTH, std::max( 0.0, finiteOr( width, 0 ) ) );
  if ( mLineSymbol )
    mLineSymbol->setWidth( w );
  mArrowHeadOutlineWidth = w;
  adaptItemSceneRect();
  update();
}

// The size a marker is drawn at: as wide as the arrow head, its height from the proportions of the
// file's view box. A head width of 4 and a view box of 20 by 30 give 4 by 6. Empty when there is
// no path, no usable data or a view box without area; callers then skip the marker.
QSizeF OrvComposerArrow::svgMarkerSize( const QString &path ) const
{
  if ( path.isEmpty() )
    return QSizeF();
  const QByteArray data = OrvSvgCache::instance()->getImageData( path );
  if ( data.isEmpty() )
    return QSizeF();
  QSvgRenderer renderer( data );
  const QSizeF size = renderer.isValid() ? QSizeF( renderer.viewBoxF().size() ) : QSizeF();
  if ( size.width() <= 0 || size.height() <= 0 )
    return QSizeF();
  return QSizeF( mArrowHeadWidth, mArrowHeadWidth * size.height() / size.width() );
}

// How far the drawing may reach beyond the points: the largest of the line's bleed and the
// markers' reach. Anything new that paint() draws around the points has to be counted here, or it
// can fall outside the item's rectangle.
double OrvComposerArrow::computeMarkerMargin() const
{
  const double lineBleed = mLineSymbol ? OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mLineSymbol.get() ) : 0.0;
  double margin = std::isfinite( lineBleed ) ? lineBleed : 0.0;
  if ( mMarkerMode == DefaultMarker )
  {
    // With an outline of 1 and a head of 4 this is 4.5.
    margin = std::max( margin, mArrowHeadOutlineWidth / 2.0 + mArrowHeadWidth );
  }
  else if ( mMarkerMode == SVGMarker )
  {
    for ( const QString &file : { mStartMarkerFile, mEndMarkerFile } )
    {
      const QSizeF size = svgMarkerSize( file );
      // A marker turns about its point, so its diagonal bounds it at any angle: 4 by 6 needs about
      // 7.21.
      if ( !size.isEmpty() )
        margin = std::max( margin, std::hypot( size.width(), size.height() ) );
    }
  }
  return margin;
}

void OrvComposerArrow::adaptItemSceneRect()
{
  const double margin = computeMarkerMargin();
  QRectF rect = QRectF( mStartPoint, mStopPoint ).normalized();
  rect.adjust( -margin, -margin, margin, margin );
  // The base method is named outright: this class's setSceneRect() ends by calling here and would
  // recurse without end.
  OrvComposerItem::setSceneRect( rect );
}

// Resizes the arrow by moving its points: the margin is taken off the new rectangle and each point
// keeps its fraction of the space left. Points at x 10 and 50, put into a rectangle from 0 to 109
// with a margin of 4.5, land on 4.5 and 104.5. The final rectangle is derived from the points, so
// it comes out larger than asked for when the margins alone do not fit.
void OrvComposerArrow::setSceneRect( const QRectF &rectangle )
{
  // Where the points lie in the current rectangle, as fractions of it.
  const double margin = computeMarkerMargin();
  // Taken before either point moves, as the fractions of both refer to the old box.
  const QRectF oldPoints = QRectF( mStartPoint, mStopPoint ).normalized();
  const QRectF newRect = rectangle.normalized();
  const QRectF newPoints = newRect.adjusted( margin, margin, -margin, -margin );
  const auto place = [&]( const QPointF & p )
  {
    // A horizontal or vertical arrow has no extent on one axis; 0.5 puts it in the middle there.
    const double fx = oldPoints.width() > 0 ? ( p.x() - oldPoints.left() ) / oldPoints.width() : 0.5;
    const double fy = oldPoints.height() > 0 ? ( p.y() - oldPoints.top() ) / oldPoints.height() : 0.5;
    const double w = std::max( 0.0, newPoints.width() );
    const double h = std::max( 0.0, newPoints.height() );
    const double left = newPoints.width() > 0 ? newPoints.left() : newRect.center().x();
    const double top = newPoints.height() > 0 ? newPoints.top() : newRect.center().y();
    return QPointF( left + fx * w, top + fy * h );
  };
  // A rectangle with a non-finite number leaves the points alone; the call below then sets the
  // rectangle that fits them.
  if ( std::isfinite( newRect.width() ) && std::isfinite( newRect.height() ) && std::isfinite( newRect.left() ) && std::isfinite( newRect.top() ) )
  {
    mStartPoint = place( mStartPoint );
    mStopPoint = place( mStopPoint );
  }
  adaptItemSceneRect();
}

QPointF OrvComposerArrow::itemPoint( const QPointF &scenePoint ) const
{
  return scenePoint - pos();
}

void OrvComposerArrow::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  drawLine( painter );
  if ( mMarkerMode == DefaultMarker )
  {
    drawHardcodedMarker( painter, true );
  }
  else if ( mMarkerMode == SVGMarker )
  {
    drawSvgMarker( painter, false, mStartMarkerFile );
    drawSvgMarker( painter, true, mEndMarkerFile );
  }
  painter->restore();
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerArrow::drawLine( QPainter *p )
{
  if ( !mLineSymbol )
    return;
  QPointF start = itemPoint( mStartPoint );
  QPointF stop = itemPoint( mStopPoint );
  const QLineF line( start, stop );
  // The line stops at the base of the head, so its end does not show through the tip.
  if ( mMarkerMode == DefaultMarker && line.length() > 0 )
  {
    // A line of 10 with a head of 4 is drawn 6 long; one shorter than the head shrinks to nothing
    // instead of turning round.
    const double shorten = std::min( line.length(), mArrowHeadWidth );
    QLineF shortened = line;
    shortened.setLength( line.length() - shorten );
    stop = shortened.p2();
  }
  QPolygonF points;
  points << start << stop;
  OrvRenderContext context = OrvComposerUtils::symbolRenderContext( p, this );
  mLineSymbol->startRender( context );
  mLineSymbol->renderPolyline( points, nullptr, context );
  mLineSymbol->stopRender( context );
}

void OrvComposerArrow::drawHardcodedMarker( QPainter *p, bool atStop )
{
  const QPointF tip = itemPoint( atStop ? mStopPoint : mStartPoint );
  const QPointF from = itemPoint( atStop ? mStartPoint : mStopPoint );
  // Runs from the tip back along the arrow, so cutting it to the head width finds the middle of
  // the base: tip (50, 0), other end (0, 0) and width 4 give (46, 0), with corners 2 to either
  // side.
  QLineF line( tip, from );
  if ( line.length() <= 0 || mArrowHeadWidth <= 0 )
    return;
  // A head as long as it is wide, its tip on the point.
  line.setLength( mArrowHeadWidth );
  const QPointF base = line.p2();
  const QPointF normal = QLineF( tip, from ).normalVector().unitVector().p2() - tip;
  const QPointF half = normal * ( mArrowHeadWidth / 2.0 );
  QPolygonF head;
  head << tip << base + half << base - half << tip;
  p->save();
  QPen pen( mArrowHeadOutlineColor );
  pen.setWidthF( mArrowHeadOutlineWidth );
  pen.setJoinStyle( Qt::MiterJoin );
  // Qt draws a pen of width 0 as a hairline, so a head without outline needs NoPen.
  p->setPen( mArrowHeadOutlineWidth > 0 ? pen : QPen( Qt::NoPen ) );
  p->setBrush( mArrowHeadFillColor );
  p->drawPolygon( head );
  p->restore();
}

void OrvComposerArrow::drawSvgMarker( QPainter *p, bool atStop, const QString &markerPath )
{
  const QSizeF size = svgMarkerSize( markerPath );
  if ( size.isEmpty() )
    return;
  const QByteArray data = OrvSvgCache::instance()->getImageData( markerPath );
  QSvgRenderer renderer( data );
  if ( !renderer.isValid() )
    return;
  const QPointF point = itemPoint( atStop ? mStopPoint : mStartPoint );
  const QPointF other = itemPoint( atStop ? mStartPoint : mStopPoint );
  // Markers point up in their file: turned along the line, away from it.
  const double angle = OrvComposerUtils::angle( other, point );
  p->save();
  // These steps act on the picture in reverse: it is centred across its width, turned, then moved,
  // so the middle of its top edge meets the point. At 4 by 6 it spans -2 to 2 across and 0 to 6
  // down from there before turning.
  p->translate( point );
  p->rotate( angle );
  p->translate( -size.width() / 2.0, 0 );
  renderer.render( p, QRectF( QPointF( 0, 0 ), size ) );
  p->restore();
}

bool OrvComposerArrow::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement composerArrowElem = doc.createElement( QStringLiteral( "ComposerArrow" ) );
  composerArrowElem.setAttribute( QStringLiteral( "arrowHeadWidth" ), QString::number( mArrowHeadWidth, 'g', 17 ) );
  composerArrowElem.setAttribute( QStringLiteral( "arrowHeadFillColor" ), OrvSymbolLayerV2Utils::encodeColor( mArrowHeadFillColor ) );
  composerArrowElem.setAttribute( QStringLiteral( "arrowHeadOutlineColor" ), OrvSymbolLayerV2Utils::encodeColor( mArrowHeadOutlineColor ) );
  // Holds the width of the head's outline; the line's own width is saved with its symbol in
  // lineStyle.
  composerArrowElem.setAttribute( QStringLiteral( "outlineWidth" ), QString::number( mArrowHeadOutlineWidth, 'g', 17 ) );
  composerArrowElem.setAttribute( QStringLiteral( "markerMode" ), int( mMarkerMode ) );
  // Marker files go relative to the document being written (names of the SVG search paths stay names).
  composerArrowElem.setAttribute( QStringLiteral( "startMarkerFile" ), OrvFilePathContext::writeSymbolPath( mStartMarkerFile ) );
  composerArrowElem.setAttribute( QStringLiteral( "endMarkerFile" ), OrvFilePathContext::writeSymbolPath( mEndMarkerFile ) );

  QDomElement styleElem = doc.createElement( QStringLiteral( "lineStyle" ) );
  if ( mLineSymbol )
    styleElem.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), mLineSymbol.get(), doc ) );
  composerArrowElem.appendChild( styleElem );

  for ( const auto &point : { std::make_pair( "StartPoint", mStartPoint ), std::make_pair( "StopPoint", mStopPoint ) } )
  {
    QDomElement pointElem = doc.createElement( QLatin1String( point.first ) );
    pointElem.setAttribute( QStringLiteral( "x" ), QString::number( point.second.x(), 'g', 17 ) );
    pointElem.setAttribute( QStringLiteral( "y" ), QString::number( point.second.y(), 'g', 17 ) );
    composerArrowElem.appendChild( pointElem );
  }
  elem.appendChild( composerArrowElem );
  return _writeXML( composerArrowElem, doc );
}

// Assigns members directly and not through the setters, so the rectangle is worked out from the
// complete state at the end. Missing widths take defaults, while missing colours, line symbol or
// points keep their present values.
bool OrvComposerArrow::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  const auto number = [&itemElem]( const char *name, double defaultValue )
  {
    return OrvComposerUtils::finiteAttribute( itemElem, name, defaultValue );
  };
  mArrowHeadWidth = std::min( MAX_MARKER_WIDTH, std::max( 0.0, number( "arrowHeadWidth", 4.0 ) ) );
  mArrowHeadOutlineWidth = std::min( MAX_MARKER_WIDTH, std::max( 0.0, number( "outlineWidth", 1.0 ) ) );
  if ( itemElem.hasAttribute( QStringLiteral( "arrowHeadFillColor" ) ) )
    mArrowHeadFillColor = OrvSymbolLayerV2Utils::decodeColor( itemElem.attribute( QStringLiteral( "arrowHeadFillColor" ) ) );
  if ( itemElem.hasAttribute( QStringLiteral( "arrowHeadOutlineColor" ) ) )
    mArrowHeadOutlineColor = OrvSymbolLayerV2Utils::decodeColor( itemElem.attribute( QStringLiteral( "arrowHeadOutlineColor" ) ) );
  const int mode = itemElem.attribute( QStringLiteral( "markerMode" ), QStringLiteral( "0" ) ).toInt();
  mMarkerMode = mode >= DefaultMarker && mode <= SVGMarker ? static_cast<MarkerMode>( mode ) : DefaultMarker;
  mStartMarkerFile = OrvFilePathContext::readPath( itemElem.attribute( QStringLiteral( "startMarkerFile" ) ) );
  mEndMarkerFile = OrvFilePathContext::readPath( itemElem.attribute( QStringLiteral( "endMarkerFile" ) ) );

  const QDomElement symbolElem = itemElem.firstChildElement( QStringLiteral( "lineStyle" ) ).firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    std::unique_ptr<OrvSymbolV2> symbol( OrvSymbolLayerV2Utils::loadSymbol( symbolElem ) );
    // Ownership passes on only when a line symbol was loaded; another kind is deleted with the
    // local pointer and the present line stays.
    if ( dynamic_cast<OrvLineSymbolV2 *>( symbol.get() ) )
      mLineSymbol.reset( static_cast<OrvLineSymbolV2 *>( symbol.release() ) );
  }

  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );

  const auto readPoint = [&itemElem]( const char *name, QPointF &point )
  {
    const QDomElement e = itemElem.firstChildElement( QLatin1String( name ) );
    if ( e.isNull() )
      return;
    bool okX = false, okY = false;
    const double x = e.attribute( QStringLiteral( "x" ) ).toDouble( &okX );
    const double y = e.attribute( QStringLiteral( "y" ) ).toDouble( &okY );
    // Both coordinates have to be good, or the point stays as it was, never half replaced.
    if ( okX && okY && std::isfinite( x ) && std::isfinite( y ) )
      point = QPointF( x, y );
  };
  // Read after the base state, so the points and the rectangle derived from them below have the
  // last word.
  readPoint( "StartPoint", mStartPoint );
  readPoint( "StopPoint", mStopPoint );
  adaptItemSceneRect();
  emit frameChanged();
  update();
  return true;
}
