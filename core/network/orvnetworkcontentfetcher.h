#ifndef ORVNETWORKCONTENTFETCHER_H
#define ORVNETWORKCONTENTFETCHER_H

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "runtime/orvo_core_export.h"

/**
 * Fetches the content at a URL through the core's network access manager,
 * following redirects (never from HTTPS to plain HTTP), and emits finished()
 * once it has the answer or gave up. The text is decoded with the charset
 * of the Content-Type header, else of an HTML meta tag or a byte order mark,
 * else as UTF-8.
 */
class ORVO_CORE_EXPORT OrvNetworkContentFetcher : public QObject
{
    Q_OBJECT

  public:
    OrvNetworkContentFetcher();
    ~OrvNetworkContentFetcher() override;

    void fetchContent( const QUrl &url );
    //! The reply of the last fetch, owned by the fetcher (null before any fetch).
    QNetworkReply *reply();
    QString contentAsString() const;

  signals:
    void finished();

  private slots:
    void contentLoaded();

  private:
    QPointer<QNetworkReply> mReply;
    QByteArray mContent;
    QString mContentType;
    bool mContentLoaded = false;
};

#endif
