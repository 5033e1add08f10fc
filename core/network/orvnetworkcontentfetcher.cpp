/*
 * Downloads one URL at a time and decodes the body on request. fetchContent() resets the state and
 * starts the reply, contentLoaded() stores body and content type when it finishes, and
 * contentAsString() returns an empty string until then.
 */
#include "network/orvnetworkcontentfetcher.h"

#include <QRegularExpression>
#include <QTextCodec>

#include "network/orvnetworkaccessmanager.h"

OrvNetworkContentFetcher::OrvNetworkContentFetcher() = default;

OrvNetworkContentFetcher::~OrvNetworkContentFetcher()
{
  if ( mReply )
  {
    // abort() can emit finished(), which must not reach contentLoaded() while the fetcher is being
    // destroyed.
    mReply->disconnect( this );
    mReply->abort();
    mReply->deleteLater();
  }
}

void OrvNetworkContentFetcher::fetchContent( const QUrl &url )
{
  mContentLoaded = false;
  mContent.clear();
  mContentType.clear();
  if ( mReply )
  {
    // A fetch that is still going is dropped for the new one.
    mReply->disconnect( this );
    // Already disconnected, so the old reply cannot mark the new fetch as loaded.
    mReply->abort();
    mReply->deleteLater();
  }

  QNetworkRequest request( url );
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
  request.setMaximumRedirectsAllowed( 20 );
  mReply = OrvNetworkAccessManager::instance()->get( request );
  mReply->setParent( this );
  connect( mReply, &QNetworkReply::finished, this, &OrvNetworkContentFetcher::contentLoaded );
}

QNetworkReply *OrvNetworkContentFetcher::reply()
{
  return mReply;
}

void OrvNetworkContentFetcher::contentLoaded()
{
  if ( mReply )
  {
    // Runs after failed requests too, so callers have to check the error of reply(). readAll()
    // empties the reply; the body stays in mContent.
    mContent = mReply->readAll();
    mContentType = mReply->header( QNetworkRequest::ContentTypeHeader ).toString();
  }
  mContentLoaded = true;
  emit finished();
}

QString OrvNetworkContentFetcher::contentAsString() const
{
  if ( !mContentLoaded || mContent.isEmpty() )
    return QString();

  QTextCodec *codec = nullptr;
  static const QRegularExpression charsetRx( QStringLiteral( "charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)" ), QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch header = charsetRx.match( mContentType );
  // A charset name Qt does not know gives a null codec, and detection from the content takes over.
  if ( header.hasMatch() )
    codec = QTextCodec::codecForName( header.captured( 1 ).toLatin1() );
  if ( !codec )
  {
    // A byte order mark, else a meta tag of an HTML page.
    codec = QTextCodec::codecForUtfText( mContent, nullptr );
    if ( !codec )
      codec = QTextCodec::codecForHtml( mContent, QTextCodec::codecForName( "UTF-8" ) );
  }
  return codec->toUnicode( mContent );
}
