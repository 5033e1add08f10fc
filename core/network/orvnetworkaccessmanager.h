#ifndef ORVNETWORKACCESSMANAGER_H
#define ORVNETWORKACCESSMANAGER_H

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * The core's network access manager, one per thread. It chooses proxies
 * (installed proxy factories first, then the system's proxy or the fallback
 * proxy unless the URL starts with an entry of the exclude list), keeps a
 * disk cache, names every request with the system's user agent and aborts
 * requests that see no traffic for the time-out ("Network/timeout" in the
 * settings, 60 s by default). HTTPS requests to a server that has SSL
 * settings in the authentication database get its protocol and peer
 * verification, and pass only SSL errors kept there for that server and its
 * certificate; other errors are never ignored here.
 */
class ORVO_CORE_EXPORT OrvNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

  public:
    //! The manager of the calling thread, made on first use and owned by the core.
    static OrvNetworkAccessManager *instance();

    ~OrvNetworkAccessManager() override;

    //! Installs a proxy factory (taking it over); the first one installed is asked first.
    void insertProxyFactory( QNetworkProxyFactory *factory );
    //! Removes a proxy factory and gives it back to the caller.
    void removeProxyFactory( QNetworkProxyFactory *factory );
    const QList<QNetworkProxyFactory *> proxyFactories() const { return mProxyFactories; }

    const QNetworkProxy &fallbackProxy() const { return mFallbackProxy; }
    QStringList excludeList() const { return mExcludedURLs; }
    void setFallbackProxyAndExcludes( const QNetworkProxy &proxy, const QStringList &excludes );

    //! Applies the proxy and cache settings of the user's settings.
    void setupDefaultProxyAndCache();
    bool useSystemProxy() const { return mUseSystemProxy; }

    //! The proxy this manager uses for a request to url.
    QNetworkProxy proxyFor( const QUrl &url ) const;

    static QString cacheLoadControlName( QNetworkRequest::CacheLoadControl control );
    static QNetworkRequest::CacheLoadControl cacheLoadControlFromName( const QString &name );

  public slots:
    //! Deprecated: sends a GET request and announces it with requestSent().
    void sendGet( const QNetworkRequest &request );
    //! Deprecated: aborts and deletes a reply.
    void deleteReply( QNetworkReply *reply );

  signals:
    void requestAboutToBeCreated( QNetworkAccessManager::Operation, const QNetworkRequest &, QIODevice * );
    void requestCreated( QNetworkReply * );
    void requestTimedOut( QNetworkReply * );
    void requestSent( QNetworkReply *, QObject * );

  protected:
    QNetworkReply *createRequest( QNetworkAccessManager::Operation op, const QNetworkRequest &req, QIODevice *outgoingData = nullptr ) override;

  private:
    explicit OrvNetworkAccessManager( QObject *parent = nullptr );

    QList<QNetworkProxyFactory *> mProxyFactories;
    QNetworkProxy mFallbackProxy;
    QStringList mExcludedURLs;
    bool mUseSystemProxy = false;
    int mTimeout = 60000;
};

#endif
