/*
 * Gives each thread its own network access manager and shapes the requests that pass through it.
 * instance() builds the manager and applies the user's settings; after that Qt calls
 * createRequest() for each request, which fills in the user agent and SSL settings, lets the base
 * class start the transfer and ties a time-out timer to the reply. When Qt needs a proxy it asks
 * ManagerProxyFactory, which leads back to proxyFor(). setupDefaultProxyAndCache() may run again
 * to reload the proxy, time-out and cache settings these paths share.
 */
#include "network/orvnetworkaccessmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSettings>
#include <QThreadStorage>
#include <QTimer>

#include "app/orvapplication.h"
#include "auth/orvauthmanager.h"

namespace
{
  // The request reaches Python slots as a copy that outlives the signal.
  const int requestMetaTypeId = qRegisterMetaType<QNetworkRequest>( "QNetworkRequest" );

  // Hands every proxy question to the manager that owns it.
  class ManagerProxyFactory : public QNetworkProxyFactory
  {
    public:
      explicit ManagerProxyFactory( OrvNetworkAccessManager *manager ) : mManager( manager ) {}
      QList<QNetworkProxy> queryProxy( const QNetworkProxyQuery &query ) override
      {
        return QList<QNetworkProxy>() << mManager->proxyFor( query.url() );
      }

    private:
      OrvNetworkAccessManager *mManager;
  };

  // QThreadStorage owns what is stored in it and deletes a thread's manager when that thread ends.
  QThreadStorage<OrvNetworkAccessManager *> sManagers;

  const char *kTimerProperty = "orvoTimeoutTimer";
}

OrvNetworkAccessManager *OrvNetworkAccessManager::instance()
{
  if ( !sManagers.hasLocalData() )
  {
    OrvNetworkAccessManager *manager = new OrvNetworkAccessManager();
    // Stored before the setup, so that a call to instance() made while the settings are applied
    // finds this manager instead of building another.
    sManagers.setLocalData( manager );
    manager->setupDefaultProxyAndCache();
  }
  return sManagers.localData();
}

OrvNetworkAccessManager::OrvNetworkAccessManager( QObject *parent )
  : QNetworkAccessManager( parent )
{
  setProxyFactory( new ManagerProxyFactory( this ) );
  setRedirectPolicy( QNetworkRequest::NoLessSafeRedirectPolicy );
}

OrvNetworkAccessManager::~OrvNetworkAccessManager()
{
  // Factories still installed belong to the manager; one taken out with removeProxyFactory() has
  // left the list and is not deleted here.
  qDeleteAll( mProxyFactories );
}

void OrvNetworkAccessManager::insertProxyFactory( QNetworkProxyFactory *factory )
{
  // A null entry would crash the loop in proxyFor(), and a factory listed twice would be deleted
  // twice by the destructor.
  if ( factory && !mProxyFactories.contains( factory ) )
    mProxyFactories.append( factory );
}

void OrvNetworkAccessManager::removeProxyFactory( QNetworkProxyFactory *factory )
{
  mProxyFactories.removeAll( factory );
}

void OrvNetworkAccessManager::setFallbackProxyAndExcludes( const QNetworkProxy &proxy, const QStringList &excludes )
{
  mFallbackProxy = proxy;
  mExcludedURLs = excludes;
}

QNetworkProxy OrvNetworkAccessManager::proxyFor( const QUrl &url ) const
{
  const QNetworkProxyQuery query( url );
  for ( QNetworkProxyFactory *factory : mProxyFactories )
  {
    const QList<QNetworkProxy> proxies = factory->queryProxy( query );
    // An empty list or a DefaultProxy counts as no answer, and the next factory is asked. A real
    // answer ends the search, even for a URL on the exclude list.
    if ( !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::DefaultProxy )
      return proxies.first();
  }

  const QString text = url.toString();
  for ( const QString &exclude : mExcludedURLs )
  {
    // Entries are case-sensitive prefixes of the full URL, scheme included. Blank ones are
    // skipped, because every string starts with an empty one and the proxy would be bypassed for
    // all URLs.
    if ( !exclude.trimmed().isEmpty() && text.startsWith( exclude.trimmed() ) )
      return QNetworkProxy( QNetworkProxy::NoProxy );
  }

  if ( mUseSystemProxy )
  {
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery( query );
    if ( !system.isEmpty() )
      return system.first();
  }
  // A default-constructed QNetworkProxy has this type, so a manager whose fallback was never set
  // connects directly.
  if ( mFallbackProxy.type() == QNetworkProxy::DefaultProxy )
    return QNetworkProxy( QNetworkProxy::NoProxy );
  return mFallbackProxy;
}

void OrvNetworkAccessManager::setupDefaultProxyAndCache()
{
  QSettings settings;
  // Text that is not a number reads as 0, and 0 or less turns the time-out off in createRequest().
  // Requests under way keep the interval they started with.
  mTimeout = settings.value( QStringLiteral( "Network/timeout" ), 60000 ).toInt();

  mUseSystemProxy = false;
  QNetworkProxy proxy( QNetworkProxy::NoProxy );
  QStringList excludes;
  if ( settings.value( QStringLiteral( "proxy/proxyEnabled" ), false ).toBool() )
  {
    excludes = settings.value( QStringLiteral( "proxy/proxyExcludedUrls" ) ).toStringList();
    const QString type = settings.value( QStringLiteral( "proxy/proxyType" ), QStringLiteral( "HttpProxy" ) ).toString();
    // In the settings this name selects the system's proxy; the fallback then stays NoProxy.
    if ( type == QLatin1String( "DefaultProxy" ) )
      mUseSystemProxy = true;
    else
    {
      QNetworkProxy::ProxyType proxyType = QNetworkProxy::HttpProxy;
      if ( type == QLatin1String( "Socks5Proxy" ) )
        proxyType = QNetworkProxy::Socks5Proxy;
      else if ( type == QLatin1String( "HttpCachingProxy" ) )
        proxyType = QNetworkProxy::HttpCachingProxy;
      else if ( type == QLatin1String( "FtpCachingProxy" ) )
        proxyType = QNetworkProxy::FtpCachingProxy;
      // The proxy password is never kept in the settings in the clear; a
      // proxy that asks for one gets it through proxyAuthenticationRequired.
      proxy = QNetworkProxy( proxyType,
                             settings.value( QStringLiteral( "proxy/proxyHost" ) ).toString(),
                             static_cast<quint16>( settings.value( QStringLiteral( "proxy/proxyPort" ), 0 ).toUInt() ),
                             settings.value( QStringLiteral( "proxy/proxyUser" ) ).toString() );
    }
  }
  setFallbackProxyAndExcludes( proxy, excludes );

  QNetworkDiskCache *cache = qobject_cast<QNetworkDiskCache *>( this->cache() );
  if ( !cache )
    cache = new QNetworkDiskCache( this );
  const QString cacheDir = settings.value( QStringLiteral( "cache/directory" ), OrvApplication::orvoSettingsDirPath() + QStringLiteral( "cache" ) ).toString();
  const qint64 cacheSize = settings.value( QStringLiteral( "cache/size" ), 50 * 1024 * 1024 ).toLongLong();
  // QNetworkDiskCache keeps its directory as an absolute path with a trailing slash, so a setting
  // of /tmp/cache is compared as /tmp/cache/ and an unchanged directory is not set again.
  if ( cache->cacheDirectory() != QDir( cacheDir ).absolutePath() + '/' )
    cache->setCacheDirectory( cacheDir );
  cache->setMaximumCacheSize( cacheSize );
  if ( this->cache() != cache )
    setCache( cache );
}

QNetworkReply *OrvNetworkAccessManager::createRequest( QNetworkAccessManager::Operation op, const QNetworkRequest &req, QIODevice *outgoingData )
{
  QNetworkRequest request( req );
  if ( !request.hasRawHeader( "User-Agent" ) )
    request.setRawHeader( "User-Agent", QStringLiteral( "Mozilla/5.0 Orvo/%1" ).arg( QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral( "0.1" ) : QCoreApplication::applicationVersion() ).toUtf8() );

  // A server with its own SSL settings in the authentication database gets
  // them: protocol and peer verification on the request, and the SSL errors
  // kept for that host and certificate let through.
  const QUrl url = request.url();
  const bool https = url.scheme() == QLatin1String( "https" );
  // The port is spelled out even when the URL has none, as in server:443, because both lookups in
  // the authentication manager use this key.
  const QString hostPort = https ? QStringLiteral( "%1:%2" ).arg( url.host() ).arg( url.port( 443 ) ) : QString();
  if ( https )
  {
    const OrvAuthConfigSslServer server = OrvAuthManager::instance()->getSslCertCustomConfigByHost( hostPort );
    if ( !server.isNull() )
    {
      // Starts from the request's own configuration, so that what is not set here stays as it was.
      // The base class reads it when it creates the reply, so it has to be in place before that.
      QSslConfiguration ssl = request.sslConfiguration();
      ssl.setProtocol( server.sslProtocol() );
      ssl.setPeerVerifyMode( server.sslPeerVerifyMode() );
      ssl.setPeerVerifyDepth( server.sslPeerVerifyDepth() );
      request.setSslConfiguration( ssl );
    }
  }

  emit requestAboutToBeCreated( op, request, outgoingData );
  QNetworkReply *reply = QNetworkAccessManager::createRequest( op, request, outgoingData );
  emit requestCreated( reply );
  if ( https )
  {
    connect( reply, &QNetworkReply::sslErrors, reply, [reply, hostPort]( const QList<QSslError> &errors ) {
      const QList<QSslError> ignorable = OrvAuthManager::instance()->ignorableSslErrors( hostPort, reply->sslConfiguration().peerCertificate(), errors );
      // All or nothing: if two errors arrive and one of them is kept for the host, the sizes are 1
      // and 2 and this handler ignores neither.
      if ( ignorable.size() == errors.size() )
        reply->ignoreSslErrors( ignorable );
    } );
  }

  if ( mTimeout > 0 )
  {
    // Restarted by every bit of traffic: only a silent request times out.
    QTimer *timer = new QTimer( reply );
    timer->setObjectName( QString::fromLatin1( kTimerProperty ) );
    timer->setSingleShot( true );
    timer->setInterval( mTimeout );
    connect( timer, &QTimer::timeout, this, [this, reply] {
      // Announced before the abort, while the reply is still open. A slot must not delete the
      // reply outright, because abort() is called on it next.
      emit requestTimedOut( reply );
      reply->abort();
    } );
    auto restart = [timer]( qint64, qint64 ) { timer->start(); };
    connect( reply, &QNetworkReply::downloadProgress, timer, restart );
    connect( reply, &QNetworkReply::uploadProgress, timer, restart );
    // The owner may keep a finished reply for long; without this the timer would go on to report a
    // time-out for it.
    connect( reply, &QNetworkReply::finished, timer, &QTimer::stop );
    timer->start();
  }
  return reply;
}

void OrvNetworkAccessManager::sendGet( const QNetworkRequest &request )
{
  QNetworkReply *reply = get( request );
  // sender() is the object whose signal invoked this slot; it is null when sendGet() is called
  // directly.
  emit requestSent( reply, QObject::sender() );
}

void OrvNetworkAccessManager::deleteReply( QNetworkReply *reply )
{
  if ( !reply )
    return;
  // abort() can emit finished() at once, so the reply has to outlive the slots that run then;
  // deleteLater() waits for the event loop.
  reply->abort();
  reply->deleteLater();
}

QString OrvNetworkAccessManager::cacheLoadControlName( QNetworkRequest::CacheLoadControl control )
{
  switch ( control )
  {
    case QNetworkRequest::AlwaysNetwork: return QStringLiteral( "AlwaysNetwork" );
    case QNetworkRequest::PreferNetwork: return QStringLiteral( "PreferNetwork" );
    case QNetworkRequest::PreferCache: return QStringLiteral( "PreferCache" );
    case QNetworkRequest::AlwaysCache: return QStringLiteral( "AlwaysCache" );
  }
  return QStringLiteral( "PreferNetwork" );
}

QNetworkRequest::CacheLoadControl OrvNetworkAccessManager::cacheLoadControlFromName( const QString &name )
{
  if ( name == QLatin1String( "AlwaysNetwork" ) )
    return QNetworkRequest::AlwaysNetwork;
  if ( name == QLatin1String( "PreferCache" ) )
    return QNetworkRequest::PreferCache;
  if ( name == QLatin1String( "AlwaysCache" ) )
    return QNetworkRequest::AlwaysCache;
  // PreferNetwork itself ends here too, along with unknown names; the comparisons are
  // case-sensitive.
  return QNetworkRequest::PreferNetwork;
}
