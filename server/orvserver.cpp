#include "server/orvserver.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <memory>

#include "app/orvmessagelog.h"
#include "expressions/orvevaluationbudget.h"
#include "providers/orvreadfailures.h"
#include "runtime/orvcatchall.h"
#include "runtime/orvoverridefailures.h"

#include "server/orvbufferrequesthandler.h"
#include "server/orvcapabilitiescache.h"
#include "server/orvconfigcache.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvprojectlocator.h"
#include "server/orvrequestthreadscope.h"
#include "server/orvservedrequest.h"
#include "server/orvserverprojectparser.h"
#include "server/orvservicecontext.h"
#include "server/orvserverinterfaceimpl.h"
#include "server/orvwcsserver.h"
#include "server/orvwfsserver.h"
#include "server/orvwmsserver.h"
#include "server/orvwmsutils.h"

namespace
{
  OrvServerInterfaceImpl *sServerInterface = nullptr;
  QMutex sInitMutex;
  /**
   * One request at a time: the projects' layers and the layer registry are
   * shared. A request lets go of it while its filters run: a filter may ask
   * the server again (on its thread, or on another one it waits for), and
   * that request is answered meanwhile.
   */
  QMutex sRequestMutex;

  /**
   * Runs \a hook on each registered filter in ascending priority. A filter
   * may check the request or the response there, so one that fails (throws,
   * or its script override fails) refuses the request: false, with the
   * service exception in place of the response and \a message in the log.
   * The request lock \a lock is let go meanwhile (see sRequestMutex).
   */
  template<typename Hook>
  bool runFilters( QMutexLocker &lock, const OrvServerFiltersMap &filters, OrvBufferRequestHandler &handler, const QString &message, Hook hook )
  {
    if ( filters.isEmpty() )
      return true;
    lock.unlock();
    bool passed = true;
    for ( auto it = filters.constBegin(); it != filters.constEnd(); ++it )
    {
      const OrvOverrideFailures watch;
      const bool done = orvCatchAll( [&] { hook( it.value() ); } );
      if ( done && !watch.occurred() )
        continue;
      if ( handler.dataWritten() )
      {
        // The data are written: the response tells what was, or a client
        // would write it again.
        OrvMessageLog::logMessage( QStringLiteral( "A server filter failed on the response of a request that wrote data: the response says what was written" ),
                                   QStringLiteral( "Server" ), OrvMessageLog::CRITICAL );
        handler.restoreWrittenResponse();
        continue;
      }
      OrvMessageLog::logMessage( message, QStringLiteral( "Server" ), OrvMessageLog::CRITICAL );
      handler.setServiceException( OrvMapServiceException( QStringLiteral( "Forbidden" ), message ) );
      passed = false;
      break;
    }
    lock.relock();
    return passed;
  }

  //! The project file of the request: MAP= inside the project folders, else the configured file.
  QString projectPath( const OrvServiceContext &context )
  {
    QString configured = sServerInterface->configFilePath();
    if ( configured.isEmpty() )
      configured = sServerInterface->getEnv( QStringLiteral( "ORVO_SERVER_PROJECT_FILE" ) );
    const QString map = context.parameter( QStringLiteral( "MAP" ) );
    if ( map.isEmpty() )
    {
      if ( configured.isEmpty() )
        throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "No project: the MAP parameter is missing" ) );
      const QString real = QFileInfo( configured ).canonicalFilePath();
      if ( real.isEmpty() )
        throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The configured project cannot be found" ) );
      return real;
    }
    QStringList folders = sServerInterface->getEnv( QStringLiteral( "ORVO_SERVER_PROJECT_DIRS" ) ).split( QLatin1Char( ':' ), Qt::SkipEmptyParts );
    if ( !configured.isEmpty() )
      folders << QFileInfo( configured ).absolutePath();
    const QString real = OrvProjectLocator::locate( map, folders );
    if ( real.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "No project named by MAP=%1" ).arg( map ) );
    return real;
  }

  /**
   * Whether the request of \a context, which names no SERVICE, is one of the
   * feature service by its parameters: a VERSION of the feature service
   * (1.0.0 or 1.1.0) with a parameter the map service does not take
   * (TYPENAME, FEATUREID...). A version alone says nothing: the map
   * service negotiates 1.0.0 and 1.1.0 too.
   */
  bool featureServiceParameters( const OrvServiceContext &context )
  {
    const QString version = context.parameter( QStringLiteral( "VERSION" ) ).trimmed();
    if ( version != QLatin1String( "1.0.0" ) && version != QLatin1String( "1.1.0" ) )
      return false;
    for ( const char *name : { "TYPENAME", "FEATUREID", "PROPERTYNAME", "MAXFEATURES", "RESULTTYPE", "SRSNAME", "OUTPUTFORMAT" } )
    {
      if ( context.parameters.contains( QLatin1String( name ) ) )
        return true;
    }
    return false;
  }

  /**
   * Serves the request of \a context; \a budget is the time its
   * expressions get, from when its project's limits are known.
   */
  void dispatch( OrvServiceContext &context, std::unique_ptr<OrvEvaluationBudget> &budget )
  {
    QString service = context.parameter( QStringLiteral( "SERVICE" ) ).toUpper();
    const QString request = context.parameter( QStringLiteral( "REQUEST" ) );
    if ( service.isEmpty() )
    {
      // An operation only the feature service has, or a request in a
      // version of it with parameters only it takes (whatever REQUEST
      // says, or without one), is answered as that service answers a
      // request that lacks SERVICE; the others (among them GetCapabilities)
      // are the map service's.
      if ( OrvWfsServer::ownsRequest( request ) || featureServiceParameters( context ) )
      {
        context.handler->setReportService( QStringLiteral( "WFS" ) );
        throw OrvMapServiceException::missingParameter( QStringLiteral( "SERVICE" ) );
      }
      if ( request.isEmpty() )
        throw OrvMapServiceException::missingParameter( QStringLiteral( "SERVICE" ) );
      service = QStringLiteral( "WMS" );
    }
    if ( service != QLatin1String( "WMS" ) && service != QLatin1String( "WFS" ) && service != QLatin1String( "WCS" ) )
      throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "Service unknown or unsupported" ) );
    if ( request.isEmpty() )
      throw OrvMapServiceException::missingParameter( QStringLiteral( "REQUEST" ) );

    context.configPath = projectPath( context );
    const OrvServerProjectParser *project = OrvConfigCache::instance()->serverConfiguration( context.configPath, &context.projectVersion );
    if ( !project )
      throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The project cannot be read: %1" ).arg( OrvConfigCache::instance()->error( context.configPath ) ) );
    context.request = OrvRequestParameters( context.parameters, OrvRequestLimits::of( project ) );
    budget.reset( new OrvEvaluationBudget( 1000 * qint64( context.request.limits().maxEvaluationTime ) ) );
    // A body beyond the limit is refused before anything reads it.
    context.request.document( QStringLiteral( "REQUEST_BODY" ) );

    QString url = sServerInterface->getEnv( QStringLiteral( "SERVER_URL" ) );
    const QString map = context.parameter( QStringLiteral( "MAP" ) );
    // The project as named, less "." steps and doubled slashes: a name
    // spelled anew each time does not make a capabilities document each time.
    if ( !map.isEmpty() )
      url = OrvWmsUtils::withParameters( url, QStringLiteral( "MAP=" ) + OrvWmsUtils::percentEncoded( QDir::cleanPath( map ) ) );
    context.serviceUrl = url;

    if ( service == QLatin1String( "WMS" ) )
      OrvWmsServer( context ).executeRequest();
    else if ( service == QLatin1String( "WFS" ) )
      OrvWfsServer( context ).executeRequest();
    else
      OrvWcsServer( context ).executeRequest();
  }
}

OrvServer::OrvServer() = default;

OrvServer::~OrvServer() = default;

bool OrvServer::init()
{
  QMutexLocker lock( &sInitMutex );
  if ( !sServerInterface )
    sServerInterface = new OrvServerInterfaceImpl( new OrvCapabilitiesCache() );
  return true;
}

OrvServerInterfaceImpl *OrvServer::serverInterface()
{
  QMutexLocker lock( &sInitMutex );
  return sServerInterface;
}

void OrvServer::putenv( const QString &var, const QString &val )
{
  init();
  sServerInterface->putEnv( var, val );
}

QPair<QByteArray, QByteArray> OrvServer::handleRequest( const QString &queryString )
{
  return answer( queryString, nullptr );
}

QPair<QByteArray, QByteArray> OrvServer::handleRequest( const QString &queryString, const QByteArray &body )
{
  return answer( queryString, &body );
}

QPair<QByteArray, QByteArray> OrvServer::answer( const QString &queryString, const QByteArray *body )
{
  init();
  QMutexLocker lock( &sRequestMutex );
  // The failures of this request's overrides are its own: they reach no
  // request that waits for it.
  const OrvOverrideFailures::Scope failures;
  const OrvRequestThreadScope threadScope;
  const OrvConfigCache::RequestScope projectScope;
  OrvBufferRequestHandler handler;
  // The request of this thread, and of every thread that works for it, until
  // it is answered (then the one a filter asked for it in, if any, again).
  const OrvServedRequest served( &handler );
  handler.parseInput( queryString );
  if ( body )
    handler.setRequestBody( *body );
  const OrvServerFiltersMap filters = sServerInterface->filters();

  const bool ready = runFilters( lock, filters, handler, QStringLiteral( "A server filter failed before the request was served: the request is refused" ),
                                 []( OrvServerFilter * f ) { f->requestReady(); } );
  if ( ready && !handler.exceptionRaised() )
  {
    OrvServiceContext context;
    // Filters may have changed the parameters.
    context.parameters = handler.parameterMap();
    context.handler = &handler;
    context.capabilitiesCache = sServerInterface->capabiblitiesCache();
    const OrvAccessControl *accessControl = sServerInterface->accessControls();
    context.accessControl = accessControl->isEmpty() ? nullptr : accessControl;
    OrvRequestAccess access( context.accessControl );
    context.access = &access;
    std::unique_ptr<OrvEvaluationBudget> budget;
    // Whatever the request reads (drawing, labels, prints, legends) is read
    // whole or the request fails: an answer with a layer's features missing
    // would pass for the whole answer.
    const OrvReadFailures reads;
    try
    {
      dispatch( context, budget );
      if ( reads.occurred() && !handler.dataWritten() )
        throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The features of a layer the request reads cannot be read" ) );
      // Expressions past their time failed: what the answer shows may be
      // wanting (labels, styles). Unless it says what was written, the
      // request is refused.
      if ( budget && budget->exceeded() && !handler.dataWritten() )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "The request's expressions took longer than it may take (%1 s)" )
                                                        .arg( context.request.limits().maxEvaluationTime ) );
    }
    catch ( const OrvMapServiceException &e )
    {
      handler.setServiceException( e );
    }
    catch ( const std::exception &e )
    {
      handler.setServiceException( OrvMapServiceException( QStringLiteral( "InternalServerError" ), QString::fromUtf8( e.what() ) ) );
    }
    catch ( ... )
    {
      handler.setServiceException( OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The request failed" ) ) );
    }
  }
  // The response is withheld when a filter fails on it: it may have been
  // checking or trimming what is sent.
  const QString withheld = QStringLiteral( "A server filter failed on the response: the response is withheld" );
  if ( runFilters( lock, filters, handler, withheld, []( OrvServerFilter * f ) { f->responseComplete(); } ) )
    runFilters( lock, filters, handler, withheld, []( OrvServerFilter * f ) { f->sendResponse(); } );
  handler.setDefaultHeaders();
  handler.sendResponse();
  return handler.response();
}
