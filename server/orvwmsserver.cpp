#include "server/orvwmsserver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>

#include "composer/orvcomposition.h"
#include "expressions/orvexpression.h"
#include "layers/orvmaplayer.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreemodel.h"
#include "layertree/orvlegendrenderer.h"
#include "layertree/orvlegendsettings.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerstylemanager.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "rendering/orvmaprenderercustompainterjob.h"
#include "rendering/orvmapsettings.h"
#include "rendering/orvpngwriter.h"
#include "runtime/orvexception.h"
#include "server/orvaccesscontrol.h"
#include "server/orvbufferrequesthandler.h"
#include "server/orvcapabilitiescache.h"
#include "server/orvconfigcache.h"
#include "server/orvfeatureinfowriter.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestfeaturefilter.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

OrvWmsServer::OrvWmsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wmsConfiguration( context.configPath, context.accessControl, context.parameters ) )
{
  if ( !mParser )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project cannot be read" ) );
}

void OrvWmsServer::executeRequest()
{
  const QString request = mContext.parameter( QStringLiteral( "REQUEST" ) );
  if ( request.compare( QLatin1String( "GetCapabilities" ), Qt::CaseInsensitive ) == 0 || request.compare( QLatin1String( "capabilities" ), Qt::CaseInsensitive ) == 0 )
    getCapabilities();
  else if ( request.compare( QLatin1String( "GetMap" ), Qt::CaseInsensitive ) == 0 || request.compare( QLatin1String( "map" ), Qt::CaseInsensitive ) == 0 )
    getMap();
  else if ( request.compare( QLatin1String( "GetFeatureInfo" ), Qt::CaseInsensitive ) == 0 )
    getFeatureInfo();
  else if ( request.compare( QLatin1String( "GetLegendGraphic" ), Qt::CaseInsensitive ) == 0 || request.compare( QLatin1String( "GetLegendGraphics" ), Qt::CaseInsensitive ) == 0 )
    getLegendGraphic();
  else if ( request.compare( QLatin1String( "GetStyles" ), Qt::CaseInsensitive ) == 0 || request.compare( QLatin1String( "GetStyle" ), Qt::CaseInsensitive ) == 0 )
    getStyles();
  else if ( request.compare( QLatin1String( "DescribeLayer" ), Qt::CaseInsensitive ) == 0 )
    describeLayer();
  else if ( request.compare( QLatin1String( "GetPrint" ), Qt::CaseInsensitive ) == 0 )
    getPrint();
  else
    throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( request ) );
}

QString OrvWmsServer::version() const
{
  const QString v = mContext.parameter( QStringLiteral( "VERSION" ) );
  if ( v.isEmpty() )
    return mContext.parameter( QStringLiteral( "WMTVER" ) ) == QLatin1String( "1.1.1" ) ? QStringLiteral( "1.1.1" ) : QStringLiteral( "1.3.0" );
  return v == QLatin1String( "1.1.1" ) || v == QLatin1String( "1.1.0" ) ? QStringLiteral( "1.1.1" ) : QStringLiteral( "1.3.0" );
}

void OrvWmsServer::getCapabilities()
{
  const QString v = version();
  const bool v130 = v == QLatin1String( "1.3.0" );
  // The file's time and size in the key: a changed project is described anew.
  const QFileInfo file( mContext.configPath );
  QString cacheKey = QStringLiteral( "WMS/%1/%2/%3/%4" ).arg( v, mContext.serviceUrl ).arg( file.lastModified().toMSecsSinceEpoch() ).arg( file.size() );
  bool cacheable = true;
  if ( mContext.accessControl )
  {
    const QString key = mContext.accessControl->cacheKey();
    cacheable = !key.isEmpty();
    cacheKey += QLatin1Char( '/' ) + key;
  }
  if ( cacheable && mContext.capabilitiesCache )
  {
    if ( const QDomDocument *cached = mContext.capabilitiesCache->searchCapabilitiesDocument( mContext.configPath, cacheKey ) )
    {
      mContext.handler->setResponse( cached->toByteArray(), QStringLiteral( "text/xml; charset=utf-8" ) );
      return;
    }
  }

  const bool inspire = v130 && mParser->WMSInspireActivated();
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"utf-8\"" ) ) );
  QDomElement root = doc.createElement( v130 ? QStringLiteral( "WMS_Capabilities" ) : QStringLiteral( "WMT_MS_Capabilities" ) );
  root.setAttribute( QStringLiteral( "version" ), v );
  if ( v130 )
  {
    root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/wms" ) );
    root.setAttribute( QStringLiteral( "xmlns:sld" ), QStringLiteral( "http://www.opengis.net/sld" ) );
    root.setAttribute( QStringLiteral( "xmlns:xsi" ), QStringLiteral( "http://www.w3.org/2001/XMLSchema-instance" ) );
    QString schemas = QStringLiteral( "http://www.opengis.net/wms http://schemas.opengis.net/wms/1.3.0/capabilities_1_3_0.xsd http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/sld_capabilities.xsd" );
    if ( inspire )
    {
      root.setAttribute( QStringLiteral( "xmlns:inspire_common" ), QStringLiteral( "http://inspire.ec.europa.eu/schemas/common/1.0" ) );
      root.setAttribute( QStringLiteral( "xmlns:inspire_vs" ), QStringLiteral( "http://inspire.ec.europa.eu/schemas/inspire_vs/1.0" ) );
      schemas += QStringLiteral( " http://inspire.ec.europa.eu/schemas/inspire_vs/1.0 http://inspire.ec.europa.eu/schemas/inspire_vs/1.0/inspire_vs.xsd" );
    }
    root.setAttribute( QStringLiteral( "xsi:schemaLocation" ), schemas );
  }
  root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  doc.appendChild( root );

  mParser->serviceCapabilities( root, doc );
  QDomElement service = root.firstChildElement( QStringLiteral( "Service" ) );
  if ( !service.isNull() && !v130 )
  {
    QDomElement name = service.firstChildElement( QStringLiteral( "Name" ) );
    while ( name.hasChildNodes() )
      name.removeChild( name.firstChild() );
    name.appendChild( doc.createTextNode( QStringLiteral( "OGC:WMS" ) ) );
  }
  if ( !service.isNull() )
  {
    QDomElement online = service.firstChildElement( QStringLiteral( "OnlineResource" ) );
    if ( !online.isNull() && online.attribute( QStringLiteral( "xlink:href" ) ).isEmpty() )
      online.setAttribute( QStringLiteral( "xlink:href" ), mContext.serviceUrl );
  }

  QDomElement capability = doc.createElement( QStringLiteral( "Capability" ) );
  root.appendChild( capability );
  QDomElement requestElem = doc.createElement( QStringLiteral( "Request" ) );
  capability.appendChild( requestElem );
  const QString url = mParser->serviceUrl().isEmpty() ? mContext.serviceUrl : mParser->serviceUrl();
  auto operation = [&]( const QString &name, const QStringList &formats ) {
    QDomElement op = doc.createElement( name );
    for ( const QString &f : formats )
      OrvWmsUtils::appendText( doc, op, QStringLiteral( "Format" ), f );
    QDomElement dcp = doc.createElement( QStringLiteral( "DCPType" ) );
    QDomElement http = doc.createElement( QStringLiteral( "HTTP" ) );
    QDomElement get = doc.createElement( QStringLiteral( "Get" ) );
    QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
    online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
    online.setAttribute( QStringLiteral( "xlink:href" ), OrvWmsUtils::withParameters( url, QString() ) );
    get.appendChild( online );
    http.appendChild( get );
    dcp.appendChild( http );
    op.appendChild( dcp );
    requestElem.appendChild( op );
  };
  operation( QStringLiteral( "GetCapabilities" ), QStringList() << ( v130 ? QStringLiteral( "text/xml" ) : QStringLiteral( "application/vnd.ogc.wms_xml" ) ) );
  operation( QStringLiteral( "GetMap" ), QStringList() << QStringLiteral( "image/png" ) << QStringLiteral( "image/png; mode=8bit" ) << QStringLiteral( "image/jpeg" ) );
  operation( QStringLiteral( "GetFeatureInfo" ), QStringList() << QStringLiteral( "text/plain" ) << QStringLiteral( "text/html" ) << QStringLiteral( "text/xml" )
             << QStringLiteral( "application/vnd.ogc.gml" ) << QStringLiteral( "application/vnd.ogc.gml/3.1.1" ) );
  operation( v130 ? QStringLiteral( "sld:GetLegendGraphic" ) : QStringLiteral( "GetLegendGraphic" ), QStringList() << QStringLiteral( "image/png" ) << QStringLiteral( "image/jpeg" ) );
  operation( v130 ? QStringLiteral( "sld:DescribeLayer" ) : QStringLiteral( "DescribeLayer" ), QStringList() << QStringLiteral( "text/xml" ) );
  operation( QStringLiteral( "GetStyles" ), QStringList() << QStringLiteral( "text/xml" ) );
  QDomDocument printDoc;
  QDomElement printElem = printDoc.createElement( QStringLiteral( "Print" ) );
  mParser->printCapabilities( printElem, printDoc );
  if ( printElem.hasChildNodes() )
    operation( QStringLiteral( "GetPrint" ), QStringList() << QStringLiteral( "application/pdf" ) << QStringLiteral( "image/png" ) << QStringLiteral( "image/jpeg" ) );

  QDomElement exception = doc.createElement( QStringLiteral( "Exception" ) );
  OrvWmsUtils::appendText( doc, exception, QStringLiteral( "Format" ), v130 ? QStringLiteral( "XML" ) : QStringLiteral( "application/vnd.ogc.se_xml" ) );
  capability.appendChild( exception );
  if ( inspire )
    mParser->inspireCapabilities( capability, doc );
  for ( QDomElement e = printElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
    capability.appendChild( doc.importNode( e, true ) );

  mParser->layersAndStylesCapabilities( capability, doc, v, false );
  OrvWmsUtils::completeLinks( doc, url );

  if ( cacheable && mContext.capabilitiesCache )
    mContext.capabilitiesCache->insertCapabilitiesDocument( mContext.configPath, cacheKey, &doc );
  mContext.handler->setResponse( doc.toByteArray(), v130 ? QStringLiteral( "text/xml; charset=utf-8" ) : QStringLiteral( "application/vnd.ogc.wms_xml; charset=utf-8" ) );
}

OrvCoordinateReferenceSystem OrvWmsServer::requestCrs() const
{
  const bool v130 = version() == QLatin1String( "1.3.0" );
  QString authid = mContext.parameter( v130 ? QStringLiteral( "CRS" ) : QStringLiteral( "SRS" ) );
  if ( authid.isEmpty() )
    authid = mContext.parameter( v130 ? QStringLiteral( "SRS" ) : QStringLiteral( "CRS" ) );
  if ( authid.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), v130 ? QStringLiteral( "The CRS parameter is missing" ) : QStringLiteral( "The SRS parameter is missing" ) );
  OrvCoordinateReferenceSystem crs;
  const QStringList published = OrvConfigCache::instance()->serverConfiguration( mContext.configPath )->supportedOutputCrsList();
  if ( !published.contains( authid, Qt::CaseInsensitive ) || !crs.createFromOgcWmsCrs( authid ) )
    throw OrvMapServiceException( v130 ? QStringLiteral( "InvalidCRS" ) : QStringLiteral( "InvalidSRS" ), QStringLiteral( "Could not create output CRS %1" ).arg( authid ) );
  return crs;
}

OrvRectangle OrvWmsServer::requestExtent( const OrvCoordinateReferenceSystem &crs ) const
{
  OrvRectangle extent = mContext.request.box( QStringLiteral( "BBOX" ) );
  if ( version() == QLatin1String( "1.3.0" ) && crs.axisInverted() )
    extent.invert();
  return extent;
}

int OrvWmsServer::imageSize( const QString &name, double limit ) const
{
  return mContext.request.size( name, limit > 0 ? static_cast<int>( std::min( limit, 1e9 ) ) : DEFAULT_MAX_SIZE );
}

QStringList OrvWmsServer::layerNames( const QString &parameter ) const
{
  return mContext.request.names( parameter );
}

void OrvWmsServer::mapSettings( OrvMapSettings &settings, const QStringList &names, const QStringList &styles, QStringList &layerIds ) const
{
  const OrvCoordinateReferenceSystem crs = requestCrs();
  const OrvRectangle extent = requestExtent( crs );
  const int width = imageSize( QStringLiteral( "WIDTH" ), mParser->maxWidth() );
  const int height = imageSize( QStringLiteral( "HEIGHT" ), mParser->maxHeight() );
  layerIds = mParser->layerSet( names, styles, crs );
  settings.setOutputSize( QSize( width, height ) );
  settings.setDestinationCrs( crs );
  settings.setCrsTransformEnabled( true );
  settings.setMapUnits( crs.mapUnits() );
  settings.setExtent( extent );
  settings.setLayers( layerIds );
  mParser->applyProjectDrawingSettings( settings );
  settings.setOutputDpi( mContext.request.dpi( settings.outputDpi() ) );
}

void OrvWmsServer::getMap()
{
  const QStringList names = layerNames();
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  QStringList styles = mContext.request.value( QStringLiteral( "STYLES" ) ).split( QLatin1Char( ',' ) );
  for ( QString &s : styles )
    s = s.trimmed();
  const OrvRequestParameters::ImageFormat format = mContext.request.imageFormat( QStringLiteral( "FORMAT" ) );
  if ( format == OrvRequestParameters::UnknownFormat || format == OrvRequestParameters::Pdf )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );

  OrvMapSettings settings;
  QStringList layerIds;
  mapSettings( settings, names, styles, layerIds );

  OrvLayerStateKeeper keeper;
  OrvRequestFeatureFilter filter( mContext.accessControl );
  const QMap<QString, QString> filters = mContext.request.perLayer( QStringLiteral( "FILTER" ) );
  const QMap<QString, QString> selections = mContext.request.perLayer( QStringLiteral( "SELECTION" ) );
  const QStringList opacities = mContext.request.list( QStringLiteral( "OPACITIES" ) );
  if ( !opacities.isEmpty() && opacities.size() != names.size() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "OPACITIES must give one value per layer" ) );

  for ( int i = 0; i < names.size(); ++i )
  {
    const QList<OrvMapLayer *> layers = mParser->mapLayerFromStyle( names.at( i ), styles.value( i ) );
    for ( OrvMapLayer *layer : layers )
    {
      const QString style = OrvWmsUtils::managerStyleName( layer, styles.value( i ) );
      if ( style.isNull() )
        throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "Style \"%1\" does not exist for layer \"%2\"" ).arg( styles.value( i ), names.at( i ) ) );
      if ( style != layer->styleManager()->currentStyle() )
        keeper.setStyle( layer, layer->styleManager()->style( style ).xmlData() );
      if ( !opacities.isEmpty() )
      {
        bool ok = false;
        const int opacity = opacities.at( i ).trimmed().toInt( &ok );
        if ( !ok || opacity < 0 || opacity > 255 )
          throw OrvMapServiceException::invalidParameter( QStringLiteral( "OPACITIES values must be integers from 0 to 255" ) );
        keeper.setOpacity( layer, opacity );
      }
      OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
      if ( !vector )
        continue;
      if ( mContext.accessControl )
      {
        const QString subset = mContext.accessControl->extraSubsetString( vector );
        if ( !subset.isEmpty() && !keeper.addSubset( vector, subset ) )
          throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The access control's subset of layer \"%1\" was refused" ).arg( names.at( i ) ) );
      }
      if ( filters.contains( names.at( i ) ) )
        filter.addLayerFilter( vector, filters.value( names.at( i ) ) );
      if ( selections.contains( names.at( i ) ) )
      {
        OrvFeatureIds ids;
        for ( const QString &fid : selections.value( names.at( i ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
        {
          bool ok = false;
          const qlonglong id = fid.trimmed().toLongLong( &ok );
          if ( !ok )
            throw OrvMapServiceException::invalidParameter( QStringLiteral( "SELECTION must list feature ids" ) );
          ids.insert( id );
        }
        keeper.setSelection( vector, ids );
      }
    }
  }
  for ( auto it = filters.constBegin(); it != filters.constEnd(); ++it )
  {
    if ( !names.contains( it.key() ) )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "FILTER names layer \"%1\", which is not drawn" ).arg( it.key() ) );
  }

  const bool transparent = mContext.request.flag( QStringLiteral( "TRANSPARENT" ) );
  QColor background = mContext.request.color( QStringLiteral( "BGCOLOR" ), QColor( Qt::white ) );
  if ( transparent && format != OrvRequestParameters::Jpeg )
    background = Qt::transparent;
  settings.setBackgroundColor( background );
  settings.setOutputImageFormat( QImage::Format_ARGB32_Premultiplied );

  QImage image( settings.outputSize(), QImage::Format_ARGB32_Premultiplied );
  image.setDotsPerMeterX( static_cast<int>( settings.outputDpi() / 0.0254 + 0.5 ) );
  image.setDotsPerMeterY( static_cast<int>( settings.outputDpi() / 0.0254 + 0.5 ) );
  image.fill( background );
  {
    QPainter painter( &image );
    OrvMapRendererCustomPainterJob job( settings, &painter );
    if ( filter.isActive() )
      job.setFeatureFilterProvider( &filter );
    job.renderSynchronously();
    mParser->drawOverlays( &painter, static_cast<int>( settings.outputDpi() ), image.width(), image.height() );
  }
  sendImage( image, format );
}

void OrvWmsServer::getPrint()
{
  const QString templateName = mContext.request.required( QStringLiteral( "TEMPLATE" ) );
  mContext.request.required( QStringLiteral( "FORMAT" ) );
  const OrvRequestParameters::ImageFormat format = mContext.request.imageFormat( QStringLiteral( "FORMAT" ) );
  if ( format == OrvRequestParameters::UnknownFormat )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );
  const bool pdf = format == OrvRequestParameters::Pdf;

  // The access control's subset strings narrow the layers while the layout
  // draws; its other row filters cannot reach a layout's maps, so a request
  // that would meet one is refused rather than shown every row.
  OrvLayerStateKeeper keeper;
  if ( mContext.accessControl )
  {
    QStringList names, styles;
    mParser->layersAndStyles( names, styles );
    names.removeDuplicates();
    for ( const QString &name : qAsConst( names ) )
    {
      for ( OrvMapLayer *layer : mParser->mapLayerFromStyle( name, QString() ) )
      {
        OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
        if ( !vector )
          continue;
        if ( !mContext.accessControl->filterExpression( vector ).isEmpty() )
          throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Layouts cannot be printed while the access control filters the features of layer \"%1\"" ).arg( name ) );
        const QString subset = mContext.accessControl->extraSubsetString( vector );
        if ( !subset.isEmpty() && !keeper.addSubset( vector, subset ) )
          throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The access control's subset of layer \"%1\" was refused" ).arg( name ) );
      }
    }
  }

  std::unique_ptr<OrvComposition> composition;
  try
  {
    composition.reset( mParser->createPrintComposition( templateName, nullptr, mContext.parameters ) );
  }
  catch ( const OrvException &e )
  {
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout cannot be made: %1" ).arg( e.message() ) );
  }
  if ( !composition )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project publishes no layout named \"%1\"" ).arg( templateName ) );

  if ( pdf )
  {
    QByteArray bytes;
    QBuffer buffer( &bytes );
    buffer.open( QIODevice::WriteOnly );
    if ( !composition->exportAsPDF( buffer ) )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be written as PDF" ) );
    mContext.handler->setResponse( bytes, QStringLiteral( "application/pdf" ) );
    return;
  }

  // An image holds every page the layout exports, one under the other with
  // nothing between them, so that a client cuts it into pages of the size
  // the capabilities give. It is at most as large as the map service draws.
  QList<int> pages;
  for ( int page = 0; page < composition->numPages(); ++page )
  {
    // (Pages count from one here.)
    if ( composition->shouldExportPage( page + 1 ) )
      pages << page;
  }
  if ( pages.isEmpty() )
    pages << 0;
  const double dpi = composition->printResolution();
  const double width = std::ceil( composition->paperWidth() * dpi / 25.4 );
  const double pageHeight = std::ceil( composition->paperHeight() * dpi / 25.4 );
  const double height = pageHeight * pages.size();
  const double maxWidth = mParser->maxWidth() > 0 ? mParser->maxWidth() : DEFAULT_MAX_SIZE;
  const double maxHeight = mParser->maxHeight() > 0 ? mParser->maxHeight() : DEFAULT_MAX_SIZE;
  if ( width > maxWidth || height > maxHeight )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The %1 page(s) would be %2 x %3 pixels, larger than the server draws (%4 x %5): ask for a lower DPI" )
                   .arg( pages.size() ).arg( width ).arg( height ).arg( maxWidth ).arg( maxHeight ) );
  QImage image;
  for ( int i = 0; i < pages.size(); ++i )
  {
    const QImage pageImage = composition->printPageAsRaster( pages.at( i ), QSize(), static_cast<int>( dpi ) );
    if ( pageImage.isNull() )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The layout could not be drawn" ) );
    if ( pages.size() == 1 )
    {
      image = pageImage;
      break;
    }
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
  sendImage( image, format );
}

void OrvWmsServer::sendImage( const QImage &image, OrvRequestParameters::ImageFormat format )
{
  if ( format == OrvRequestParameters::Png || format == OrvRequestParameters::Png8 )
  {
    // An 8-bit PNG is asked for: the colours are reduced to a palette first.
    QString error;
    const QByteArray bytes = OrvPngWriter::encode(
                               format == OrvRequestParameters::Png ? image : image.convertToFormat( QImage::Format_Indexed8, Qt::ColorOnly | Qt::ThresholdDither | Qt::AvoidDither ), &error );
    if ( bytes.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The image could not be written: %1" ).arg( error ) );
    mContext.handler->setResponse( bytes, QStringLiteral( "image/png" ) );
    return;
  }
  if ( format != OrvRequestParameters::Jpeg )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );
  QByteArray bytes;
  QBuffer buffer( &bytes );
  buffer.open( QIODevice::WriteOnly );
  const double quality = mParser->imageQuality();
  image.convertToFormat( QImage::Format_RGB888 ).save( &buffer, "JPEG", quality >= 0 && quality <= 100 ? static_cast<int>( quality ) : 90 );
  mContext.handler->setResponse( bytes, QStringLiteral( "image/jpeg" ) );
}

void OrvWmsServer::getFeatureInfo()
{
  const bool v130 = version() == QLatin1String( "1.3.0" );
  const QStringList queryLayers = layerNames( QStringLiteral( "QUERY_LAYERS" ) );
  if ( queryLayers.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The QUERY_LAYERS parameter is missing" ) );
  QStringList names = layerNames();
  if ( names.isEmpty() )
    names = queryLayers;
  OrvMapSettings settings;
  QStringList layerIds;
  mapSettings( settings, names, QStringList(), layerIds );

  const QString iName = v130 ? QStringLiteral( "I" ) : QStringLiteral( "X" );
  const QString jName = v130 ? QStringLiteral( "J" ) : QStringLiteral( "Y" );
  int i = -1, j = -1;
  try
  {
    i = mContext.request.integer( iName, -1, 0, settings.outputSize().width() - 1 );
    j = mContext.request.integer( jName, -1, 0, settings.outputSize().height() - 1 );
  }
  catch ( const OrvMapServiceException & )
  {
  }
  if ( i < 0 || j < 0 )
    throw OrvMapServiceException( v130 ? QStringLiteral( "InvalidPoint" ) : QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The point queried is not on the map" ) );

  // More features than the server answers with are asked for: it answers with its most.
  const int featureCount = std::min( mContext.request.integer( QStringLiteral( "FEATURE_COUNT" ), 1, 1, std::numeric_limits<int>::max() ), MAX_FEATURE_COUNT );
  const int tolerance = mContext.request.integer( QStringLiteral( "FI_POINT_TOLERANCE" ), 3, 0, 100 );
  const OrvPoint center = settings.mapToPixel().toMapCoordinatesF( i + 0.5, j + 0.5 );
  // The pixel itself and the tolerance around it.
  const double radius = ( tolerance + 0.5 ) * settings.mapUnitsPerPixel();
  const OrvRectangle searchRect( center.x() - radius, center.y() - radius, center.x() + radius, center.y() + radius );

  OrvRequestFeatureFilter filter( mContext.accessControl );
  const QMap<QString, QString> filters = mContext.request.perLayer( QStringLiteral( "FILTER" ) );
  const QStringList disabled = mParser->identifyDisabledLayers();
  QList<OrvFeatureInfoWriter::LayerFeatures> results;
  OrvLayerStateKeeper keeper;
  for ( const QString &name : queryLayers )
  {
    const QList<OrvMapLayer *> layers = mParser->mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    for ( OrvMapLayer *layer : layers )
    {
      OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
      if ( !vector || disabled.contains( layer->id() ) )
        throw OrvMapServiceException( QStringLiteral( "LayerNotQueryable" ), QStringLiteral( "Layer \"%1\" is not queryable" ).arg( name ) );
      if ( mContext.accessControl )
      {
        const QString subset = mContext.accessControl->extraSubsetString( vector );
        if ( !subset.isEmpty() && !keeper.addSubset( vector, subset ) )
          throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The access control's subset of layer \"%1\" was refused" ).arg( name ) );
      }
      if ( filters.contains( name ) )
        filter.addLayerFilter( vector, filters.value( name ) );
      OrvFeatureRequest request;
      request.setFilterRect( settings.mapToLayerCoordinates( layer, searchRect ) );
      request.setFlags( OrvFeatureRequest::ExactIntersect );
      filter.filterFeatures( vector, request );
      request.setLimit( featureCount );
      OrvFeatureInfoWriter::LayerFeatures found;
      found.name = name;
      found.layer = vector;
      QStringList attributes;
      for ( int f = 0; f < vector->fields().count(); ++f )
        attributes << vector->fields().at( f ).name();
      found.attributes = mContext.accessControl ? mContext.accessControl->layerAttributes( vector, attributes ) : attributes;
      OrvFeatureIterator it = vector->getFeatures( request );
      OrvFeature feature;
      while ( it.nextFeature( feature ) && found.features.size() < featureCount )
        found.features << feature;
      results << found;
    }
  }
  QString infoFormat = mContext.parameter( QStringLiteral( "INFO_FORMAT" ) );
  if ( infoFormat.isEmpty() )
    infoFormat = QStringLiteral( "text/plain" );
  OrvFeatureInfoWriter writer( mParser->WMSPrecision() < 0 ? 8 : mParser->WMSPrecision(), mParser->featureInfoWithWktGeometry() );
  QString contentType;
  const QByteArray body = writer.write( results, infoFormat, contentType );
  if ( body.isNull() )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Feature info format \"%1\" is not supported" ).arg( infoFormat ) );
  mContext.handler->setResponse( body, contentType );
}

void OrvWmsServer::getLegendGraphic()
{
  QStringList names = layerNames( QStringLiteral( "LAYER" ) );
  if ( names.isEmpty() )
    names = layerNames();
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYER parameter is missing" ) );
  OrvLayerTreeGroup root;
  for ( const QString &name : names )
  {
    const QList<OrvMapLayer *> layers = mParser->mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    for ( OrvMapLayer *layer : layers )
      root.addLayer( layer );
  }
  OrvLayerTreeModel model( &root );
  OrvLegendSettings settings;
  settings.setTitle( QString() );
  settings.setBoxSpace( mParser->legendBoxSpace() );
  settings.setSymbolSize( QSizeF( mParser->legendSymbolWidth(), mParser->legendSymbolHeight() ) );
  settings.rstyle( OrvComposerLegendStyle::Group ).setFont( mParser->legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::Subgroup ).setFont( mParser->legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::SymbolLabel ).setFont( mParser->legendItemFont() );
  const double dpi = mContext.request.dpi( 96 );
  settings.setDpi( static_cast<int>( dpi ) );
  OrvLegendRenderer renderer( &model, settings );
  const QSizeF size = renderer.minimumSize();
  const double pixelsPerMm = dpi / 25.4;
  const int width = std::max( 1, static_cast<int>( std::ceil( size.width() * pixelsPerMm ) ) );
  const int height = std::max( 1, static_cast<int>( std::ceil( size.height() * pixelsPerMm ) ) );
  if ( width > DEFAULT_MAX_SIZE || height > DEFAULT_MAX_SIZE )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The legend is larger than the largest image the server draws" ) );
  QImage image( width, height, QImage::Format_ARGB32_Premultiplied );
  const bool transparent = mContext.request.flag( QStringLiteral( "TRANSPARENT" ) );
  image.fill( transparent ? QColor( Qt::transparent ) : QColor( Qt::white ) );
  {
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    painter.scale( pixelsPerMm, pixelsPerMm );
    renderer.drawLegend( &painter );
  }
  sendImage( image, mContext.request.imageFormat( QStringLiteral( "FORMAT" ) ) );
}

void OrvWmsServer::getStyles()
{
  QStringList names = layerNames();
  if ( names.isEmpty() )
    names = layerNames( QStringLiteral( "LAYER" ) );
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  const QString style = mContext.parameter( QStringLiteral( "STYLE" ) );
  const QDomDocument doc = style.isEmpty() || names.size() != 1 ? mParser->getStyles( names ) : mParser->getStyle( style, names.first() );
  mContext.handler->setResponse( doc.toByteArray(), QStringLiteral( "text/xml; charset=utf-8" ) );
}

void OrvWmsServer::describeLayer()
{
  QStringList names = layerNames();
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  const QDomDocument doc = mParser->describeLayer( names, mContext.serviceUrl );
  mContext.handler->setResponse( doc.toByteArray(), QStringLiteral( "text/xml; charset=utf-8" ) );
}
