/*
 * Runs an HTTP request over a private network access manager, either blocking or in the
 * background. Both ways go through start(), which clears the state of the previous request and
 * connects the reply's signals. The end of a reply passes through finishReply, dataFinished and
 * transactionFinished, and the last of these wakes the waiting loop if there is one. mError
 * decides the outcome: empty means success, and the first cause stored there is kept.
 * getSynchronously handles redirects itself by calling itself again with the new URL.
 */
#include "network/orvhttptransaction.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace
{
  // The first request counts as 0, so a chain may make six requests: the original and five
  // redirected ones.
  const int kMaxRedirections = 5;

  // The URL as it may be shown: without any user information.
  QString shownUrl( const QString &url )
  {
    return QUrl( url ).toString( QUrl::RemoveUserInfo );
  }
}

OrvHttpTransaction::OrvHttpTransaction( const QString &uri, const QString &proxyHost, int proxyPort,
                                        const QString &proxyUser, const QString &proxyPass,
                                        QNetworkProxy::ProxyType proxyType,
                                        const QString &userName, const QString &password )
  : mManager( new QNetworkAccessManager( this ) )
  , mUri( uri )
  , mAuthHost( QUrl( uri ).host() )
  , mUserName( userName )
  , mPassword( password )
  , mProxyUser( proxyUser )
  , mProxyPass( proxyPass )
{
  mNetworkTimeoutMsec = QSettings().value( QStringLiteral( "Network/timeout" ), 60000 ).toInt();
  // Qt must not follow redirects by itself, because getSynchronously counts them and checks each
  // target's scheme.
  mManager->setRedirectPolicy( QNetworkRequest::ManualRedirectPolicy );

  // A host given without a usable type means an HTTP proxy, so passing just the host is enough.
  // Without a host, NoProxy connects directly and any other type falls back to the user's proxy
  // settings.
  if ( !proxyHost.isEmpty() )
  {
    const QNetworkProxy::ProxyType type = proxyType == QNetworkProxy::NoProxy || proxyType == QNetworkProxy::DefaultProxy ? QNetworkProxy::HttpProxy : proxyType;
    mManager->setProxy( QNetworkProxy( type, proxyHost, static_cast<quint16>( proxyPort ) ) );
  }
  else if ( proxyType == QNetworkProxy::NoProxy )
    mManager->setProxy( QNetworkProxy( QNetworkProxy::NoProxy ) );
  else
    applyProxySettings( *mManager, uri );

  connect( mManager, &QNetworkAccessManager::authenticationRequired, this, &OrvHttpTransaction::authenticate );
  connect( mManager, &QNetworkAccessManager::proxyAuthenticationRequired, this, [this]( const QNetworkProxy &, QAuthenticator *auth ) {
    // An authenticator that already carries this user is left untouched, so the same login is not
    // filled in again.
    if ( !mProxyUser.isEmpty() && auth->user() != mProxyUser )
    {
      auth->setUser( mProxyUser );
      auth->setPassword( mProxyPass );
    }
  } );

  mTimer = new QTimer( this );
  mTimer->setSingleShot( true );
  connect( mTimer, &QTimer::timeout, this, &OrvHttpTransaction::networkTimedOut );
}

OrvHttpTransaction::~OrvHttpTransaction()
{
  // abort() emits finished, which runs finishReply on this object. That works here because the
  // members still exist in the destructor's body.
  if ( mReply )
    mReply->abort();
}

void OrvHttpTransaction::setCredentials( const QString &username, const QString &password )
{
  mUserName = username;
  mPassword = password;
}

void OrvHttpTransaction::authenticate( QNetworkReply *reply, QAuthenticator *auth )
{
  // Only to the host the transaction was made for, and only once: a refused
  // login is not tried again.
  if ( mUserName.isEmpty() || mAuthTried || reply->url().host() != mAuthHost )
    return;
  // Stays set across a chain of redirects; only a new getSynchronously or getAsynchronously call
  // from outside clears it. mAuthHost likewise stays at the constructor's URL while mUri moves on
  // with redirects.
  mAuthTried = true;
  auth->setUser( mUserName );
  auth->setPassword( mPassword );
}

// Returns null when the URL is rejected. By then mError is set and transactionFinished has run, so
// the caller must not wait for a signal.
QNetworkReply *OrvHttpTransaction::start( const QByteArray *postData )
{
  mBuffer.clear();
  mError.clear();
  // A leftover target would make finishReply and getSynchronously take the next response for a
  // redirect.
  mRedirectUrl.clear();
  mResponseContentType.clear();
  mFinished = false;

  const QUrl url( mUri );
  if ( !url.isValid() || ( url.scheme() != QLatin1String( "http" ) && url.scheme() != QLatin1String( "https" ) ) )
  {
    mError = tr( "Invalid URL: %1" ).arg( shownUrl( mUri ) );
    transactionFinished( true );
    return nullptr;
  }
  // Redirect targets come through here as well, so a redirect to a URL with user information ends
  // in this error.
  if ( !url.userInfo().isEmpty() )
  {
    mError = tr( "Credentials are not accepted in a URL; use the user name and password instead" );
    transactionFinished( true );
    return nullptr;
  }

  QNetworkRequest request( url );
  request.setAttribute( QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork );
  emit statusChanged( tr( "Sending request %1" ).arg( shownUrl( mUri ) ) );
  QNetworkReply *reply;
  if ( postData )
  {
    request.setHeader( QNetworkRequest::ContentTypeHeader, QStringLiteral( "application/x-www-form-urlencoded" ) );
    reply = mManager->post( request, *postData );
  }
  else
    reply = mManager->get( request );
  // The guarded pointer becomes null once the reply is deleted, so abort() and the destructor can
  // test it at any time.
  mReply = reply;

  connect( reply, &QNetworkReply::metaDataChanged, this, [this, reply] { dataHeaderReceived( reply ); } );
  connect( reply, &QNetworkReply::readyRead, this, [this, reply] { dataReceived( reply ); } );
  connect( reply, &QNetworkReply::downloadProgress, this, [this]( qint64 done, qint64 total ) {
    dataProgress( static_cast<int>( done ), static_cast<int>( total ) );
  } );
  connect( reply, &QNetworkReply::sslErrors, this, &OrvHttpTransaction::handleSslErrors );
  connect( reply, &QNetworkReply::finished, this, [this, reply] { finishReply( reply ); } );
  // dataProgress restarts this timer, so it limits the silence between two pieces of progress and
  // not the whole transfer. A timeout of 0 or less switches it off.
  if ( mNetworkTimeoutMsec > 0 )
    mTimer->start( mNetworkTimeoutMsec );
  dataStarted( 0 );
  return reply;
}

bool OrvHttpTransaction::getSynchronously( QByteArray &respondedContent, int redirections, const QByteArray *postData )
{
  // Only the outermost call resets this; the calls for redirects pass 1 or more.
  if ( redirections == 0 )
    mAuthTried = false;
  QEventLoop loop;
  mLoop = &loop;
  // The transaction may end inside start(), before the loop runs. Its quit() would then have no
  // effect and exec() would wait with nothing left to end it, hence the test of mFinished.
  if ( start( postData ) && !mFinished )
    loop.exec( QEventLoop::ExcludeUserInputEvents );
  // The loop lives on this call's stack, so the pointer must not outlast it.
  mLoop = nullptr;

  if ( !mError.isEmpty() )
    return false;

  if ( !mRedirectUrl.isEmpty() )
  {
    if ( redirections >= kMaxRedirections )
    {
      mError = tr( "Too many redirections (more than %1)" ).arg( kMaxRedirections );
      return false;
    }
    // A Location may be relative: "b" received for the path "/maps/a" becomes "/maps/b" on the
    // same host.
    const QUrl target = QUrl( mUri ).resolved( QUrl( mRedirectUrl ) );
    if ( target.scheme() != QLatin1String( "http" ) && target.scheme() != QLatin1String( "https" ) )
    {
      mError = tr( "Redirection to an unsupported URL: %1" ).arg( shownUrl( target.toString() ) );
      return false;
    }
    mUri = target.toString();
    return getSynchronously( respondedContent, redirections + 1, postData );
  }

  // Written on success only; after a failure the caller's array is as it was.
  respondedContent = mBuffer;
  return true;
}

void OrvHttpTransaction::getAsynchronously()
{
  mAuthTried = false;
  start( nullptr );
}

void OrvHttpTransaction::abort()
{
  if ( mReply )
    mReply->abort();
}

void OrvHttpTransaction::dataStarted( int id )
{
  Q_UNUSED( id )
  emit statusChanged( tr( "Starting to receive data" ) );
}

void OrvHttpTransaction::dataHeaderReceived( QNetworkReply *reply )
{
  if ( !reply )
    return;
  mResponseContentType = reply->header( QNetworkRequest::ContentTypeHeader ).toString();
  const int status = reply->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt();
  // A non-empty mRedirectUrl is what marks a redirect from here on. Other 3xx codes, such as 304,
  // are not treated as one.
  if ( status == 301 || status == 302 || status == 303 || status == 307 || status == 308 )
    mRedirectUrl = QString::fromUtf8( reply->rawHeader( "Location" ) );
  emit statusChanged( tr( "Received the response header: %1" ).arg( status ) );
}

void OrvHttpTransaction::dataReceived( QNetworkReply *reply )
{
  // readAll() takes the bytes out of the reply, so the last call from finishReply adds only what
  // is left. An aborted reply is closed and no longer readable.
  if ( reply && reply->isReadable() )
    mBuffer += reply->readAll();
}

void OrvHttpTransaction::dataProgress( int done, int total )
{
  // Restarts a running timer only, so neither a disabled timeout nor one already stopped by
  // finishReply comes to life here.
  if ( mTimer->isActive() )
    mTimer->start( mNetworkTimeoutMsec );
  // The total is -1 while the length is unknown.
  if ( total > 0 )
    emit totalSteps( total );
  emit dataReadProgress( done );
  emit setProgress( done, total );
  emit statusChanged( total > 0 ? tr( "Received %1 of %2 bytes" ).arg( done ).arg( total ) : tr( "Received %1 bytes" ).arg( done ) );
}

void OrvHttpTransaction::finishReply( QNetworkReply *reply )
{
  mTimer->stop();
  dataReceived( reply );
  const int status = reply->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt();
  const bool redirect = !mRedirectUrl.isEmpty();
  // A timeout or SSL failure has stored its text before aborting, and that text must not be
  // replaced by the reply's general message about a cancelled operation.
  if ( mError.isEmpty() && reply->error() != QNetworkReply::NoError && !redirect )
  {
    // A 404 gives "HTTP response: 404 Not Found". Without a response, as for an unknown host, the
    // status is 0 and the reply's own text is used.
    if ( status >= 400 )
      mError = tr( "HTTP response: %1 %2" ).arg( status ).arg( reply->attribute( QNetworkRequest::HttpReasonPhraseAttribute ).toString() );
    else
      mError = reply->errorString();
  }
  // This runs inside a signal of the reply, so the reply may not be deleted at once.
  reply->deleteLater();
  dataFinished( 0, !mError.isEmpty() );
}

void OrvHttpTransaction::dataFinished( int id, bool error )
{
  Q_UNUSED( id )
  if ( error && mError.isEmpty() )
    mError = tr( "The HTTP transaction failed" );
  transactionFinished( error );
}

void OrvHttpTransaction::transactionFinished( bool error )
{
  // Set before the loop is told to quit, and also when no loop is running yet, which
  // getSynchronously relies on.
  mFinished = true;
  emit statusChanged( error ? tr( "Response failed: %1" ).arg( mError ) : tr( "Response is complete" ) );
  if ( mLoop )
    mLoop->quit();
}

void OrvHttpTransaction::dataStateChanged( int state )
{
  // The state is the index, so the order matters: 3 is "Sending request". QT_TR_NOOP only marks
  // the texts for translation; tr() below translates them.
  static const char *const texts[] = {
    QT_TR_NOOP( "Not connected" ), QT_TR_NOOP( "Looking up host" ), QT_TR_NOOP( "Connecting" ),
    QT_TR_NOOP( "Sending request" ), QT_TR_NOOP( "Reading response" ), QT_TR_NOOP( "Connected" ),
    QT_TR_NOOP( "Closing down connection" )
  };
  if ( state >= 0 && state < 7 )
    emit statusChanged( tr( texts[state] ) );
  else
    emit statusChanged( tr( "Unknown state %1" ).arg( state ) );
}

void OrvHttpTransaction::networkTimedOut()
{
  // The text must be in place before abort(), which leads straight into finishReply. The seconds
  // are whole: 60000 ms shows 60, 1500 ms shows 1.
  mError = tr( "Network timed out after %n second(s)", nullptr, mNetworkTimeoutMsec / 1000 );
  if ( mReply )
    mReply->abort();
}

void OrvHttpTransaction::handleSslErrors( const QList<QSslError> &errors )
{
  QStringList texts;
  for ( const QSslError &e : errors )
    texts << e.errorString();
  mError = tr( "SSL errors: %1" ).arg( texts.join( QStringLiteral( "; " ) ) );
  if ( mReply )
    mReply->abort();
}

bool OrvHttpTransaction::applyProxySettings( QNetworkAccessManager &manager, const QString &url )
{
  QSettings settings;
  if ( !settings.value( QStringLiteral( "proxy/proxyEnabled" ), false ).toBool() )
    return false;
  // Entries match as prefixes of the URL. Blank ones are skipped, because every string starts with
  // an empty one and the proxy would then be off for all URLs.
  for ( const QString &exclude : settings.value( QStringLiteral( "proxy/proxyExcludedUrls" ) ).toStringList() )
    if ( !exclude.trimmed().isEmpty() && url.startsWith( exclude.trimmed() ) )
      return false;
  const QString type = settings.value( QStringLiteral( "proxy/proxyType" ), QStringLiteral( "HttpProxy" ) ).toString();
  QNetworkProxy::ProxyType proxyType = QNetworkProxy::HttpProxy;
  // An unknown type name leaves the HTTP proxy chosen above.
  if ( type == QLatin1String( "Socks5Proxy" ) )
    proxyType = QNetworkProxy::Socks5Proxy;
  else if ( type == QLatin1String( "HttpCachingProxy" ) )
    proxyType = QNetworkProxy::HttpCachingProxy;
  else if ( type == QLatin1String( "DefaultProxy" ) )
  {
    // The system may offer several proxies for this URL in order of preference, and the first is
    // taken.
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery( QNetworkProxyQuery( QUrl( url ) ) );
    if ( system.isEmpty() )
      return false;
    manager.setProxy( system.first() );
    return true;
  }
  manager.setProxy( QNetworkProxy( proxyType,
                                   settings.value( QStringLiteral( "proxy/proxyHost" ) ).toString(),
                                   static_cast<quint16>( settings.value( QStringLiteral( "proxy/proxyPort" ), 0 ).toUInt() ),
                                   settings.value( QStringLiteral( "proxy/proxyUser" ) ).toString() ) );
  return true;
}
