#include "composer/orvcomposition.h"

#include <QFile>
#include <QGraphicsLineItem>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QTextStream>
#include <QTransform>

#include <cmath>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerreferencemap.h"
#include "runtime/orvallocator.h"
#include "runtime/orvfilewriter.h"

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
      const QList<QGraphicsItem *> items = mComposition->items();
      for ( QGraphicsItem *item : qAsConst( mSelected ) )
      {
        if ( items.contains( item ) )
          item->setSelected( true );
      }
      mComposition->mExporting = mWasExporting;
    }

  private:
    OrvComposition *mComposition;
    bool mWasExporting;
    QList<QGraphicsItem *> mSelected;
    QList<QGraphicsLineItem *> mHiddenLines;
};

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
  // The scene draws what its item lookup finds in the region. Should the
  // lookup miss a visible item there (an index that was never built), the
  // output would silently lack it: nothing is drawn and the caller fails.
  const QList<QGraphicsItem *> found = items( rect, Qt::IntersectsItemBoundingRect );
  const QSet<QGraphicsItem *> drawn( found.begin(), found.end() );
  for ( QGraphicsItem *item : items() )
  {
    if ( item->isVisible() && item->sceneBoundingRect().intersects( rect ) && !drawn.contains( item ) )
      return false;
  }
  OrvExportGuard guard( this );
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  painter->setRenderHint( QPainter::SmoothPixmapTransform, true );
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
  const bool drawn = drawRegion( &painter, rect );
  painter.end();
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
  for ( int page = 0; page < mPages.size(); ++page )
  {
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
  // The whole atlas, unless a caller drives it: then the pages it prepared.
  if ( mAtlasMode == ExportAtlas && mAtlasComposition.enabled() && !mAtlasComposition.isDrivenByCaller() )
  {
    if ( mAtlasComposition.beginCompositionRender() )
    {
      for ( int feature = 0; feature < mAtlasComposition.numFeatures() && drawn; ++feature )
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
  return painter.end() && painted && drawn;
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
  if ( !output.open() )
    return false;
  if ( !exportAsPDF( *output.device() ) )
  {
    output.cancelWriting();
    return false;
  }
  return output.commit();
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
