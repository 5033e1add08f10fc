#include "server/orvwmsprinter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <QBuffer>

#include "runtime/orvexception.h"
#include "layers/orvmaplayer.h"
#include "vector/orvvectorlayer.h"
#include "composer/orvcomposition.h"
#include "server/orvaccesscontrol.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsutils.h"

OrvWmsPrinter::OrvWmsPrinter( const OrvServiceContext &context, const OrvWMSConfigParser &parser )
  : mContext( context )
  , mParser( parser )
{
}

OrvComposition *OrvWmsPrinter::composition( const QString &templateName, OrvLayerStateKeeper &keeper ) const
{
  // The access control's subset strings narrow the layers while the layout
  // draws; its other row filters cannot reach a layout's maps, so a request
  // that would meet one is refused rather than shown every row.
  if ( mContext.accessControl )
  {
    QStringList names, styles;
    mParser.layersAndStyles( names, styles );
    names.removeDuplicates();
    for ( const QString &name : qAsConst( names ) )
    {
      for ( OrvMapLayer *layer : mParser.mapLayerFromStyle( name, QString() ) )
      {
        OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
        if ( !vector )
          continue;
        if ( mContext.accessControl->filterExpression( vector ).rootNode() )
          throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Layouts cannot be printed while the access control filters the features of layer \"%1\"" ).arg( name ) );
        OrvWmsUtils::narrowToAccessControl( keeper, mContext.accessControl, vector, name );
      }
    }
  }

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
  return composition.release();
}

QByteArray OrvWmsPrinter::pdf( const QString &templateName ) const
{
  OrvLayerStateKeeper keeper;
  const std::unique_ptr<OrvComposition> layout( composition( templateName, keeper ) );
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  if ( !layout->exportAsPDF( buffer ) )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be written as PDF" ) );
  return bytes;
}

QImage OrvWmsPrinter::image( const QString &templateName ) const
{
  OrvLayerStateKeeper keeper;
  const std::unique_ptr<OrvComposition> layout( composition( templateName, keeper ) );
  QList<int> pages;
  for ( int page = 0; page < layout->numPages(); ++page )
  {
    // (Pages count from one here.)
    if ( layout->shouldExportPage( page + 1 ) )
      pages << page;
  }
  if ( pages.isEmpty() )
    pages << 0;
  const double dpi = layout->printResolution();
  const double width = std::ceil( layout->paperWidth() * dpi / 25.4 );
  const double pageHeight = std::ceil( layout->paperHeight() * dpi / 25.4 );
  const double height = pageHeight * pages.size();
  const double maxWidth = mParser.maxWidth() > 0 ? mParser.maxWidth() : OrvWmsMapRequest::DEFAULT_MAX_SIZE;
  const double maxHeight = mParser.maxHeight() > 0 ? mParser.maxHeight() : OrvWmsMapRequest::DEFAULT_MAX_SIZE;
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
      return pageImage;
    if ( image.isNull() )
    {
      image = QImage( pageImage.width(), pageImage.height() * pages.size(), pageImage.format() );
      if ( image.isNull() )
        throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be drawn" ) );
      image.setDotsPerMeterX( pageImage.dotsPerMeterX() );
      image.setDotsPerMeterY( pageImage.dotsPerMeterY() );
    }
    // Every page has the same size: the page's rows are copied below the last one.
    const int rows = std::min( pageImage.height(), image.height() / pages.size() );
    const size_t bytes = static_cast<size_t>( std::min( pageImage.bytesPerLine(), image.bytesPerLine() ) );
    for ( int y = 0; y < rows; ++y )
      memcpy( image.scanLine( i * ( image.height() / pages.size() ) + y ), pageImage.constScanLine( y ), bytes );
  }
  return image;
}
