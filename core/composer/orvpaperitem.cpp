/*
 * Draws the sheets of a composition and, over each sheet, its snapping grid. A page constructed
 * with a composition builds its grid at once, but the grid is a separate top-level graphics item:
 * the page passes its position and size on to it, puts it into the scene once the page itself has
 * one, and deletes it. Both paint methods ask the composition for visibility, style and export
 * state at each paint, so a changed setting shows at the next repaint.
 */
#include "composer/orvpaperitem.h"

#include <QStyleOptionGraphicsItem>

#include "composer/orvcomposition.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvPaperGrid::OrvPaperGrid( double x, double y, double width, double height, OrvComposition *composition )
  : QGraphicsRectItem( 0, 0, width, height )
  , mComposition( composition )
{
  setFlag( QGraphicsItem::ItemIsSelectable, false );
  // Mouse presses pass through to the items below, which the grid would otherwise cover.
  setAcceptedMouseButtons( Qt::NoButton );
  // The rectangle starts at 0,0 and the position carries the page's corner, so paint() works in
  // page coordinates.
  setPos( x, y );
  setZValue( 1000 );
}

void OrvPaperGrid::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !mComposition || !mComposition->gridVisible() || mComposition->isExporting()
       || mComposition->plotStyle() != OrvComposition::Preview || mComposition->snapGridResolution() <= 0 )
    return;
  const double resolution = mComposition->snapGridResolution();
  const double width = rect().width();
  const double height = rect().height();
  // Lines start at the grid offset, folded into the page.
  const double startX = std::fmod( mComposition->snapGridOffsetX(), resolution );
  const double startY = std::fmod( mComposition->snapGridOffsetY(), resolution );
  // Bounds the loops below: a page 297 wide with a spacing of 0.01 would take 29700 lines, so it
  // gets no grid.
  if ( width / resolution > 10000 || height / resolution > 10000 )
    return;
  painter->save();
  QPen pen = mComposition->gridPen();
  painter->setPen( pen );
  if ( mComposition->gridStyle() == OrvComposition::Solid )
  {
    // An offset of 12 with a spacing of 5 folds to 2, which puts lines at 2, 7, 12 and so on.
    for ( double x = startX; x <= width; x += resolution )
      painter->drawLine( QPointF( x, 0 ), QPointF( x, height ) );
    for ( double y = startY; y <= height; y += resolution )
      painter->drawLine( QPointF( 0, y ), QPointF( width, y ) );
  }
  else
  {
    // The length of one arm: a spacing of 6 gives arms of 1 and crosses 2 wide. Zero selects
    // single points.
    const double cross = mComposition->gridStyle() == OrvComposition::Crosses ? resolution / 6.0 : 0.0;
    for ( double x = startX; x <= width; x += resolution )
    {
      for ( double y = startY; y <= height; y += resolution )
      {
        if ( cross > 0 )
        {
          painter->drawLine( QPointF( x - cross, y ), QPointF( x + cross, y ) );
          painter->drawLine( QPointF( x, y - cross ), QPointF( x, y + cross ) );
        }
        else
        {
          painter->drawPoint( QPointF( x, y ) );
        }
      }
    }
  }
  painter->restore();
}

OrvPaperItem::OrvPaperItem( OrvComposition *c )
  : OrvComposerItem( c, false )
{
  initialize();
}

OrvPaperItem::OrvPaperItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition )
  : OrvComposerItem( x, y, width, height, composition, false )
{
  initialize();
}

OrvPaperItem::OrvPaperItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, PageOfComposition page )
  : OrvComposerItem( x, y, width, height, composition, page )
{
  initialize();
}

OrvPaperItem::~OrvPaperItem()
{
  // The composition is told while the grid still exists, so this has to come before the delete.
  if ( mComposition && mPageGrid )
    mComposition->forgetIndexedItem( mPageGrid );
  delete mPageGrid;
}

void OrvPaperItem::initialize()
{
  setFlag( QGraphicsItem::ItemIsSelectable, false );
  setFlag( QGraphicsItem::ItemIsMovable, false );
  setZValue( 0 );
  setBackgroundEnabled( true );
  setFrameEnabled( false );
  if ( mComposition )
  {
    mPageGrid = new OrvPaperGrid( pos().x(), pos().y(), rect().width(), rect().height(), mComposition );
    // Without a parent the grid's Z value of 1000 counts against the other top-level items; as a
    // child it would be stacked together with the page at 0.
    mPageGrid->setParentItem( nullptr );
  }
  calculatePageMargin();
}

// A hundredth of the shorter side: 2.1 for a page of 210 by 297. It depends on the size, so it has
// to run again after a resize.
void OrvPaperItem::calculatePageMargin()
{
  // Room for the page shadow of the preview.
  mPageMargin = std::min( rect().width(), rect().height() ) * 0.01;
}

void OrvPaperItem::setSceneRect( const QRectF &rectangle )
{
  OrvComposerItem::setSceneRect( rectangle );
  if ( mPageGrid )
  {
    // The grid is no child of the page and does not follow it by itself.
    mPageGrid->setRect( 0, 0, rectangle.width(), rectangle.height() );
    mPageGrid->setPos( rectangle.topLeft() );
    if ( scene() && !mPageGrid->scene() )
      scene()->addItem( mPageGrid );
  }
  calculatePageMargin();
}

void OrvPaperItem::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !mComposition || !mComposition->pagesVisible() )
    return;
  // The constructor has no scene to add the grid to, so a page not resized since joining one adds
  // it here.
  if ( mPageGrid && scene() && !mPageGrid->scene() )
    scene()->addItem( mPageGrid );

  const QRectF pageRect( 0, 0, rect().width(), rect().height() );
  painter->save();
  if ( mComposition->plotStyle() == OrvComposition::Preview && !mComposition->isExporting() )
  {
    // A shadow under the sheet, seen only on screen.
    painter->setPen( Qt::NoPen );
    painter->setBrush( QColor( 150, 150, 150 ) );
    // The sheet is painted over this, leaving a strip as wide as the margin at the right and
    // bottom.
    painter->drawRect( pageRect.translated( mPageMargin, mPageMargin ) );
  }

  if ( OrvFillSymbolV2 *symbol = mComposition->pageStyleSymbol() )
  {
    // The symbol is drawn in painter units: millimetres here.
    OrvRenderContext context;
    context.setPainter( painter );
    context.setScaleFactor( 1.0 );
    // Dots per millimetre: 300 dpi gives about 11.8.
    context.setRasterScaleFactor( mComposition->printResolution() / 25.4 );
    QPolygonF pagePolygon( pageRect );
    symbol->startRender( context );
    symbol->renderPolygon( pagePolygon, nullptr, nullptr, context );
    symbol->stopRender( context );
  }
  else
  {
    painter->setPen( Qt::NoPen );
    painter->setBrush( Qt::white );
    painter->drawRect( pageRect );
  }
  painter->restore();
}

bool OrvPaperItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  Q_UNUSED( elem )
  Q_UNUSED( doc )
  // Pages are written with the composition's paper settings.
  return true;
}

// Succeeds without touching the page, as writeXML() stores nothing for it.
bool OrvPaperItem::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  Q_UNUSED( itemElem )
  Q_UNUSED( doc )
  return true;
}
