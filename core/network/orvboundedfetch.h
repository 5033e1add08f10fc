#ifndef ORVBOUNDEDFETCH_H
#define ORVBOUNDEDFETCH_H

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "runtime/orvo_core_export.h"

/**
 * The body at a URL, fetched through the core's network access manager (its
 * proxies, authentication and SSL settings) while the caller waits, for
 * content that a document needs before it can be laid out. Redirects are
 * followed, never from HTTPS to plain HTTP. The fetch gives up once the time
 * runs out, and as soon as the body is larger than a limit, as announced or
 * as read so far: no more than the limit is ever held.
 */
class ORVO_CORE_EXPORT OrvBoundedFetch
{
  public:
    enum Status
    {
      Fetched,
      TooLarge,
      TimedOut,
      Failed,
    };

    //! Fetches \a url, waiting at most \a timeout milliseconds for a body of at most \a maxBytes.
    static OrvBoundedFetch get( const QUrl &url, qint64 maxBytes, int timeout );

    Status status() const { return mStatus; }
    //! The body, empty unless it was fetched.
    const QByteArray &data() const { return mData; }
    //! What went wrong, for a failed fetch.
    QString errorString() const { return mError; }

  private:
    OrvBoundedFetch() = default;

    Status mStatus = Failed;
    QByteArray mData;
    QString mError;
};

#endif
