/*
 * Holds a print layout as a graphics scene in millimetres: pages stacked downwards with a gap
 * between them, the items on them, snapping guides, an undo stack and an atlas. An item enters
 * through addComposerItem(), which puts it in the scene, the stacking model and, on request, the
 * selection and undo history before listeners hear of it. Edits are recorded between
 * beginCommand() and endCommand(). An item removed with an undo command stays in the scene, hidden
 * and flagged, so code walking the items has to test isRemoved(). Page geometry comes from
 * pageRect(), which counts from 0, while several public methods count pages from 1.
 */
#include "composer/orvcomposition.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <QtMath>

#include <cmath>

#include "composer/orvcomposerarrow.h"
#include "composer/orvcomposerattributetable.h"
#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerhtml.h"
#include "composer/orvcomposeritemgroup.h"
#include "composer/orvcomposerlegend.h"
#include "composer/orvcomposerscalebar.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerlabel.h"
#include "composer/orvcomposermodel.h"
#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposerpicture.h"
#include "composer/orvcomposerpolygon.h"
#include "composer/orvcomposerpolyline.h"
#include "composer/orvcomposerreferencemap.h"
#include "composer/orvcomposershape.h"
#include "composer/orvpageitems.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvpaperitem.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "vector/orvvectorlayer.h"
#include "rendering/orvmaprenderer.h"
#include "runtime/orvexception.h"
#include "runtime/orvobjectwatch.h"
#include "runtime/orvundocommandwatch.h"
#include "symbology/symbols/orvsymbolv2.h"

// Both limits are inclusive: validPaperSize() applies the first to width and height alike,
// setNumPages() applies the second. A value beyond them is ignored and not cut down to the limit.
const double OrvComposition::MAX_PAPER_SIZE = 100000.0;
const int OrvComposition::MAX_PAGES = 10000;

namespace
{
  // The largest image rendered for a page or region, in pixels.

  bool validPaperSize( double width, double height )
  {
    // The finite test catches NaN and infinities, which data-defined sizes or margin sums could
    // bring in; zero and negative sizes fail too, so page steps and relative positions have a real
    // page to work with.
    return std::isfinite( width ) && std::isfinite( height ) && width > 0 && height > 0
           && width <= OrvComposition::MAX_PAPER_SIZE && height <= OrvComposition::MAX_PAPER_SIZE;
  }

  //! A plain white sheet.
  OrvFillSymbolV2 *defaultPageSymbol()
  {
    // The caller owns the new symbol; here it goes straight into mPageStyleSymbol. It has no
    // outline, so no edge is drawn round the sheet.
    return OrvFillSymbolV2::createSimple( { { QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) },
      { QStringLiteral( "style" ), QStringLiteral( "solid" ) }, { QStringLiteral( "style_border" ), QStringLiteral( "no" ) } } );
  }
}

// The map lives inside the function so that it is made at the first call. A type registered while
// static objects are still being set up therefore finds it ready, whatever the order of the source
// files.
QMap<QString, OrvComposition::ItemFactory> &OrvComposition::itemFactories()
{
  static QMap<QString, ItemFactory> sFactories;
  return sFactories;
}

QMap<QString, OrvComposition::MultiFrameFactory> &OrvComposition::multiFrameFactories()
{
  static QMap<QString, MultiFrameFactory> sFactories;
  return sFactories;
}

void OrvComposition::registerItemType( const QString &tagName, const ItemFactory &factory )
{
  // Registering a tag a second time replaces the earlier factory.
  itemFactories().insert( tagName, factory );
}

void OrvComposition::registerMultiFrameType( const QString &tagName, const MultiFrameFactory &factory )
{
  multiFrameFactories().insert( tagName, factory );
}

namespace
{
  // A graphics scene needs the widgets application: without it Qt would
  // crash, so a composition refuses to be made.
  QObject *requireWidgetsApplication()
  {
    // The null result only serves as the parent argument of the scene's constructor. Calling the
    // check there makes it run before any QGraphicsScene code, which a test in the constructor's
    // body could not do.
    if ( !qobject_cast<QApplication *>( QCoreApplication::instance() ) )
      throw OrvException( QObject::tr( "a QApplication must exist before a composition is made" ) );
    return nullptr;
  }
}

// Only the address of the settings is kept, so they must outlive the composition.
OrvComposition::OrvComposition( const OrvMapSettings &mapSettings )
  : QGraphicsScene( requireWidgetsApplication() )
  , mMapSettings( &mapSettings )
  , mAtlasComposition( this )
{
  init();
}

OrvComposition::OrvComposition( OrvMapRenderer *mapRenderer )
  : QGraphicsScene( requireWidgetsApplication() )
  , mMapRenderer( mapRenderer )
  , mAtlasComposition( this )
{
  init();
}

// Shared by both constructors. The model, undo stack and page index are made before setNumPages(),
// because adding the first page already puts an item into the scene.
void OrvComposition::init()
{
  mGridPen = QPen( QColor( 190, 190, 190, 100 ) );
  // A pen of width 0 is cosmetic in Qt: it stays one pixel wide at every zoom, where a width in
  // millimetres would grow with the view.
  mGridPen.setWidthF( 0 );
  mItemsModel = new OrvComposerModel( this, this );
  mUndoStack = new QUndoStack( this );
  OrvUndoCommandWatch::watchStack( mUndoStack );
  mPageStyleSymbol.reset( defaultPageSymbol() );
  // The atlas is a member and lives as long as the composition does, so it needs no QObject parent
  // to own it.
  mAtlasComposition.setParent( nullptr );
  mPageItems.reset( new OrvPageItems( this ) );
  // The scene's tree index is built on a timer: on a thread Qt did not start
  // (a Python thread, a web server's worker) no timer runs, the index stays
  // empty and every page would be drawn blank. A layout holds few items, so
  // a linear lookup costs nothing and draws on any thread.
  setItemIndexMethod( QGraphicsScene::NoIndex );
  setBackgroundBrush( QColor( 215, 215, 215 ) );
  loadDefaults();
  setNumPages( 1 );
}

void OrvComposition::loadDefaults()
{
  mSnapGridResolution = 10;
  mSnapGridOffsetX = 0;
  mSnapGridOffsetY = 0;
  mSnapTolerance = 5;
}

OrvComposition::~OrvComposition()
{
  // Set first, so that items deleted below no longer report to the page index through
  // itemDeleted() and itemPlaceChanged(), and removeComposerItem() makes no more undo commands.
  mDestroying = true;
  // The commands were made with pointers to items and multiframes, so the history and the two open
  // commands go while those objects still exist.
  mUndoStack->clear();
  mActiveItemCommand.reset();
  mActiveMultiFrameCommand.reset();
  deleteAndRemoveMultiFrames();
  for ( QGraphicsLineItem *line : qAsConst( mSnapLines ) )
    deleteSnapLine( line );
  mSnapLines.clear();
  // The model lists the items too; it is emptied before they are deleted so that it holds no
  // pointer to a deleted one.
  mItemsModel->clear();
  // Items, then pages (which hold their grids); the scene deletes the rest.
  // An item below another would go with it: each goes on its own.
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    if ( item->parentItem() )
      item->setParentItem( nullptr );
  }
  for ( OrvComposerItem *item : all )
  {
    // Pages are left for removePaperItems(), which empties mPages as well; deleting them here
    // would leave that list pointing at freed pages.
    if ( item->type() != OrvComposerItem::ComposerPaper )
    {
      removeItem( item );
      delete item;
    }
  }
  removePaperItems();
  // The map owns the definitions that setDataDefinedProperty() made.
  qDeleteAll( mDataDefinedProperties );
}

// The reference is valid in either case: without settings of its own the composition hands out one
// empty object shared by all compositions.
const OrvMapSettings &OrvComposition::mapSettings() const
{
  static const OrvMapSettings sEmpty;
  if ( mMapSettings )
    return *mMapSettings;
  return sEmpty;
}

// Paper and pages

QRectF OrvComposition::pageRect( int page ) const
{
  // Pages count from 0 here and share x = 0. With pages 210 high and 10 apart, page 2 starts at y
  // = 2 * 220 = 440.
  return QRectF( 0, page * ( mPageHeight + mSpaceBetweenPages ), mPageWidth, mPageHeight );
}

// A size that is not valid, or equal to the present one, changes nothing and sends no signal.
// Otherwise the order matters: items are moved while the old size is still in the members, then
// the size is stored, and then the pages and scene bounds follow it.
void OrvComposition::setPaperSize( const double width, const double height, bool keepRelativeItemPosition )
{
  if ( !validPaperSize( width, height ) )
    return;
  if ( qFuzzyCompare( width, mPageWidth ) && qFuzzyCompare( height, mPageHeight ) )
    return;
  if ( keepRelativeItemPosition )
  {
    // Items keep their place relative to their page.
    const QList<OrvComposerItem *> all = composerItems();
    for ( OrvComposerItem *item : all )
    {
      // Members of a group are left to their group; moving both would shift them twice.
      if ( item->type() == OrvComposerItem::ComposerPaper || item->isGroupMember() )
        continue;
      const int page = item->page();
      const QPointF onPage = item->pagePos();
      // The item's page counts from 1 and pageRect() from 0, hence the subtraction.
      QRectF before = pageRect( page - 1 );
      QRectF itemRect( before.topLeft() + onPage, item->rect().size() );
      // Built by hand from the new size, because pageRect() still answers with the old one at this
      // point. It must keep to the same formula as pageRect().
      const QRectF after( 0, ( page - 1 ) * ( height + mSpaceBetweenPages ), width, height );
      OrvComposerUtils::relativeResizeRect( itemRect, before, after );
      // Only the corner of the resized rectangle is used: the item moves but keeps its own width
      // and height.
      item->setPos( itemRect.topLeft() );
    }
  }
  mPageWidth = width;
  mPageHeight = height;
  mPageItems->pagesResized();
  updatePaperItems();
  updateBounds();
  emit paperSizeChanged();
}

double OrvComposition::paperHeight() const
{
  return mPageHeight;
}

double OrvComposition::paperWidth() const
{
  return mPageWidth;
}

void OrvComposition::updatePaperItems()
{
  // The place of a page in mPages is its page number from 0, so the list must stay in page order.
  for ( int i = 0; i < mPages.size(); ++i )
    mPages.at( i )->setSceneRect( pageRect( i ) );
}

void OrvComposition::addPaperItem()
{
  // Taken before the page is appended, so it is the number of the new page: with two pages present
  // the new one is placed at pageRect( 2 ).
  const int index = mPages.size();
  OrvPaperItem *paper = new OrvPaperItem( 0, 0, mPageWidth, mPageHeight, this, OrvComposerItem::PageOfComposition() );
  paper->setBrush( Qt::white );
  addItem( paper );
  // Pages lie at height 0, well below the guides, which addSnapLine() puts at 100.
  paper->setZValue( 0 );
  paper->setSceneRect( pageRect( index ) );
  mPages.append( paper );
}

void OrvComposition::removePaperItems()
{
  const QList<OrvPaperItem *> pages = mPages;
  // The list is emptied before the first page is deleted, so code reached during the deletion
  // finds no page in it that is about to go.
  mPages.clear();
  for ( OrvPaperItem *page : pages )
  {
    removeItem( page );
    delete page;
  }
}

// Adds or removes pages at the end until there are as many as asked for. A number out of range or
// equal to the present one is ignored without a signal. While a page batch is open, the signal is
// only noted as pending.
void OrvComposition::setNumPages( const int pages )
{
  if ( pages < 1 || pages > MAX_PAGES )
    return;
  const int current = mPages.size();
  if ( pages == current )
    return;
  if ( pages > current )
  {
    for ( int i = current; i < pages; ++i )
      addPaperItem();
    // The bounds grow by the new pages alone (with the margins updateBounds() gives them).
    if ( current > 0 )
    {
      // The pages lie in one column, so the first and last new ones span all those between. Going
      // from 1 page to 4 unites pages 1 and 3, counted from 0, and that covers page 2 as well.
      const QRectF added = pageRect( current ).united( pageRect( pages - 1 ) );
      setSceneRect( sceneRect().united( added.adjusted( -mPageWidth * 0.05, -mPageHeight * 0.05, mPageWidth * 0.05, mPageHeight * 0.05 ) ) );
    }
    else
    {
      updateBounds();
    }
  }
  else
  {
    // The pages go; items on them stay where they are. A page's grid goes
    // before the page, the newest item of the scene first.
    while ( mPages.size() > pages )
    {
      // The page leaves the list, and is then forgotten by the index, before it is deleted, so
      // neither is left with a pointer to freed memory.
      OrvPaperItem *page = mPages.takeLast();
      forgetIndexedItem( page );
      delete page;
    }
    // Shrinking needs a walk over all items in updateBounds(), so a batch puts it off. Growing has
    // already widened the scene rectangle above and needs no such mark.
    if ( mPageBatches > 0 )
      mPagesRemovedPending = true;
    else
      updateBounds();
  }
  if ( mPageBatches > 0 )
  {
    // The signal (and the bounds) wait for the last batch to go.
    mPagesPending = true;
    return;
  }
  emit nPagesChanged();
}

int OrvComposition::numPages() const
{
  return mPages.size();
}

bool OrvComposition::pageIsEmpty( const int page ) const
{
  // Page numbers count from 1 here. The index of the items by page answers
  // from the page's own items, unless the scene finds some items by more
  // than their shape.
  QList<OrvComposerItem *> indexed;
  // A false result means the index cannot answer for this page, not that the page is empty; the
  // slower search of the scene below then decides.
  if ( mPageItems->itemsOn( page - 1, indexed ) )
    return indexed.isEmpty();
  const QList<QGraphicsItem *> onPage = items( pageRect( page - 1 ), Qt::IntersectsItemShape );
  for ( QGraphicsItem *item : onPage )
  {
    // The page's own sheet always lies in its rectangle and must not count, nor must items that
    // are only kept for undo.
    const OrvComposerItem *composerItem = dynamic_cast<const OrvComposerItem *>( item );
    if ( composerItem && composerItem->type() != OrvComposerItem::ComposerPaper && !composerItem->isRemoved() )
      return false;
  }
  return true;
}

void OrvComposition::itemPlaceChanged( OrvComposerItem *item )
{
  // The index is missing while the composition is being set up, and during destruction it would be
  // told about items and pages that are all going.
  if ( mPageItems && !mDestroying )
    mPageItems->itemChanged( item );
}

void OrvComposition::itemDeleted( const OrvComposerItem *item )
{
  if ( mPageItems && !mDestroying )
    mPageItems->itemDeleted( item );
}

void OrvComposition::prepareRemovals()
{
  // Items added since the event loop last ran wait for the scene's first
  // look at them in a list it searches for every item taken away: they get
  // that look now, as the event loop would give it.
  QMetaObject::invokeMethod( this, "_q_polishItems", Qt::DirectConnection );
  // A lookup in stacking order leaves the scene's list of its items sorted
  // so, and the scene then searches that list for every item taken away;
  // an item added puts it back in the order the items came, where the
  // newest item is taken away at once.
  QGraphicsRectItem probe;
  addItem( &probe );
  // The probe lives on this method's stack, so it has to leave the scene before the method
  // returns.
  removeItem( &probe );
}

bool OrvComposition::shouldExportPage( const int page ) const
{
  // Pages count from 1 here, as they do for pageIsEmpty(); the lookups below subtract one.
  if ( page > numPages() || page < 1 )
    return false;
  // A page whose frames all want it hidden when empty, and are empty, is left out.
  // While an export draws page after page, its index of the pages answers.
  QList<QGraphicsItem *> onPage;
  if ( !exportIndexItems( page - 1, onPage ) )
    onPage = items( pageRect( page - 1 ), Qt::IntersectsItemShape );
  bool hasFrames = false;
  for ( QGraphicsItem *item : onPage )
  {
    const OrvComposerFrame *frame = dynamic_cast<const OrvComposerFrame *>( item );
    if ( !frame || frame->isRemoved() )
      continue;
    hasFrames = true;
    // One frame that holds something, or that does not ask for hiding, is enough to keep the page.
    if ( !frame->hidePageIfEmpty() || !frame->isEmpty() )
      return true;
  }
  // Reaching this point with frames means that each of them is empty and wants the page hidden. A
  // page without frames is exported, even if nothing lies on it.
  return !hasFrames || false;
}

void OrvComposition::setPageStyleSymbol( OrvFillSymbolV2 *symbol )
{
  // The composition keeps a symbol of its own: none given is the plain sheet.
  mPageStyleSymbol.reset( symbol ? symbol->clone() : defaultPageSymbol() );
  update();
}

// Folds a scene position onto its page by taking off whole page steps; x is left alone. With pages
// 210 high and 10 apart, y = 450 lies two steps of 220 down and becomes 10. A point in the gap,
// such as y = 215, stays 215 and so lies below the page's edge. Positions above the first page are
// returned unchanged.
QPointF OrvComposition::positionOnPage( QPointF position ) const
{
  const double step = mPageHeight + mSpaceBetweenPages;
  double y = position.y();
  if ( step > 0 && y >= step )
  {
    const int page = static_cast<int>( std::floor( y / step ) );
    y -= page * step;
  }
  return QPointF( position.x(), y );
}

// Gives a page number from 1 for any point. With a step of 220, y = 450 gives floor( 2.04 ) + 1 =
// 3. The gap below a page counts as that page.
int OrvComposition::pageNumberForPoint( QPointF position ) const
{
  const double step = mPageHeight + mSpaceBetweenPages;
  if ( step <= 0 )
    return 1;
  int page = static_cast<int>( std::floor( position.y() / step ) ) + 1;
  // Points above the first page or below the last are given the nearest page; the inner max keeps
  // the upper end at 1 even when there are no pages.
  page = std::max( 1, std::min( page, std::max( 1, numPages() ) ) );
  return page;
}

// Counts from 0 and, unlike pageNumberForPoint(), answers -1 for a point in a gap or beside the
// pages.
int OrvComposition::pageNumberAt( QPointF position ) const
{
  for ( int i = 0; i < mPages.size(); ++i )
  {
    if ( pageRect( i ).contains( position ) )
      return i;
  }
  return -1;
}

int OrvComposition::itemPageNumber( const OrvComposerItem *item ) const
{
  // The item's position alone decides. An item that reaches over two pages belongs to the one
  // holding that point, and an item starting beside the page belongs to none.
  return item ? pageNumberAt( item->pos() ) : -1;
}

// The page number counts from 0, as it is compared with itemPageNumber(). The result is an empty
// rectangle when no item belongs to the page, and it may reach beyond the page, since whole items
// are united.
QRectF OrvComposition::pageItemBounds( int pageNumber, bool visibleOnly ) const
{
  QRectF bounds;
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    if ( item->type() == OrvComposerItem::ComposerPaper || item->isRemoved() || ( visibleOnly && !item->isVisible() ) )
      continue;
    if ( itemPageNumber( item ) == pageNumber )
      bounds = bounds.united( item->sceneBoundingRect() );
  }
  return bounds;
}

// Items removed but kept for undo do not count. The result is not valid when nothing is left to
// measure, which both callers here test for.
QRectF OrvComposition::compositionBounds( bool ignorePages, double margin ) const
{
  QRectF bounds;
  const QList<QGraphicsItem *> all = items();
  for ( QGraphicsItem *item : all )
  {
    const OrvComposerItem *composerItem = dynamic_cast<const OrvComposerItem *>( item );
    if ( !composerItem || composerItem->isRemoved() )
      continue;
    if ( ignorePages && composerItem->type() == OrvComposerItem::ComposerPaper )
      continue;
    bounds = bounds.united( item->sceneBoundingRect() );
  }
  if ( bounds.isValid() && margin > 0 )
  {
    // The margin is a share of the size, not a length: 0.05 on contents 200 wide adds 10 on the
    // left and 10 on the right.
    const double marginX = bounds.width() * margin;
    const double marginY = bounds.height() * margin;
    bounds.adjust( -marginX, -marginY, marginX, marginY );
  }
  return bounds;
}

void OrvComposition::resizePageToContents( double marginTop, double marginRight, double marginBottom, double marginLeft )
{
  // Pages are left out of the measure, as otherwise the present paper would always be part of the
  // contents. Without contents the paper stays as it is.
  const QRectF bounds = compositionBounds( true, 0.0 );
  if ( !bounds.isValid() )
    return;
  setNumPages( 1 );
  const double width = bounds.width() + marginLeft + marginRight;
  const double height = bounds.height() + marginTop + marginBottom;
  if ( !validPaperSize( width, height ) )
    return;
  // Items move so that the contents start at the margins.
  const QPointF shift( marginLeft - bounds.left(), marginTop - bounds.top() );
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    if ( item->type() != OrvComposerItem::ComposerPaper && !item->isGroupMember() )
      item->setPos( item->pos() + shift );
  }
  // The items are already in place, so they must not be moved a second time in proportion to the
  // new page.
  setPaperSize( width, height, false );
}

void OrvComposition::setResizeToContentsMargins( double marginTop, double marginRight, double marginBottom, double marginLeft )
{
  mResizeMarginTop = marginTop;
  mResizeMarginRight = marginRight;
  mResizeMarginBottom = marginBottom;
  mResizeMarginLeft = marginLeft;
}

void OrvComposition::resizeToContentsMargins( double &marginTop, double &marginRight, double &marginBottom, double &marginLeft ) const
{
  marginTop = mResizeMarginTop;
  marginRight = mResizeMarginRight;
  marginBottom = mResizeMarginBottom;
  marginLeft = mResizeMarginLeft;
}

void OrvComposition::setPagesVisible( bool visible )
{
  mPagesVisible = visible;
  update();
}

void OrvComposition::updateBounds()
{
  // Pages count here, so the scene covers every page even where no items lie. The rim is 5% of the
  // page size, not of the bounds: a page 200 wide gives 10 on each side.
  QRectF bounds = compositionBounds( false, 0.0 );
  if ( !bounds.isValid() )
    bounds = QRectF( 0, 0, mPageWidth, mPageHeight );
  setSceneRect( bounds.adjusted( -mPageWidth * 0.05, -mPageHeight * 0.05, mPageWidth * 0.05, mPageHeight * 0.05 ) );
}

// Snapping, grid and guides

void OrvComposition::setSnapToGridEnabled( const bool b )
{
  mSnapToGrid = b;
  update();
}

void OrvComposition::setGridVisible( const bool b )
{
  mGridVisible = b;
  update();
}

void OrvComposition::setSnapLinesVisible( const bool visible )
{
  // The flag is kept besides being applied, because addSnapLine() gives it to guides made later.
  mGuidesVisible = visible;
  for ( QGraphicsLineItem *line : qAsConst( mSnapLines ) )
    line->setVisible( visible );
}

void OrvComposition::setBoundingBoxesVisible( const bool boundsVisible )
{
  mBoundingBoxesVisible = boundsVisible;
  update();
}

void OrvComposition::setSnapGridResolution( const double r )
{
  mSnapGridResolution = r;
  update();
}

void OrvComposition::setSnapGridOffsetX( const double offset )
{
  mSnapGridOffsetX = offset;
  update();
}

void OrvComposition::setSnapGridOffsetY( const double offset )
{
  mSnapGridOffsetY = offset;
  update();
}

void OrvComposition::setGridPen( const QPen &p )
{
  mGridPen = p;
  update();
}

void OrvComposition::setGridStyle( const GridStyle s )
{
  mGridStyle = s;
  update();
}

// Moves each coordinate to the nearest grid line on its own, so a point may snap in x and not in
// y. A disabled grid, a spacing of zero or less, or a coordinate that is not finite gives the
// point back unchanged.
QPointF OrvComposition::snapPointToGrid( QPointF scenePoint ) const
{
  if ( !mSnapToGrid || mSnapGridResolution <= 0 || !std::isfinite( scenePoint.x() ) || !std::isfinite( scenePoint.y() ) )
    return scenePoint;
  // The grid restarts on every page.
  const int page = pageNumberForPoint( scenePoint ) - 1;
  const double pageTop = page * ( mPageHeight + mSpaceBetweenPages );
  const double yOnPage = scenePoint.y() - pageTop;
  // With a spacing of 20 and no offset, x = 23 gives round( 1.15 ) = 1 and so the line at 20. For
  // x = 28, round( 1.4 ) also gives 20, but that is 8 away and beyond a tolerance of 5, so x stays
  // 28.
  const double xRatio = std::round( ( scenePoint.x() - mSnapGridOffsetX ) / mSnapGridResolution );
  const double yRatio = std::round( ( yOnPage - mSnapGridOffsetY ) / mSnapGridResolution );
  const double xSnapped = xRatio * mSnapGridResolution + mSnapGridOffsetX;
  // The top of the page is added back, since the ratio was worked out from the position on the
  // page.
  const double ySnapped = yRatio * mSnapGridResolution + mSnapGridOffsetY + pageTop;
  // Only within the tolerance (in millimetres here: one view pixel per millimetre).
  QPointF result = scenePoint;
  if ( std::abs( xSnapped - scenePoint.x() ) <= mSnapTolerance )
    result.setX( xSnapped );
  if ( std::abs( ySnapped - scenePoint.y() ) <= mSnapTolerance )
    result.setY( ySnapped );
  return result;
}

// The composition keeps the line and deletes it; the returned pointer is valid until the guide is
// removed or the guides are cleared.
QGraphicsLineItem *OrvComposition::addSnapLine()
{
  QGraphicsLineItem *line = new QGraphicsLineItem();
  QPen linePen( Qt::SolidLine );
  linePen.setColor( Qt::red );
  linePen.setWidthF( 0 );
  line->setPen( linePen );
  line->setZValue( 100 );
  line->setVisible( mGuidesVisible );
  addItem( line );
  mSnapLines.push_back( line );
  return line;
}

// Does not touch mSnapLines: each caller has to take the line out of the list itself, or clear the
// list afterwards as the destructor does.
void OrvComposition::deleteSnapLine( QGraphicsLineItem *line )
{
  // Wrappers of the line learn that it is gone.
  OrvObjectWatch::destroyed( line );
  if ( line->scene() )
    line->scene()->removeItem( line );
  delete line;
}

void OrvComposition::removeSnapLine( QGraphicsLineItem *line )
{
  // A line that is not one of this composition's guides is neither removed nor deleted.
  if ( !line || !mSnapLines.removeOne( line ) )
    return;
  deleteSnapLine( line );
}

void OrvComposition::clearSnapLines()
{
  const QList<QGraphicsLineItem *> lines = mSnapLines;
  mSnapLines.clear();
  for ( QGraphicsLineItem *line : lines )
    deleteSnapLine( line );
}

// Output settings

void OrvComposition::setPrintResolution( const int dpi )
{
  // Resolutions from 1 to 10000 are accepted; others leave the old value and send no signal.
  if ( dpi <= 0 || dpi > 10000 )
    return;
  mPrintResolution = dpi;
  emit printResolutionChanged();
}

OrvComposerMap *OrvComposition::worldFileMap() const
{
  return qobject_cast<OrvComposerMap *>( mWorldFileMap.data() );
}

void OrvComposition::setWorldFileMap( OrvComposerMap *map )
{
  mWorldFileMap = map;
}

void OrvComposition::setUseAdvancedEffects( const bool effectsEnabled )
{
  mUseAdvancedEffects = effectsEnabled;
  const QList<OrvComposerItem *> all = composerItems();
  // Each item is given the value it already has. Its own choice stays as it was, and the call
  // gives it the occasion to act on the changed composition setting.
  for ( OrvComposerItem *item : all )
    item->setEffectsEnabled( item->effectsEnabled() );
}

// Items

QList<OrvComposerItem *> OrvComposition::composerItems() const
{
  // Holds pages and removed items as well, so callers filter for themselves. Qt returns the
  // scene's items topmost first, and the searches by id and uuid inherit that order.
  QList<OrvComposerItem *> result;
  const QList<QGraphicsItem *> all = items();
  for ( QGraphicsItem *item : all )
  {
    if ( OrvComposerItem *composerItem = dynamic_cast<OrvComposerItem *>( item ) )
      result << composerItem;
  }
  return result;
}

QList<OrvComposerItem *> OrvComposition::selectedComposerItems( const bool includeLockedItems )
{
  QList<OrvComposerItem *> result;
  const QList<QGraphicsItem *> selected = selectedItems();
  for ( QGraphicsItem *item : selected )
  {
    OrvComposerItem *composerItem = dynamic_cast<OrvComposerItem *>( item );
    if ( composerItem && ( includeLockedItems || !composerItem->positionLock() ) )
      result << composerItem;
  }
  return result;
}

// Without an item to look below, this gives the topmost one at the position.
OrvComposerItem *OrvComposition::composerItemAt( QPointF position, const bool ignoreLocked ) const
{
  return composerItemAt( position, nullptr, ignoreLocked );
}

// Walks the items at the position from the top down. Given an item to look below, it returns the
// next one after it, which lets repeated calls step through a pile. The result is null when that
// item does not lie at the position or has nothing under it.
OrvComposerItem *OrvComposition::composerItemAt( QPointF position, const OrvComposerItem *belowItem, const bool ignoreLocked ) const
{
  const QList<QGraphicsItem *> itemList = items( position );
  bool foundBelowItem = false;
  for ( QGraphicsItem *item : itemList )
  {
    OrvComposerItem *composerItem = dynamic_cast<OrvComposerItem *>( item );
    if ( !composerItem || composerItem->type() == OrvComposerItem::ComposerPaper || composerItem->isRemoved() )
      continue;
    if ( ignoreLocked && composerItem->positionLock() )
      continue;
    if ( !belowItem || foundBelowItem )
      return composerItem;
    if ( composerItem == belowItem )
      foundBelowItem = true;
  }
  return nullptr;
}

const OrvComposerItem *OrvComposition::getComposerItemById( const QString &id ) const
{
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    // Ids need not be unique: the topmost item with the id wins. Removed items are passed over,
    // unlike in the search by uuid.
    if ( item->id() == id && !item->isRemoved() )
      return item;
  }
  return nullptr;
}

const OrvComposerItem *OrvComposition::getComposerItemByUuid( const QString &uuid ) const
{
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    // Items removed but kept for undo are found as well, so the caller has to test isRemoved() if
    // that matters.
    if ( item->uuid() == uuid )
      return item;
  }
  return nullptr;
}

OrvComposerItem *OrvComposition::getComposerItemAbove( OrvComposerItem *item ) const
{
  return mItemsModel->getComposerItemAbove( item );
}

OrvComposerItem *OrvComposition::getComposerItemBelow( OrvComposerItem *item ) const
{
  return mItemsModel->getComposerItemBelow( item );
}

// The order is what listeners rely on: the item is in the scene, in the stacking list, selected
// and recorded for undo before any signal tells of it. An item already in this scene is not added
// to it again, but it still goes through the other steps.
void OrvComposition::addComposerItem( OrvComposerItem *item, bool createCommand, bool select )
{
  if ( !item )
    return;
  if ( item->scene() != this )
    addItem( item );
  if ( item->type() != OrvComposerItem::ComposerPaper )
    addItemToZList( item );
  if ( select )
    setSelectedItem( item );
  if ( createCommand )
    pushAddRemoveCommand( item, tr( "Item added" ) );
  sendItemAddedSignal( item );
}

void OrvComposition::addComposerLegend( OrvComposerLegend *legend )
{
  addComposerItem( legend );
}

void OrvComposition::addComposerScaleBar( OrvComposerScaleBar *scaleBar )
{
  addComposerItem( scaleBar );
}

void OrvComposition::addComposerTable( OrvComposerAttributeTable *table )
{
  addComposerItem( table );
}

// Sends at most one signal for the item's kind, from the first cast that fits, and then
// composerItemAdded for every item. Maps and frames have no branch here: their own signals come
// from addComposerMap() and the methods that add frames.
void OrvComposition::sendItemAddedSignal( OrvComposerItem *item )
{
  if ( !item )
    return;
  if ( OrvComposerItemGroup *group = dynamic_cast<OrvComposerItemGroup *>( item ) )
    emit composerItemGroupAdded( group );
  else if ( OrvComposerShape *shape = dynamic_cast<OrvComposerShape *>( item ) )
    emit composerShapeAdded( shape );
  else if ( OrvComposerArrow *arrow = dynamic_cast<OrvComposerArrow *>( item ) )
    emit composerArrowAdded( arrow );
  else if ( OrvComposerPolygon *polygon = dynamic_cast<OrvComposerPolygon *>( item ) )
    emit composerPolygonAdded( polygon );
  else if ( OrvComposerPolyline *polyline = dynamic_cast<OrvComposerPolyline *>( item ) )
    emit composerPolylineAdded( polyline );
  else if ( OrvComposerPicture *picture = dynamic_cast<OrvComposerPicture *>( item ) )
    emit composerPictureAdded( picture );
  else if ( OrvComposerLabel *label = qobject_cast<OrvComposerLabel *>( item ) )
    emit composerLabelAdded( label );
  else if ( OrvComposerLegend *legend = dynamic_cast<OrvComposerLegend *>( item ) )
    emit composerLegendAdded( legend );
  else if ( OrvComposerScaleBar *scaleBar = dynamic_cast<OrvComposerScaleBar *>( item ) )
    emit composerScaleBarAdded( scaleBar );
  else if ( OrvComposerAttributeTable *table = qobject_cast<OrvComposerAttributeTable *>( item ) )
    emit composerTableAdded( table );
  emit composerItemAdded( item );
}

void OrvComposition::addComposerMap( OrvComposerMap *map, const bool setDefaultPreviewStyle )
{
  if ( !map )
    return;
  if ( setDefaultPreviewStyle )
    map->setPreviewMode( OrvComposerMap::Cache );
  addComposerItem( map );
  // The id is assigned once the map is in the composition. Listeners of composerItemAdded have run
  // before this, so only composerMapAdded can be relied on to come with the final id.
  map->assignFreeId();
  emit composerMapAdded( map );
}

const OrvComposerMap *OrvComposition::getComposerMapById( const int id ) const
{
  const QList<const OrvComposerMap *> maps = composerMapItems();
  for ( const OrvComposerMap *map : maps )
  {
    if ( map->id() == id )
      return map;
  }
  return nullptr;
}

QList<const OrvComposerMap *> OrvComposition::composerMapItems() const
{
  QList<const OrvComposerMap *> maps;
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    const OrvComposerMap *map = qobject_cast<const OrvComposerMap *>( item );
    // Maps removed but kept for undo are left out, so their ids are not found by
    // getComposerMapById() either.
    if ( map && !map->isRemoved() )
      maps << map;
  }
  return maps;
}

void OrvComposition::addComposerShape( OrvComposerShape *shape )
{
  addComposerItem( shape );
}

void OrvComposition::addComposerArrow( OrvComposerArrow *arrow )
{
  addComposerItem( arrow );
}

void OrvComposition::addComposerPolygon( OrvComposerPolygon *polygon )
{
  addComposerItem( polygon );
}

void OrvComposition::addComposerPolyline( OrvComposerPolyline *polyline )
{
  addComposerItem( polyline );
}

void OrvComposition::addComposerPicture( OrvComposerPicture *picture )
{
  addComposerItem( picture );
}

void OrvComposition::addComposerLabel( OrvComposerLabel *label )
{
  addComposerItem( label );
}

// Makes the composition the holder of the table, then ties the frame to it and adds the frame as
// an item. Further frames of the same table can come this way too: the multiframes form a set, and
// a frame the table already has is not added to it twice.
void OrvComposition::addComposerTableFrame( OrvComposerAttributeTableV2 *table, OrvComposerFrame *frame )
{
  if ( !table || !frame )
    return;
  addMultiFrame( table );
  if ( table->frameIndex( frame ) < 0 )
    table->addFrame( frame );
  addComposerItem( frame );
  // Done after the frame has joined both the table and the scene, and before the signal, so
  // listeners see the sizes worked out with the new frame.
  table->recalculateFrameSizes();
  emit composerTableFrameAdded( table, frame );
}

void OrvComposition::addComposerHtmlFrame( OrvComposerHtml *html, OrvComposerFrame *frame )
{
  if ( !html || !frame )
    return;
  addMultiFrame( html );
  if ( html->frameIndex( frame ) < 0 )
    html->addFrame( frame );
  addComposerItem( frame );
  emit composerHtmlFrameAdded( html, frame );
}

OrvComposerHtml *OrvComposition::getComposerHtmlByItem( OrvComposerItem *item ) const
{
  OrvComposerFrame *frame = qobject_cast<OrvComposerFrame *>( item );
  // Null for an item that is not a frame, and for a frame whose contents are of another kind, such
  // as a table.
  return frame ? qobject_cast<OrvComposerHtml *>( frame->multiFrame() ) : nullptr;
}

// Works in two ways. With a command the item is hidden and flagged but stays in the scene, so undo
// can bring it back. Without one it leaves the model and the scene and is deleted later by the
// event loop. Pages are never removed here, as setNumPages() looks after them.
void OrvComposition::removeComposerItem( OrvComposerItem *item, const bool createCommand, const bool removeGroupItems )
{
  if ( !item || item->type() == OrvComposerItem::ComposerPaper )
    return;

  // The members of a group go with it.
  QList<OrvComposerItem *> members;
  if ( OrvComposerItemGroup *group = dynamic_cast<OrvComposerItemGroup *>( item ) )
  {
    if ( removeGroupItems )
    {
      // Collected before group->removeItems() below, after which the group can no longer name its
      // members.
      const QSet<OrvComposerItem *> groupItems = group->items();
      members = groupItems.values();
    }
  }

  if ( createCommand && !mDestroying )
  {
    // The macro makes a group and its members one step in the undo history.
    mUndoStack->beginMacro( tr( "Item deleted" ) );
    const QList<OrvComposerItem *> all = QList<OrvComposerItem *>() << item << members;
    for ( OrvComposerItem *removed : all )
    {
      // An item already removed gets no second command, as undoing that would bring it back out of
      // turn.
      if ( removed->isRemoved() )
        continue;
      removed->setSelected( false );
      removed->setIsRemoved( true );
      // Naming the base class calls Qt's own setVisible() and passes by one the item classes may
      // have.
      removed->QGraphicsRectItem::setVisible( false );
      mItemsModel->setItemRemoved( removed );
      // QUndoStack::push() runs the command's redo() at once, when the item is already hidden and
      // flagged.
      mUndoStack->push( new OrvAddRemoveItemCommand( OrvAddRemoveItemCommand::Removed, removed, this, tr( "Item deleted" ) ) );
      emit itemRemoved( removed );
    }
    mUndoStack->endMacro();
    return;
  }

  if ( OrvComposerItemGroup *group = dynamic_cast<OrvComposerItemGroup *>( item ) )
    group->removeItems();
  const QList<OrvComposerItem *> all = QList<OrvComposerItem *>() << item << members;
  for ( OrvComposerItem *removed : all )
  {
    // Sent while the item is still in the model and the scene, so listeners can look it up in
    // both.
    emit itemRemoved( removed );
    mItemsModel->removeItem( removed );
    if ( removed->scene() == this )
      removeItem( removed );
    // Deletion waits for the event loop, so callers and listeners further up the stack can still
    // touch the item until control returns there.
    removed->deleteLater();
    // Hidden at once: it is gone for the composition from now on.
    removed->setIsRemoved( true );
  }
}

void OrvComposition::pushAddRemoveCommand( OrvComposerItem *item, const QString &text, const OrvAddRemoveItemCommand::State state )
{
  if ( !item )
    return;
  mUndoStack->push( new OrvAddRemoveItemCommand( state, item, this, text ) );
}

void OrvComposition::addMultiFrame( OrvComposerMultiFrame *multiFrame )
{
  // From here on the composition deletes the multiframe in its destructor, unless
  // removeMultiFrame() takes it out first. Adding it again has no effect.
  if ( multiFrame )
    mMultiFrames.insert( multiFrame );
}

void OrvComposition::removeMultiFrame( OrvComposerMultiFrame *multiFrame )
{
  // Only forgets the multiframe; deleting it is then up to the caller.
  mMultiFrames.remove( multiFrame );
}

void OrvComposition::deleteAndRemoveMultiFrames()
{
  const QSet<OrvComposerMultiFrame *> multiFrames = mMultiFrames;
  // The set is emptied first, so a call to removeMultiFrame() during the deletion does not alter a
  // set that is being walked.
  mMultiFrames.clear();
  for ( OrvComposerMultiFrame *multiFrame : multiFrames )
    delete multiFrame;
}

// Stacking order

void OrvComposition::addItemToZList( OrvComposerItem *item )
{
  // Pages keep their fixed height and take no part in the stacking list.
  if ( !item || item->type() == OrvComposerItem::ComposerPaper )
    return;
  mItemsModel->addItemAtTop( item );
}

void OrvComposition::removeItemFromZList( OrvComposerItem *item )
{
  mItemsModel->removeItem( item );
}

void OrvComposition::refreshZList()
{
  mItemsModel->rebuildZList();
}

bool OrvComposition::raiseItem( OrvComposerItem *item )
{
  return mItemsModel->reorderItemUp( item );
}

bool OrvComposition::lowerItem( OrvComposerItem *item )
{
  return mItemsModel->reorderItemDown( item );
}

bool OrvComposition::moveItemToTop( OrvComposerItem *item )
{
  return mItemsModel->reorderItemToTop( item );
}

bool OrvComposition::moveItemToBottom( OrvComposerItem *item )
{
  return mItemsModel->reorderItemToBottom( item );
}

void OrvComposition::raiseSelectedItems()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems();
  for ( OrvComposerItem *item : selected )
    raiseItem( item );
}

void OrvComposition::lowerSelectedItems()
{
  QList<OrvComposerItem *> selected = selectedComposerItems();
  for ( OrvComposerItem *item : selected )
    lowerItem( item );
}

void OrvComposition::moveSelectedItemsToTop()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems();
  for ( OrvComposerItem *item : selected )
    moveItemToTop( item );
}

void OrvComposition::moveSelectedItemsToBottom()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems();
  for ( OrvComposerItem *item : selected )
    moveItemToBottom( item );
}

void OrvComposition::selectNextByZOrder( const ZValueDirection direction )
{
  const QList<OrvComposerItem *> selected = selectedComposerItems();
  if ( selected.isEmpty() )
    return;
  // With several items selected only the first one counts, and the selection shrinks to its
  // neighbour. At the end of the stack there is no neighbour and the selection stays.
  OrvComposerItem *current = selected.first();
  OrvComposerItem *next = direction == ZValueBelow ? getComposerItemBelow( current ) : getComposerItemAbove( current );
  if ( next )
    setSelectedItem( next );
}

// Selection, locking, grouping, alignment

void OrvComposition::setSelectedItem( OrvComposerItem *item )
{
  // Passing null just clears the selection; selectedItemChanged is not sent in that case.
  setAllUnselected();
  if ( item )
  {
    item->setSelected( true );
    emit selectedItemChanged( item );
  }
}

void OrvComposition::setAllUnselected()
{
  const QList<QGraphicsItem *> selected = selectedItems();
  for ( QGraphicsItem *item : selected )
  {
    // Qt's setSelected() is not virtual, so the cast is needed to reach the one that belongs to
    // layout items.
    if ( OrvComposerItem *composerItem = dynamic_cast<OrvComposerItem *>( item ) )
      composerItem->setSelected( false );
    else
      item->setSelected( false );
  }
}

void OrvComposition::lockSelectedItems()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems();
  for ( OrvComposerItem *item : selected )
  {
    item->setPositionLock( true );
    item->setSelected( false );
  }
}

void OrvComposition::unlockAllItems()
{
  // The old selection is cleared first, so that afterwards exactly the items freed here are
  // selected.
  setAllUnselected();
  const QList<OrvComposerItem *> all = composerItems();
  for ( OrvComposerItem *item : all )
  {
    if ( item->positionLock() )
    {
      item->setPositionLock( false );
      item->setSelected( true );
    }
  }
}

OrvComposerItemGroup *OrvComposition::groupItems( QList<OrvComposerItem *> items )
{
  QList<OrvComposerItem *> groupable;
  for ( OrvComposerItem *item : qAsConst( items ) )
  {
    // Passes over null, items of another composition, pages, removed items, members of another
    // group and repeats. The same item given twice therefore counts once and makes no group.
    if ( item && item->composition() == this && !item->isGroupMember() && !item->isRemoved()
         && item->type() != OrvComposerItem::ComposerPaper && !groupable.contains( item ) )
      groupable << item;
  }
  // A group needs two members; with fewer, nothing is made and the caller gets null.
  if ( groupable.size() < 2 )
    return nullptr;
  OrvComposerItemGroup *group = new OrvComposerItemGroup( this );
  for ( OrvComposerItem *item : qAsConst( groupable ) )
    group->addItem( item );
  addComposerItem( group );
  mUndoStack->push( new OrvGroupUngroupItemsCommand( OrvGroupUngroupItemsCommand::Grouped, group, this, tr( "Items grouped" ) ) );
  return group;
}

// Frees the members and takes the group out of the stacking list and the scene. The group is not
// deleted, as the command pushed at the end still refers to it. The result is empty for a group of
// another composition or one that is no longer in the scene.
QList<OrvComposerItem *> OrvComposition::ungroupItems( OrvComposerItemGroup *group )
{
  QList<OrvComposerItem *> ungrouped;
  if ( !group || group->composition() != this || group->scene() != this )
    return ungrouped;
  const QSet<OrvComposerItem *> members = group->items();
  ungrouped = members.values();
  // The command records the members before the group lets them go; undo regroups them.
  OrvGroupUngroupItemsCommand *command = new OrvGroupUngroupItemsCommand( OrvGroupUngroupItemsCommand::Ungrouped, group, this, tr( "Items ungrouped" ) );
  // The members are let go before the group leaves the scene, because Qt takes an item's children
  // out together with it.
  group->removeItems();
  removeItemFromZList( group );
  removeItem( group );
  emit itemRemoved( group );
  mUndoStack->push( command );
  return ungrouped;
}

// Does the work of all six align methods: edge reads a coordinate from an item's bounds, and move
// turns the common target into that item's shift. With left edges at 10, 25 and 40 and the minimum
// wanted, the target is 10 and the shifts are 0, -15 and -30. Locked items are left out, and at
// least two items are needed.
void OrvComposition::alignSelected( const std::function<double( const QRectF & )> &edge, const std::function<QPointF( OrvComposerItem *, double )> &move, bool extremeIsMin, bool horizontal )
{
  Q_UNUSED( horizontal )
  const QList<OrvComposerItem *> selected = selectedComposerItems( false );
  if ( selected.size() < 2 )
    return;
  double target = edge( selected.first()->sceneBoundingRect() );
  for ( OrvComposerItem *item : selected )
  {
    const double value = edge( item->sceneBoundingRect() );
    target = extremeIsMin ? std::min( target, value ) : std::max( target, value );
  }
  mUndoStack->beginMacro( tr( "Aligned items" ) );
  for ( OrvComposerItem *item : selected )
  {
    // Each item has its own command inside the macro. An item already at the target changes
    // nothing, so endCommand() drops its command.
    beginCommand( item, tr( "Aligned items" ) );
    item->setPos( item->pos() + move( item, target ) );
    endCommand();
  }
  mUndoStack->endMacro();
}

void OrvComposition::alignSelectedItemsLeft()
{
  alignSelected( []( const QRectF & r ) { return r.left(); }, []( OrvComposerItem * i, double t ) { return QPointF( t - i->sceneBoundingRect().left(), 0 ); }, true, true );
}

void OrvComposition::alignSelectedItemsHCenter()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems( false );
  if ( selected.isEmpty() )
    return;
  const double center = selected.first()->sceneBoundingRect().center().x();
  // The first function ignores its argument, so every item gives the same centre and the minimum
  // is that of the first selected item. If that centre is 50, an item centred on 80 moves by -30.
  alignSelected( [center]( const QRectF & ) { return center; }, []( OrvComposerItem * i, double t ) { return QPointF( t - i->sceneBoundingRect().center().x(), 0 ); }, true, true );
}

void OrvComposition::alignSelectedItemsRight()
{
  alignSelected( []( const QRectF & r ) { return r.right(); }, []( OrvComposerItem * i, double t ) { return QPointF( t - i->sceneBoundingRect().right(), 0 ); }, false, true );
}

void OrvComposition::alignSelectedItemsTop()
{
  alignSelected( []( const QRectF & r ) { return r.top(); }, []( OrvComposerItem * i, double t ) { return QPointF( 0, t - i->sceneBoundingRect().top() ); }, true, false );
}

void OrvComposition::alignSelectedItemsVCenter()
{
  const QList<OrvComposerItem *> selected = selectedComposerItems( false );
  if ( selected.isEmpty() )
    return;
  const double center = selected.first()->sceneBoundingRect().center().y();
  alignSelected( [center]( const QRectF & ) { return center; }, []( OrvComposerItem * i, double t ) { return QPointF( 0, t - i->sceneBoundingRect().center().y() ); }, true, false );
}

void OrvComposition::alignSelectedItemsBottom()
{
  alignSelected( []( const QRectF & r ) { return r.bottom(); }, []( OrvComposerItem * i, double t ) { return QPointF( 0, t - i->sceneBoundingRect().bottom() ); }, false, false );
}

// Undo

void OrvComposition::beginCommand( OrvComposerItem *item, const QString &commandText, const OrvComposerMergeCommand::Context c )
{
  if ( !item )
    return;
  // Resetting the pointer throws away a command still open, so commands for items cannot be
  // nested. A context other than Unknown is handed to a merge command.
  if ( c == OrvComposerMergeCommand::Unknown )
    mActiveItemCommand.reset( new OrvComposerItemCommand( item, commandText ) );
  else
    mActiveItemCommand.reset( new OrvComposerMergeCommand( c, item, commandText ) );
  // The state is taken now, so the change has to be made after this call and before endCommand().
  mActiveItemCommand->savePreviousState();
}

// Compares the item's state with the one saved at the start and records the step only if they
// differ. Without an open command it does nothing.
void OrvComposition::endCommand()
{
  if ( !mActiveItemCommand )
    return;
  mActiveItemCommand->saveAfterState();
  if ( mActiveItemCommand->containsChange() )
    mUndoStack->push( mActiveItemCommand.release() );
  else
    mActiveItemCommand.reset();
}

void OrvComposition::cancelCommand()
{
  // Only the record is dropped: changes already made to the item stay.
  mActiveItemCommand.reset();
}

// The counterpart of beginCommand() for multiframes. It keeps its command in a pointer of its own,
// so one of each kind can be open at the same time.
void OrvComposition::beginMultiFrameCommand( OrvComposerMultiFrame *multiFrame, const QString &text, const OrvComposerMultiFrameMergeCommand::Context c )
{
  if ( !multiFrame )
    return;
  if ( c == OrvComposerMultiFrameMergeCommand::Unknown )
    mActiveMultiFrameCommand.reset( new OrvComposerMultiFrameCommand( multiFrame, text ) );
  else
    mActiveMultiFrameCommand.reset( new OrvComposerMultiFrameMergeCommand( c, multiFrame, text ) );
  mActiveMultiFrameCommand->savePreviousState();
}

void OrvComposition::endMultiFrameCommand()
{
  if ( !mActiveMultiFrameCommand )
    return;
  mActiveMultiFrameCommand->saveAfterState();
  if ( mActiveMultiFrameCommand->containsChange() )
    mUndoStack->push( mActiveMultiFrameCommand.release() );
  else
    mActiveMultiFrameCommand.reset();
}

void OrvComposition::cancelMultiFrameCommand()
{
  mActiveMultiFrameCommand.reset();
}

// Atlas

bool OrvComposition::setAtlasMode( const AtlasMode mode )
{
  // Set before the atlas starts, so code called from it already sees the new mode; each failure
  // below sets it back to AtlasOff.
  mAtlasMode = mode;
  if ( mode == AtlasOff )
  {
    mAtlasComposition.endRender();
  }
  else
  {
    if ( !mAtlasComposition.beginCompositionRender() )
    {
      mAtlasMode = AtlasOff;
      return false;
    }
    if ( !mAtlasComposition.prepareForFeature( 0 ) )
    {
      // Rendering has begun by now and must be ended again, unlike after a failed
      // beginCompositionRender().
      mAtlasComposition.endRender();
      mAtlasMode = AtlasOff;
      return false;
    }
  }
  update();
  return true;
}

// Properties

OrvExpressionContext *OrvComposition::createExpressionContext() const
{
  // The caller owns the context. Scopes go from the general to the particular: global, project,
  // composition and, with an enabled atlas, its current feature.
  OrvExpressionContext *context = new OrvExpressionContext();
  context->appendScope( OrvExpressionContextUtils::globalScope() );
  context->appendScope( OrvExpressionContextUtils::projectScope() );
  context->appendScope( OrvComposerUtils::compositionScope( this ) );
  if ( mAtlasComposition.enabled() )
    context->appendScope( OrvComposerUtils::compositionAtlasScope( &mAtlasComposition ) );
  return context;
}

OrvDataDefined *OrvComposition::dataDefinedProperty( const OrvComposerObject::DataDefinedProperty property )
{
  return mDataDefinedProperties.value( property );
}

void OrvComposition::setDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, bool active, bool useExpression, const QString &expression, const QString &field )
{
  // AllProperties and the values below it do not name one single property, so nothing can be
  // stored under them.
  if ( property <= OrvComposerObject::AllProperties )
    return;
  if ( OrvDataDefined *dd = mDataDefinedProperties.value( property ) )
  {
    // An existing definition is changed in place, so a pointer got earlier from
    // dataDefinedProperty() stays valid.
    dd->setActive( active );
    dd->setUseExpression( useExpression );
    dd->setExpressionString( expression );
    dd->setField( field );
  }
  else
  {
    mDataDefinedProperties.insert( property, new OrvDataDefined( active, useExpression, expression, field ) );
  }
}

// Works out the page size, the number of pages or, for AllProperties, both and then every item.
// The items come last so that they are refreshed against the final pages.
void OrvComposition::refreshDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, const OrvExpressionContext *context )
{
  // Holds a context made here until the method ends; one passed in stays with the caller.
  std::unique_ptr<OrvExpressionContext> own;
  if ( !context )
  {
    own.reset( createExpressionContext() );
    context = own.get();
  }
  // Returns true only when the property is active and gave a usable result. The value may hold
  // something left over after a false result, so it is read only after a true one.
  const auto evaluate = [&]( OrvComposerObject::DataDefinedProperty p, QVariant & value )
  {
    OrvDataDefined *dd = mDataDefinedProperties.value( p );
    if ( !dd || !dd->isActive() )
      return false;
    if ( dd->useExpression() )
    {
      if ( !dd->expressionIsPrepared() && !dd->prepareExpression( *context ) )
        return false;
      value = dd->expression()->evaluate( context );
      return !dd->expression()->hasEvalError();
    }
    // A plain field needs a current feature, which a context without one cannot give; the property
    // then has no effect.
    const OrvFeature *feature = context->currentFeature();
    if ( !feature )
      return false;
    value = feature->attribute( dd->field() );
    return value.isValid();
  };

  QVariant value;
  if ( property == OrvComposerObject::AllProperties || property == OrvComposerObject::PresetPaperSize
       || property == OrvComposerObject::PaperWidth || property == OrvComposerObject::PaperHeight
       || property == OrvComposerObject::PaperOrientation )
  {
    // Later settings win over earlier ones, starting from the present size. Preset A4 gives 210 by
    // 297, a data-defined width of 250 makes it 250 by 297, and landscape then swaps it to 297 by
    // 250.
    double width = mPageWidth;
    double height = mPageHeight;
    if ( evaluate( OrvComposerObject::PresetPaperSize, value ) )
    {
      double presetWidth = 0, presetHeight = 0;
      if ( OrvComposerUtils::decodePresetPaperSize( value.toString(), presetWidth, presetHeight ) )
      {
        width = presetWidth;
        height = presetHeight;
      }
    }
    if ( evaluate( OrvComposerObject::PaperWidth, value ) && value.toDouble() > 0 )
      width = value.toDouble();
    if ( evaluate( OrvComposerObject::PaperHeight, value ) && value.toDouble() > 0 )
      height = value.toDouble();
    if ( evaluate( OrvComposerObject::PaperOrientation, value ) )
    {
      bool ok = false;
      const PaperOrientation orientation = OrvComposerUtils::decodePaperOrientation( value.toString(), ok );
      // Swaps only when the shape disagrees with the orientation, so refreshing again does not
      // turn the page back, and a square page stays as it is.
      if ( ok && ( ( orientation == Landscape && height > width ) || ( orientation == Portrait && width > height ) ) )
        std::swap( width, height );
    }
    // Called even when nothing was defined; an unchanged size returns early there, without a
    // signal.
    setPaperSize( width, height );
  }
  if ( property == OrvComposerObject::AllProperties || property == OrvComposerObject::NumPages )
  {
    // Text that is not a number converts to 0 and is passed over; the upper limit is checked by
    // setNumPages().
    if ( evaluate( OrvComposerObject::NumPages, value ) && value.toInt() > 0 )
      setNumPages( value.toInt() );
  }
  if ( property == OrvComposerObject::AllProperties )
  {
    const QList<OrvComposerItem *> all = composerItems();
    for ( OrvComposerItem *item : all )
    {
      if ( item->type() != OrvComposerItem::ComposerPaper )
        item->refreshDataDefinedProperty( OrvComposerObject::AllProperties, nullptr );
    }
  }
}

void OrvComposition::setCustomProperty( const QString &key, const QVariant &value )
{
  mCustomProperties.setValue( key, value );
  // Any key that starts with this word counts as one holding variables, and the value is stored
  // before listeners are told.
  if ( key.startsWith( QLatin1String( "variable" ) ) )
    emit variablesChanged();
}

QVariant OrvComposition::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  return mCustomProperties.value( key, defaultValue );
}

void OrvComposition::removeCustomProperty( const QString &key )
{
  mCustomProperties.remove( key );
}

QStringList OrvComposition::customProperties() const
{
  return mCustomProperties.keys();
}

void OrvComposition::setStatusMessage( const QString &message )
{
  emit statusMsgChanged( message );
}

void OrvComposition::refreshItems()
{
  emit refreshItemsTriggered();
  update();
}

void OrvComposition::updateSettings()
{
  update();
}

int OrvComposition::pixelFontSize( double pointSize ) const
{
  // A scene unit is a millimetre, so a pixel size is a size in whole millimetres. 12 points are
  // about 4.23 mm and become 4, which pointFontSize() turns back into about 11.3 points: the round
  // trip is not exact.
  return qRound( OrvComposerUtils::pointsToMM( pointSize ) );
}

double OrvComposition::pointFontSize( int pixelSize ) const
{
  return OrvComposerUtils::mmToPoints( pixelSize );
}

double OrvComposition::relativePosition( double position, double beforeMin, double beforeMax, double afterMin, double afterMax )
{
  return OrvComposerUtils::relativePosition( position, beforeMin, beforeMax, afterMin, afterMax );
}

void OrvComposition::relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter )
{
  OrvComposerUtils::relativeResizeRect( rectToResize, boundsBefore, boundsAfter );
}

void OrvComposition::drawBackground( QPainter *painter, const QRectF &rect )
{
  // The grey surround belongs to the view on screen and is kept out of exported output.
  if ( mExporting || !painter )
    return;
  QGraphicsScene::drawBackground( painter, rect );
}

void OrvComposition::drawForeground( QPainter *painter, const QRectF &rect )
{
  QGraphicsScene::drawForeground( painter, rect );
}

void OrvComposition::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &request ) const
{
  // Without a provider the request goes on unchanged, so no features are held back.
  if ( mFeatureFilterProvider )
    mFeatureFilterProvider->filterFeatures( layer, request );
}

void OrvComposition::withholdAttributes( const OrvVectorLayer *layer, OrvFeature &feature ) const
{
  if ( !mFeatureFilterProvider )
    return;
  // Each pair holds a field's index and the value that takes the place of its own. The feature
  // passed in is changed directly, so this has to run before its attributes are shown.
  for ( const QPair<int, QVariant> &w : mFeatureFilterProvider->withheldFields( layer ) )
    feature.setAttribute( w.first, w.second );
}
