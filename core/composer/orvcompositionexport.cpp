#include "composer/orvcomposition.h"

#include <QFile>
#include <QGraphicsEffect>
#include <QGraphicsLineItem>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QTextStream>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <vector>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposerreferencemap.h"
#include "composer/orvpageitems.h"
#include "providers/orvreadfailures.h"
#include "runtime/orvallocator.h"
#include "runtime/orvfilewriter.h"
#include "runtime/orvscriptinterrupts.h"
#include "app/orvmessagelog.h"

// Output of a composition: pages and regions onto painters, images, PDF
// files, and the world files of georeferenced images.

namespace
{
  const qint64 MAX_EXPORT_IMAGE_PIXELS = qint64( 1 ) << 28;

  // The image size of a region at a resolution, or an invalid size when it is empty or too large.
  QSize rasterSize( const QRectF &region, QSize imageSize, int dpi )
  {
    if ( !imageSize.isValid() || imageSize.isEmpty() )
    {
      const double width = std::round( region.width() * dpi / 25.4 );
      const double height = std::round( region.height() * dpi / 25.4 );
      if ( !std::isfinite( width ) || !std::isfinite( height ) || width < 1 || height < 1 || width > 1e9 || height > 1e9 )
        return QSize();
      imageSize = QSize( int( width ), int( height ) );
    }
    if ( qint64( imageSize.width() ) * imageSize.height() > MAX_EXPORT_IMAGE_PIXELS )
      return QSize();
    return imageSize;
  }
}

/**
 * While it lives the composition draws for an export: no selection, grid,
 * guides or shadows, and items excluded from exports are left out.
 */
class OrvExportGuard
{
  public:
    explicit OrvExportGuard( OrvComposition *composition )
      : mComposition( composition )
      , mWasExporting( composition->mExporting )
    {
      mComposition->mExporting = true;
      const QList<QGraphicsItem *> selected = mComposition->selectedItems();
      for ( QGraphicsItem *item : selected )
      {
        mSelected << item;
        item->setSelected( false );
      }
      for ( QGraphicsLineItem *line : qAsConst( mComposition->mSnapLines ) )
      {
        if ( line->isVisible() )
        {
          mHiddenLines << line;
          line->setVisible( false );
        }
      }
    }

    ~OrvExportGuard()
    {
      for ( QGraphicsLineItem *line : qAsConst( mHiddenLines ) )
      {
        if ( mComposition->mSnapLines.contains( line ) )
          line->setVisible( true );
      }
      if ( !mSelected.isEmpty() )
      {
        // Only items still in the scene are selected again.
        const QList<QGraphicsItem *> list = mComposition->items();
        const QSet<QGraphicsItem *> items( list.constBegin(), list.constEnd() );
        for ( QGraphicsItem *item : qAsConst( mSelected ) )
        {
          if ( items.contains( item ) )
            item->setSelected( true );
        }
      }
      mComposition->mExporting = mWasExporting;
    }

  private:
    OrvComposition *mComposition;
    bool mWasExporting;
    QList<QGraphicsItem *> mSelected;
    QList<QGraphicsLineItem *> mHiddenLines;
};

/**
 * While it lives a composition exporting page after page draws each page
 * from the items an index of the pages gives it, so that a page costs what
 * its own items cost (the scene's linear lookup tests every item, and its
 * tree splits a tall stack of pages into bands of many pages). It draws
 * them as the scene would: bottom first, each in its own painter state at
 * its scene transform and opacity. A layout with items it cannot draw so
 * (children, an effect at work, clipping, untransformable items) is drawn by
 * the scene.
 */
class OrvExportIndex
{
  public:
    explicit OrvExportIndex( OrvComposition *composition )
      : mComposition( composition )
      , mOuter( composition->mExportIndex )
    {
      const int pages = composition->mPages.size();
      const double step = composition->paperHeight() + composition->spaceBetweenPages();
      if ( composition->itemIndexMethod() != QGraphicsScene::NoIndex || pages < 2 || !( step > 0 ) )
        return;
      // The scene's lookup of a region gives its visible items in their
      // stacking order, topmost first (items() keeps no order): a layout
      // whose visible items it does not all find is drawn by the scene.
      int visible = 0;
      const QList<QGraphicsItem *> every = composition->items();
      for ( const QGraphicsItem *item : every )
        visible += item->isVisible() ? 1 : 0;
      const QList<QGraphicsItem *> all = composition->items( composition->itemsBoundingRect().adjusted( -1, -1, 1, 1 ),
                                         Qt::IntersectsItemBoundingRect, Qt::DescendingOrder );
      if ( all.size() != visible )
        return;
      mPageItems.resize( pages );
      for ( int rank = 0; rank < all.size(); ++rank )
      {
        QGraphicsItem *item = all.at( rank );
        if ( OrvPageItems::isUnusual( item )
             || ( item->graphicsEffect() && item->graphicsEffect()->isEnabled() ) )
        {
          mPageItems.clear();
          return;
        }
        const QPair<int, int> range = pagesOf( item );
        for ( int page = range.first; page <= range.second; ++page )
          mPageItems[page].push_back( Entry{ rank, item } );
      }
      mUsable = true;
      composition->mExportIndex = this;
    }

    ~OrvExportIndex()
    {
      if ( mComposition->mExportIndex == this )
        mComposition->mExportIndex = mOuter;
    }

    OrvExportIndex *outer() const { return mOuter; }

    //! Leaves out \a item, about to be deleted.
    void forget( const QGraphicsItem *item )
    {
      if ( !mUsable )
        return;
      const QPair<int, int> range = pagesOf( item );
      for ( int page = range.first; page <= range.second; ++page )
      {
        std::vector<Entry> &entries = mPageItems[page];
        entries.erase( std::remove_if( entries.begin(), entries.end(), [item]( const Entry & e ) { return e.item == item; } ), entries.end() );
      }
    }

    /**
     * Draws \a source onto \a target of \a painter as the scene's render()
     * does without keeping the aspect ratio; false (nothing drawn) when the
     * region is not one the index knows (then the scene draws it).
     */
    bool draw( QPainter *painter, const QRectF &target, const QRectF &source )
    {
      const double step = mComposition->paperHeight() + mComposition->spaceBetweenPages();
      if ( !mUsable || source.isEmpty() || !std::isfinite( source.top() ) || !std::isfinite( source.bottom() ) )
        return false;
      const int first = static_cast<int>( std::floor( source.top() / step ) );
      const int last = static_cast<int>( std::floor( source.bottom() / step ) );
      if ( first < 0 || last >= mPageItems.size() || last - first > 1 )
        return false;
      std::vector<Entry> drawn;
      for ( int page = first; page <= last; ++page )
      {
        for ( const Entry &e : mPageItems.at( page ) )
        {
          if ( e.item->isVisible() && e.item->effectiveOpacity() > 0.001 && !( e.item->flags() & QGraphicsItem::ItemHasNoContents )
               && OrvPageItems::sceneBox( e.item ).intersects( source ) )
            drawn.push_back( e );
        }
      }
      // Bottom first; an item on two pages is drawn once.
      std::sort( drawn.begin(), drawn.end(), []( const Entry & a, const Entry & b ) { return a.rank > b.rank; } );
      drawn.erase( std::unique( drawn.begin(), drawn.end(), []( const Entry & a, const Entry & b ) { return a.rank == b.rank; } ), drawn.end() );

      painter->save();
      painter->setClipRect( target, Qt::IntersectClip );
      painter->setWorldTransform( QTransform()
                                  .translate( target.left(), target.top() )
                                  .scale( target.width() / source.width(), target.height() / source.height() )
                                  .translate( -source.left(), -source.top() ), true );
      const QTransform view = painter->worldTransform();
      mComposition->drawBackground( painter, source );
      for ( const Entry &e : drawn )
      {
        QStyleOptionGraphicsItem option;
        option.state = QStyle::State_None;
        if ( e.item->isEnabled() )
          option.state |= QStyle::State_Enabled;
        if ( e.item->isSelected() )
          option.state |= QStyle::State_Selected;
        option.palette = mComposition->palette();
        option.rect = e.item->boundingRect().toRect();
        option.exposedRect = e.item->boundingRect();
        painter->save();
        painter->setWorldTransform( e.item->sceneTransform() * view );
        painter->setOpacity( e.item->effectiveOpacity() );
        e.item->paint( painter, &option, nullptr );
        painter->restore();
      }
      painter->setWorldTransform( view );
      mComposition->drawForeground( painter, source );
      painter->restore();
      return true;
    }

    /**
     * The visible items whose shape meets page \a page (from 0), as the
     * scene's lookup gives them; false when the index cannot tell.
     */
    bool itemsOnPage( int page, QList<QGraphicsItem *> &items ) const
    {
      if ( !mUsable || page < 0 || page >= mPageItems.size() )
        return false;
      const QRectF rect = mComposition->pageRect( page );
      QPainterPath area;
      area.addRect( rect );
      for ( const Entry &e : mPageItems.at( page ) )
      {
        // Items taken out of the scene since are no longer found.
        if ( e.item->scene() == mComposition && OrvPageItems::foundIn( e.item, rect, area ) )
          items << e.item;
      }
      return true;
    }

  private:
    struct Entry
    {
      int rank;
      QGraphicsItem *item;
    };

    //! The pages (from 0, within those indexed) that the item's box meets.
    QPair<int, int> pagesOf( const QGraphicsItem *item ) const
    {
      const double step = mComposition->paperHeight() + mComposition->spaceBetweenPages();
      const QRectF box = OrvPageItems::sceneBox( item );
      const int first = std::max( 0, static_cast<int>( std::floor( box.top() / step ) ) );
      const int last = std::min( static_cast<int>( mPageItems.size() ) - 1, static_cast<int>( std::floor( box.bottom() / step ) ) );
      return qMakePair( first, last );
    }

    OrvComposition *mComposition;
    //! The index that was in use when this one was made, in use again when it goes.
    OrvExportIndex *mOuter;
    bool mUsable = false;
    QVector<std::vector<Entry>> mPageItems;
};

bool OrvComposition::exportIndexItems( int page, QList<QGraphicsItem *> &items ) const
{
  return mExportIndex && mExportIndex->itemsOnPage( page, items );
}

void OrvComposition::forgetIndexedItem( const QGraphicsItem *item )
{
  // Every index in use, the outer ones too, forgets it.
  for ( OrvExportIndex *index = mExportIndex; index; index = index->outer() )
    index->forget( item );
}

OrvComposition::PageBatch::PageBatch( OrvComposition *composition )
  : mComposition( composition )
{
  if ( mComposition )
    ++mComposition->mPageBatches;
}

OrvComposition::PageBatch::~PageBatch()
{
  if ( !mComposition || --mComposition->mPageBatches > 0 || !mComposition->mPagesPending )
    return;
  mComposition->mPagesPending = false;
  if ( mComposition->mPagesRemovedPending )
  {
    mComposition->mPagesRemovedPending = false;
    mComposition->updateBounds();
  }
  emit mComposition->nPagesChanged();
}

void OrvComposition::renderPage( QPainter *painter, int page )
{
  if ( !painter || !painter->isActive() || !painter->device() || page < 0 || page >= mPages.size() )
    return;
  // Over the whole device, as a graphics scene renders without a target rectangle.
  const QPaintDevice *device = painter->device();
  drawRegion( painter, QRectF( 0, 0, device->width(), device->height() ), pageRect( page ), Qt::KeepAspectRatio );
}

void OrvComposition::renderRect( QPainter *painter, const QRectF &rect )
{
  drawRegion( painter, rect );
}

bool OrvComposition::drawRegion( QPainter *painter, const QRectF &rect )
{
  // The region fills painter units 0..width, 0..height (millimetres for a painter scaled to them).
  return drawRegion( painter, QRectF( 0, 0, rect.width(), rect.height() ), rect, Qt::IgnoreAspectRatio );
}

bool OrvComposition::drawRegion( QPainter *painter, const QRectF &target, const QRectF &rect, Qt::AspectRatioMode mode )
{
  if ( !painter || !painter->isActive() || !rect.isValid() || target.isEmpty() )
    return false;
  // The scene draws what its item lookup finds in the region. The linear
  // lookup finds every item; should a tree index miss a visible item there
  // (one that was never built), the output would silently lack it: nothing
  // is drawn and the caller fails.
  if ( itemIndexMethod() != QGraphicsScene::NoIndex )
  {
    const QList<QGraphicsItem *> found = items( rect, Qt::IntersectsItemBoundingRect );
    const QSet<QGraphicsItem *> drawn( found.begin(), found.end() );
    for ( QGraphicsItem *item : items() )
    {
      if ( item->isVisible() && item->sceneBoundingRect().intersects( rect ) && !drawn.contains( item ) )
        return false;
    }
  }
  OrvExportGuard guard( this );
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  painter->setRenderHint( QPainter::SmoothPixmapTransform, true );
  if ( !( mExportIndex && mode == Qt::IgnoreAspectRatio && mExportIndex->draw( painter, target, rect ) ) )
    render( painter, target, rect, mode );
  painter->restore();
  return true;
}

QImage OrvComposition::printPageAsRaster( int page, QSize imageSize, int dpi )
{
  if ( page < 0 || page >= mPages.size() )
    return QImage();
  return renderRectAsRaster( pageRect( page ), imageSize, dpi );
}

QImage OrvComposition::renderRectAsRaster( const QRectF &rect, QSize imageSize, int dpi )
{
  const int resolution = dpi > 0 ? dpi : mPrintResolution;
  const QSize size = rasterSize( rect, imageSize, resolution );
  if ( !size.isValid() || !rect.isValid() )
    return QImage();
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  if ( image.isNull() )
    return QImage();
  image.setDotsPerMeterX( qRound( resolution / 25.4 * 1000 ) );
  image.setDotsPerMeterY( qRound( resolution / 25.4 * 1000 ) );
  image.fill( Qt::transparent );
  QPainter painter( &image );
  // Millimetres of the region to pixels of the image.
  painter.scale( size.width() / rect.width(), size.height() / rect.height() );
  // A map or table drawn from part of its layer's features would pass for all of it.
  const OrvReadFailures reads;
  const bool drawn = drawRegion( &painter, rect );
  painter.end();
  if ( reads.occurred() )
  {
    OrvMessageLog::logMessage( tr( "The layout was not exported: %1" ).arg( reads.first() ), tr( "Composer" ) );
    return QImage();
  }
  return drawn ? image : QImage();
}

bool OrvComposition::paintPageTo( QPainter &painter, int page, int resolution )
{
  bool drawn = false;
  painter.save();
  if ( mPrintAsRaster )
  {
    const QImage image = printPageAsRaster( page, QSize(), resolution );
    drawn = !image.isNull();
    if ( drawn )
      painter.drawImage( QRectF( 0, 0, mPageWidth * resolution / 25.4, mPageHeight * resolution / 25.4 ), image );
  }
  else
  {
    painter.scale( resolution / 25.4, resolution / 25.4 );
    drawn = page >= 0 && page < mPages.size() && drawRegion( &painter, pageRect( page ) );
  }
  painter.restore();
  return drawn;
}

bool OrvComposition::paintPages( QPagedPaintDevice &device, QPainter &painter, int resolution, bool startNewPage, bool &painted )
{
  // Content cut at the bound on pages fails the export, which would lack it.
  for ( OrvComposerMultiFrame *multiFrame : qAsConst( mMultiFrames ) )
  {
    const QString error = multiFrame->pageLimitError().isEmpty() ? multiFrame->contentError() : multiFrame->pageLimitError();
    if ( !error.isEmpty() )
    {
      OrvMessageLog::logMessage( tr( "The layout was not exported: %1" ).arg( error ), tr( "Composer" ) );
      return false;
    }
  }
  OrvExportIndex index( this );
  const OrvScriptInterrupts interrupts;
  const OrvScriptInterrupts::Watch watch( interrupts );
  for ( int page = 0; page < mPages.size(); ++page )
  {
    // Interrupted in a script's override (a renderer drawing a map): the
    // export fails at its next page.
    if ( interrupts.occurred() )
      return false;
    if ( !shouldExportPage( page + 1 ) )
      continue;
    if ( painted || startNewPage )
      device.newPage();
    painted = true;
    if ( !paintPageTo( painter, page, resolution ) )
      return false;
  }
  return true;
}

bool OrvComposition::exportToPagedDevice( QPagedPaintDevice &device, int resolution )
{
  QPainter painter;
  if ( !painter.begin( &device ) )
    return false;

  bool painted = false;
  bool drawn = true;
  const OrvScriptInterrupts interrupts;
  const OrvScriptInterrupts::Watch watch( interrupts );
  // The atlas's features, maps, tables and legends read in part fail the export.
  const OrvReadFailures reads;
  // The whole atlas, unless a caller drives it: then the pages it prepared.
  if ( mAtlasMode == ExportAtlas && mAtlasComposition.enabled() && !mAtlasComposition.isDrivenByCaller() )
  {
    if ( mAtlasComposition.beginCompositionRender() )
    {
      for ( int feature = 0; feature < mAtlasComposition.numFeatures() && drawn && !interrupts.occurred(); ++feature )
      {
        if ( mAtlasComposition.prepareForFeature( feature ) )
          drawn = paintPages( device, painter, resolution, false, painted );
      }
      mAtlasComposition.endRender();
    }
  }
  else
  {
    drawn = paintPages( device, painter, resolution, false, painted );
  }
  if ( reads.occurred() && drawn )
  {
    OrvMessageLog::logMessage( tr( "The layout was not exported: %1" ).arg( reads.first() ), tr( "Composer" ) );
    drawn = false;
  }
  return painter.end() && painted && drawn && !interrupts.occurred();
}

void OrvComposition::setUpPagedDevice( QPagedPaintDevice &device ) const
{
  device.setPageMargins( QMarginsF( 0, 0, 0, 0 ), QPageLayout::Millimeter );
  device.setPageSize( QPageSize( QSizeF( mPageWidth, mPageHeight ), QPageSize::Millimeter, QString(), QPageSize::ExactMatch ) );
  device.setPageMargins( QMarginsF( 0, 0, 0, 0 ), QPageLayout::Millimeter );
}

void OrvComposition::beginPrint( QPrinter &printer, bool evaluateDDPageSize )
{
  if ( evaluateDDPageSize )
    refreshDataDefinedProperty( OrvComposerObject::PresetPaperSize );
  printer.setFullPage( true );
  printer.setColorMode( QPrinter::Color );
  printer.setResolution( mPrintResolution );
  setUpPagedDevice( printer );
}

void OrvComposition::beginPrintAsPDF( QPrinter &printer, const QString &file )
{
  printer.setOutputFormat( QPrinter::PdfFormat );
  printer.setOutputFileName( file );
  printer.setCreator( QStringLiteral( "Orvo" ) );
  beginPrint( printer );
}

void OrvComposition::doPrint( QPrinter &printer, QPainter &painter, bool startNewPage )
{
  if ( !painter.isActive() || painter.device() != &printer )
    return;
  bool painted = false;
  paintPages( printer, painter, printer.resolution(), startNewPage, painted );
}

bool OrvComposition::print( QPrinter &printer, bool evaluateDDPageSize )
{
  if ( mPages.isEmpty() )
    return false;
  beginPrint( printer, evaluateDDPageSize );
  return exportToPagedDevice( printer, printer.resolution() );
}

bool OrvComposition::exportAsPDF( const QString &file )
{
  if ( file.isEmpty() || mPages.isEmpty() )
    return false;
  // Written aside and moved in place once whole: a failed export leaves the old file.
  OrvFileWriter output( file );
  const auto failed = [&]( const QString &why ) {
    OrvMessageLog::logMessage( tr( "The layout could not be exported to %1: %2" ).arg( file, why ), tr( "Composer" ) );
    return false;
  };
  if ( !output.open() )
    return failed( output.errorString() );
  if ( !exportAsPDF( *output.device() ) )
  {
    // A write that failed on the way is the cause; else the export told its own.
    const QString why = output.device()->error() != QFileDevice::NoError ? output.device()->errorString() : QString();
    output.cancelWriting();
    return why.isEmpty() ? false : failed( why );
  }
  return output.commit() || failed( output.errorString() );
}

bool OrvComposition::exportAsPDF( QIODevice &device )
{
  if ( mPages.isEmpty() )
    return false;
  // The writer's page buffers stay with the process from page to page.
  OrvAllocator::keepFreedMemory();
  QPdfWriter writer( &device );
  writer.setResolution( mPrintResolution );
  setUpPagedDevice( writer );
  writer.setCreator( QStringLiteral( "Orvo" ) );
  return exportToPagedDevice( writer, mPrintResolution );
}

void OrvComposition::computeWorldFileParameters( double &a, double &b, double &c, double &d, double &e, double &f ) const
{
  computeWorldFileParameters( mPages.isEmpty() ? QRectF() : pageRect( 0 ), a, b, c, d, e, f );
}

void OrvComposition::computeWorldFileParameters( const QRectF &exportRegion, double &a, double &b, double &c, double &d, double &e, double &f ) const
{
  a = b = c = d = e = f = 0;
  const OrvComposerItem *mapItem = worldFileMap();
  const OrvComposerReferenceMap *map = dynamic_cast<const OrvComposerReferenceMap *>( mapItem );
  if ( !map || !exportRegion.isValid() )
    return;
  const QPolygonF extent = map->visibleExtentPolygon();
  if ( extent.size() < 4 )
    return;
  const QRectF itemRect = mapItem->rect();
  QPolygonF scenePoints;
  scenePoints << mapItem->mapToScene( itemRect.topLeft() ) << mapItem->mapToScene( itemRect.topRight() )
              << mapItem->mapToScene( itemRect.bottomRight() ) << mapItem->mapToScene( itemRect.bottomLeft() );
  // The affine transform taking scene millimetres to map units, from three corners.
  QTransform sceneToMap;
  QPolygonF from, to;
  from << scenePoints.at( 0 ) << scenePoints.at( 1 ) << scenePoints.at( 2 ) << scenePoints.at( 3 );
  to << extent.at( 0 ) << extent.at( 1 ) << extent.at( 2 ) << extent.at( 3 );
  if ( !QTransform::quadToQuad( from, to, sceneToMap ) )
    return;
  // One pixel at the print resolution, in millimetres.
  const double pixel = 25.4 / mPrintResolution;
  const QPointF origin = sceneToMap.map( exportRegion.topLeft() + QPointF( pixel / 2.0, pixel / 2.0 ) );
  a = sceneToMap.m11() * pixel;
  b = sceneToMap.m21() * pixel;
  d = sceneToMap.m12() * pixel;
  e = sceneToMap.m22() * pixel;
  c = origin.x();
  f = origin.y();
}

QString OrvComposition::worldFileName( const QString &imageFile )
{
  const QFileInfo info( imageFile );
  const QString suffix = info.suffix();
  QString worldSuffix;
  if ( suffix.size() >= 3 )
    worldSuffix = QString( suffix.at( 0 ) ) + suffix.at( suffix.size() - 1 ) + QLatin1Char( 'w' );
  else
    worldSuffix = suffix + QLatin1Char( 'w' );
  return info.path() + QLatin1Char( '/' ) + info.completeBaseName() + QLatin1Char( '.' ) + worldSuffix;
}

void OrvComposition::georeferenceOutput( const QString &file, OrvComposerMap *referenceMap, const QRectF &exportRegion, double dpi ) const
{
  OrvComposition *self = const_cast<OrvComposition *>( this );
  OrvComposerMap *previous = worldFileMap();
  if ( referenceMap )
    self->mWorldFileMap = referenceMap;
  if ( !dynamic_cast<OrvComposerReferenceMap *>( worldFileMap() ) || file.isEmpty() )
  {
    self->mWorldFileMap = previous;
    return;
  }
  const int savedResolution = mPrintResolution;
  if ( dpi > 0 )
    self->mPrintResolution = int( std::round( dpi ) );
  double a, b, c, d, e, f;
  computeWorldFileParameters( exportRegion.isValid() ? exportRegion : ( mPages.isEmpty() ? QRectF() : pageRect( 0 ) ), a, b, c, d, e, f );
  self->mPrintResolution = savedResolution;
  self->mWorldFileMap = previous;
  // No georeference (a map turned a quarter has a and e of zero, and is one).
  if ( a * e - b * d == 0 )
    return;

  OrvFileWriter worldFile( worldFileName( file ) );
  if ( !worldFile.open( QIODevice::Text ) )
    return;
  QTextStream stream( worldFile.device() );
  stream.setRealNumberPrecision( 17 );
  stream << a << '\n' << d << '\n' << b << '\n' << e << '\n' << c << '\n' << f << '\n';
  stream.flush();
  worldFile.commit();
}
