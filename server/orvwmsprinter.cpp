/*
 * Turns a named print layout into a PDF or a raster image for one request. Both public methods
 * build the layout through composition(), which first decides for each layer the layout reaches
 * whether it is hidden or narrowed, then refreshes the attribute tables. The layout is then
 * exported, and the feature filter's evaluations are checked before the result is returned. The
 * keeper and the filter live on the caller's stack, so they must be declared before the layout
 * that reads through them.
 */
#include "server/orvwmsprinter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <QBuffer>

#include "runtime/orvexception.h"
#include "layers/orvmaplayer.h"
#include "vector/orvvectorlayer.h"
#include "layers/orvmaplayerregistry.h"
#include "composer/orvatlascomposition.h"
#include "composer/orvcomposerattributetablev2.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposermultiframe.h"
#include "composer/orvcomposition.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestfeaturefilter.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsprojectparser.h"
#include "server/orvwmsutils.h"

OrvWmsPrinter::OrvWmsPrinter( const OrvServiceContext &context, const OrvWMSConfigParser &parser )
  : mContext( context )
  , mParser( parser )
{
}

// The caller owns the returned composition. A failure while making it becomes an
// InternalServerError, while a null result means the name is unknown and is reported as an invalid
// parameter.
OrvComposition *OrvWmsPrinter::composition( const QString &templateName, OrvLayerStateKeeper &keeper, OrvRequestFeatureFilter &filter ) const
{
  std::unique_ptr<OrvComposition> composition;
  try
  {
    composition.reset( mParser.createPrintComposition( templateName, nullptr, mContext.request.map() ) );
  }
  catch ( const OrvException &e )
  {
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout cannot be made: %1" ).arg( e.message() ) );
  }
  if ( !composition )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project publishes no layout named \"%1\"" ).arg( templateName ) );

  // Everything the layout reads of a layer goes through the layer's view:
  // its maps draw (and label) with the request's filter, and its attribute
  // tables and atlas read their rows through it. A layer the request may not
  // read (not published, or refused by the access control) shows nothing.
  const OrvWMSProjectParser *project = dynamic_cast<const OrvWMSProjectParser *>( &mParser );
  // With any other kind of parser this list is empty, so the layers that reach() gets to below are
  // hidden rather than shown.
  const QStringList readable = project ? project->readableLayerIds() : QStringList();
  auto reach = [&]( OrvMapLayer * layer )
  {
    // A null layer is normal here, such as a layout whose atlas has no coverage layer. The second
    // test keeps a view that already exists from being hidden or narrowed again when several items
    // use one layer.
    if ( !layer || mContext.access->built( layer ) )
      return;
    if ( !readable.contains( layer->id() ) )
      mContext.access->hide( layer );
    else
      mContext.access->view( layer ).narrow( keeper );
  };
  for ( QGraphicsItem *item : composition->items() )
  {
    if ( const OrvComposerMap *map = dynamic_cast<const OrvComposerMap *>( item ) )
    {
      for ( const QString &id : map->layerSet() )
        reach( OrvMapLayerRegistry::instance()->mapLayer( id ) );
    }
  }
  reach( composition->atlasComposition().coverageLayer() );
  composition->setFeatureFilterProvider( &filter );
  for ( OrvComposerMultiFrame *frame : composition->multiFrames() )
  {
    if ( OrvComposerAttributeTableV2 *table = dynamic_cast<OrvComposerAttributeTableV2 *>( frame ) )
    {
      reach( table->sourceLayer() );
      reach( table->vectorLayer() );
      // Tables read their rows when the layout is made: again, now through the views.
      table->refreshAttributes();
    }
  }
  return composition.release();
}

// Locals are destroyed in reverse order, so the layout goes before the filter and the keeper it
// uses. The evaluations are checked after the export, because that is when the maps read their
// features.
QByteArray OrvWmsPrinter::pdf( const QString &templateName ) const
{
  OrvLayerStateKeeper keeper;
  OrvRequestFeatureFilter filter( *mContext.access );
  const std::unique_ptr<OrvComposition> layout( composition( templateName, keeper, filter ) );
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  if ( !layout->exportAsPDF( buffer ) )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be written as PDF" ) );
  filter.checkEvaluations();
  return bytes;
}

QImage OrvWmsPrinter::image( const QString &templateName ) const
{
  OrvLayerStateKeeper keeper;
  OrvRequestFeatureFilter filter( *mContext.access );
  const std::unique_ptr<OrvComposition> layout( composition( templateName, keeper, filter ) );
  // These indexes count from zero, as printPageAsRaster takes them. Of three pages with the second
  // one not exported, 0 and 2 remain.
  QList<int> pages;
  for ( int page = 0; page < layout->numPages(); ++page )
  {
    // (Pages count from one here.)
    if ( layout->shouldExportPage( page + 1 ) )
      pages << page;
  }
  // A layout that exports no page still yields its first one, so the code below can count on at
  // least one page.
  if ( pages.isEmpty() )
    pages << 0;
  const double dpi = layout->printResolution();
  // Paper sizes are in millimetres, 25.4 to the inch. A page 297 x 210 at 300 DPI gives 3508 x
  // 2481 pixels, and two such pages are 4962 high. The limits are tested before anything is drawn.
  const double width = std::ceil( layout->paperWidth() * dpi / 25.4 );
  const double pageHeight = std::ceil( layout->paperHeight() * dpi / 25.4 );
  const double height = pageHeight * pages.size();
  // The parser gives -1 when the project sets no limit, and the default then applies.
  const double maxWidth = mParser.maxWidth() > 0 ? mParser.maxWidth() : OrvWmsMapRequest::DEFAULT_MAX_SIZE;
  const double maxHeight = mParser.maxHeight() > 0 ? mParser.maxHeight() : OrvWmsMapRequest::DEFAULT_MAX_SIZE;
  // The condition is written as a negation so that a NaN size, which fails every comparison, is
  // refused too.
  if ( !( width <= maxWidth && height <= maxHeight ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The %1 page(s) would be %2 x %3 pixels, larger than the server draws (%4 x %5): ask for a lower DPI" )
        .arg( pages.size() ).arg( width ).arg( height ).arg( maxWidth ).arg( maxHeight ) );
  QImage image;
  for ( int i = 0; i < pages.size(); ++i )
  {
    const QImage pageImage = layout->printPageAsRaster( pages.at( i ), QSize(), static_cast<int>( dpi ) );
    if ( pageImage.isNull() )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be drawn" ) );
    if ( pages.size() == 1 )
    {
      filter.checkEvaluations();
      return pageImage;
    }
    if ( image.isNull() )
    {
      // The sheet takes its size and format from the first page as drawn, not from the estimate
      // above.
      image = QImage( pageImage.width(), pageImage.height() * pages.size(), pageImage.format() );
      if ( image.isNull() )
        throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be drawn" ) );
      image.setDotsPerMeterX( pageImage.dotsPerMeterX() );
      image.setDotsPerMeterY( pageImage.dotsPerMeterY() );
    }
    // Every page has the same size: the page's rows are copied below the last one.
    const int rows = std::min( pageImage.height(), image.height() / pages.size() );
    // Row lengths can differ between images, so the shorter one bounds each memcpy on both sides.
    const size_t bytes = static_cast<size_t>( std::min( pageImage.bytesPerLine(), image.bytesPerLine() ) );
    for ( int y = 0; y < rows; ++y )
      memcpy( image.scanLine( i * ( image.height() / pages.size() ) + y ), pageImage.constScanLine( y ), bytes );
  }
  filter.checkEvaluations();
  return image;
}
