/*
 * Turns an asynchronous GET into a blocking call by running a local event loop until the reply
 * finishes, the timer fires or the size limit is passed. One lambda does the reading and the size
 * check, both while the loop runs and once after it. The status is worked out only after the loop
 * has ended.
 */
#include "network/orvboundedfetch.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "network/orvnetworkaccessmanager.h"

namespace
{
  struct ReplyDeleter
  {
    void operator()( QNetworkReply *reply ) const
    {
      // Reached when the fetch gave up early. The loop was declared after the reply and is already
      // destroyed, so the finished signal from abort no longer reaches it.
      if ( !reply->isFinished() )
        reply->abort();
      reply->deleteLater();
    }
  };

  // What the reply holds beyond this waits in the socket: the server is held back.
  const qint64 READ_BUFFER_BYTES = 1 << 20;
}

OrvBoundedFetch OrvBoundedFetch::get( const QUrl &url, qint64 maxBytes, int timeout )
{
  OrvBoundedFetch result;
  QNetworkRequest request( url );
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply( OrvNetworkAccessManager::instance()->get( request ) );
  reply->setReadBufferSize( READ_BUFFER_BYTES );

  QEventLoop loop;
  bool tooLarge = false;
  // Reads what arrived, one byte past the limit at most.
  const auto readArrived = [&]
  {
    if ( tooLarge )
      return;
    // The extra byte proves an overrun: with a limit of 100 and 60 held, up to 41 are read, and a
    // total of 101 means too large.
    const qint64 room = maxBytes + 1 - result.mData.size();
    if ( room > 0 && reply->bytesAvailable() > 0 )
      result.mData += reply->read( std::min( room, reply->bytesAvailable() ) );
    const QVariant announced = reply->header( QNetworkRequest::ContentLengthHeader );
    const int status = reply->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt();
    // The length announced with a redirect is that of the redirect's own body, not of the content
    // wanted.
    const bool redirect = status >= 300 && status < 400;
    if ( result.mData.size() > maxBytes || ( !redirect && announced.isValid() && announced.toLongLong() > maxBytes ) )
    {
      tooLarge = true;
      loop.quit();
    }
  };
  QObject::connect( reply.get(), &QNetworkReply::metaDataChanged, &loop, readArrived );
  QObject::connect( reply.get(), &QNetworkReply::readyRead, &loop, readArrived );
  QObject::connect( reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit );
  QTimer timer;
  timer.setSingleShot( true );
  QObject::connect( &timer, &QTimer::timeout, &loop, &QEventLoop::quit );
  timer.start( std::max( 1, timeout ) );
  // A quit() sent before exec() is lost, so a reply that is already finished must not enter the
  // loop.
  if ( !reply->isFinished() )
    loop.exec( QEventLoop::ExcludeUserInputEvents );

  if ( !tooLarge && reply->isFinished() && reply->error() == QNetworkReply::NoError )
    readArrived();
  // The size comes first, because a reply given up as too large is usually unfinished too and
  // would pass for a timeout.
  if ( tooLarge )
    result.mStatus = TooLarge;
  else if ( !reply->isFinished() )
    result.mStatus = TimedOut;
  else if ( reply->error() != QNetworkReply::NoError )
  {
    result.mStatus = Failed;
    result.mError = reply->errorString();
  }
  else
    result.mStatus = Fetched;
  if ( result.mStatus != Fetched )
    result.mData.clear();
  return result;
}
