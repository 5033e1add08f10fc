/*
 * Answers one map service request: the constructor takes the project's configuration parser from
 * the shared cache, and executeRequest() picks an operation by the REQUEST parameter. An operation
 * checks its parameters, hands the work to a helper class or to the parser, and puts the resulting
 * bytes and content type on the context's handler. Bad input is reported by throwing
 * OrvMapServiceException with a service error code, so no response is set on those paths.
 * Operations that produce images share imageFormat() and sendImage().
 */
#include "server/orvwmsserver.h"

#include <QDomDocument>

#include "runtime/orvxmlutils.h"
#include "server/orvbufferrequesthandler.h"
#include "server/orvconfigcache.h"
#include "server/orvfeatureinfowriter.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmscapabilities.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsfeatureinfo.h"
#include "server/orvwmsimageencoder.h"
#include "server/orvwmslegend.h"
#include "server/orvwmsmaprenderer.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsprinter.h"
#include "server/orvwmsutils.h"

OrvWmsServer::OrvWmsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wmsConfiguration( context.configPath, context.accessControl, context.parameters ) )
{
  // The operations below dereference mParser without testing it, so a project that yields no
  // parser has to be refused here. The parser comes from the cache and is not deleted by this
  // class.
  if ( !mParser )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project cannot be read" ) );
}

void OrvWmsServer::executeRequest()
{
  // Operation names are matched without regard to case, and the older names "map" and
  // "capabilities" are accepted beside the current ones. A name that matches no branch, an empty
  // one included, ends in OperationNotSupported.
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

// Gives the version to answer in, not the one asked for: VERSION=1.1.0 yields 1.1.1 and
// VERSION=2.0 yields 1.3.0.
QString OrvWmsServer::version() const
{
  return OrvWmsUtils::negotiatedVersion( mContext.parameters );
}

void OrvWmsServer::getCapabilities()
{
  QString contentType;
  // document() fills contentType while it builds the body, so it has to run in a statement of its
  // own before setResponse() reads the variable.
  const QByteArray body = OrvWmsCapabilities( mContext, *mParser, version() ).document( contentType );
  mContext.handler->setResponse( body, contentType );
}

void OrvWmsServer::getMap()
{
  const QStringList names = mContext.request.names( QStringLiteral( "LAYERS" ) );
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  // VERSION and FORMAT are asked for; STYLES, when given, names a style for each layer.
  if ( mContext.parameter( QStringLiteral( "VERSION" ) ).isEmpty() && mContext.parameter( QStringLiteral( "WMTVER" ) ).isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The VERSION parameter is missing" ) );
  mContext.request.required( QStringLiteral( "FORMAT" ) );
  const QStringList styles = mContext.request.positional( QStringLiteral( "STYLES" ) );
  // LAYERS=a,b with a STYLES of one entry is refused here. Without STYLES the counts are not
  // compared, so later code cannot count on one entry in styles for each layer.
  if ( mContext.request.has( QStringLiteral( "STYLES" ) ) && styles.size() != names.size() )
    throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "STYLES must name one style for each layer of LAYERS (%1 given for %2)" ).arg( styles.size() ).arg( names.size() ) );
  const OrvRequestParameters::ImageFormat format = imageFormat();
  if ( format == OrvRequestParameters::Pdf )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );
  OrvWmsMapRequest map( mContext, *mParser, version(), names, styles );
  // JPEG has no transparency, so the renderer is told when the image will be encoded that way.
  sendImage( OrvWmsMapRenderer( mContext, *mParser ).render( map, names, styles, format == OrvRequestParameters::Jpeg ), format );
}

void OrvWmsServer::getFeatureInfo()
{
  QString infoFormat = mContext.request.value( QStringLiteral( "INFO_FORMAT" ) );
  if ( infoFormat.isEmpty() )
    infoFormat = QStringLiteral( "text/plain" );
  const QList<OrvFeatureInfoWriter::LayerFeatures> features = OrvWmsFeatureInfo( mContext, *mParser, version() ).features();
  // A negative precision is replaced by 8 decimals, while 0 is kept: -1 gives 8, 0 gives 0, 3
  // gives 3.
  OrvFeatureInfoWriter writer( mParser->WMSPrecision() < 0 ? 8 : mParser->WMSPrecision(), mParser->featureInfoWithWktGeometry() );
  // GML is written as the feature service writes the same features.
  if ( const OrvServerProjectParser *project = OrvConfigCache::instance()->serverConfiguration( mContext.configPath ) )
    writer.setFeatureService( mContext.serviceUrl, project->wfsTypeNames(), project->projectCRS() );
  QString contentType;
  const QByteArray body = writer.write( features, infoFormat, contentType );
  // A null body is taken as the writer's sign of a format it does not know. The test is isNull(),
  // so an empty but non-null body would still be sent as an answer.
  if ( body.isNull() )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Feature info format \"%1\" is not supported" ).arg( infoFormat ) );
  mContext.handler->setResponse( body, contentType );
}

void OrvWmsServer::getLegendGraphic()
{
  const OrvRequestParameters::ImageFormat format = imageFormat();
  if ( format == OrvRequestParameters::Pdf )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );
  sendImage( OrvWmsLegend( mContext, *mParser ).render(), format );
}

void OrvWmsServer::getPrint()
{
  const QString templateName = mContext.request.required( QStringLiteral( "TEMPLATE" ) );
  mContext.request.required( QStringLiteral( "FORMAT" ) );
  const OrvRequestParameters::ImageFormat format = imageFormat();
  const OrvWmsPrinter printer( mContext, *mParser );
  // The printer delivers PDF as finished bytes, whereas other formats come as an image that still
  // goes through the encoder.
  if ( format == OrvRequestParameters::Pdf )
    mContext.handler->setResponse( printer.pdf( templateName ), QStringLiteral( "application/pdf" ) );
  else
    sendImage( printer.image( templateName ), format );
}

// Throws for an unknown format, so callers need no test for it. PDF is returned like the other
// formats because GetPrint can write it; callers that cannot must refuse it themselves.
OrvRequestParameters::ImageFormat OrvWmsServer::imageFormat() const
{
  const OrvRequestParameters::ImageFormat format = mContext.request.imageFormat( QStringLiteral( "FORMAT" ) );
  if ( format == OrvRequestParameters::UnknownFormat )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( mContext.request.value( QStringLiteral( "FORMAT" ) ) ) );
  return format;
}

void OrvWmsServer::sendImage( const QImage &image, OrvRequestParameters::ImageFormat format )
{
  QString contentType;
  const QByteArray bytes = OrvWmsImageEncoder( mParser->imageQuality() ).encode( image, format, contentType );
  mContext.handler->setResponse( bytes, contentType );
}

void OrvWmsServer::getStyles()
{
  QStringList names = mContext.request.names( QStringLiteral( "LAYERS" ) );
  // LAYER is read only when LAYERS names nothing; with both given, LAYERS wins.
  if ( names.isEmpty() )
    names = mContext.request.names( QStringLiteral( "LAYER" ) );
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  const QString style = mContext.request.value( QStringLiteral( "STYLE" ) );
  // STYLE counts only with a single layer: LAYERS=a with STYLE=x asks for that one style, while
  // LAYERS=a,b with STYLE=x ignores STYLE and asks for the styles of both.
  const QDomDocument doc = style.isEmpty() || names.size() != 1 ? mParser->getStyles( names ) : mParser->getStyle( style, names.first() );
  mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), QStringLiteral( "text/xml; charset=utf-8" ) );
}

void OrvWmsServer::describeLayer()
{
  const QStringList names = mContext.request.names( QStringLiteral( "LAYERS" ) );
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYERS parameter is missing" ) );
  // The parser's document is the 1.3.0 answer as it stands; for 1.1.1 it serves as the source from
  // which a different document is built.
  const QDomDocument doc = mParser->describeLayer( names, mContext.serviceUrl );
  if ( version() == QLatin1String( "1.3.0" ) )
  {
    mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), QStringLiteral( "text/xml; charset=utf-8" ) );
    return;
  }
  // WMS 1.1.1 answers in the form of its own profile of SLD.
  QDomDocument answer;
  answer.appendChild( answer.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = answer.createElement( QStringLiteral( "WMS_DescribeLayerResponse" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.1.1" ) );
  answer.appendChild( root );
  const QDomNodeList descriptions = doc.documentElement().elementsByTagName( QStringLiteral( "LayerDescription" ) );
  // The first description gets the first requested name, the second the second, so the pairing
  // relies on the parser keeping the order of LAYERS. The loop ends at the shorter of the two
  // lists.
  for ( int i = 0; i < descriptions.size() && i < names.size(); ++i )
  {
    const QDomElement d = descriptions.at( i ).toElement();
    const QString type = d.firstChildElement( QStringLiteral( "owsType" ) ).text().toUpper();
    const QString href = d.firstChildElement( QStringLiteral( "se:OnlineResource" ) ).attribute( QStringLiteral( "xlink:href" ) );
    // The name sits one level down, in the first child element of TypeName. The child's own tag is
    // not looked at, so feature and coverage names are read the same way.
    const QString typeName = d.firstChildElement( QStringLiteral( "TypeName" ) ).firstChildElement().text();
    QDomElement e = answer.createElement( QStringLiteral( "LayerDescription" ) );
    e.setAttribute( QStringLiteral( "name" ), names.at( i ) );
    // A layer not published by a feature or coverage service has no service to name.
    if ( !href.isEmpty() )
    {
      // The wfs attribute is written for feature services alone; owsURL and owsType name the
      // service of either kind.
      if ( type == QLatin1String( "WFS" ) )
        e.setAttribute( QStringLiteral( "wfs" ), href );
      e.setAttribute( QStringLiteral( "owsURL" ), href );
      e.setAttribute( QStringLiteral( "owsType" ), type );
      QDomElement query = answer.createElement( QStringLiteral( "Query" ) );
      query.setAttribute( QStringLiteral( "typeName" ), typeName );
      e.appendChild( query );
    }
    root.appendChild( e );
  }
  mContext.handler->setResponse( OrvXmlUtils::toByteArray( answer ), QStringLiteral( "text/xml; charset=utf-8" ) );
}
