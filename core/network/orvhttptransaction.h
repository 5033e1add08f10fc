#ifndef ORVHTTPTRANSACTION_H
#define ORVHTTPTRANSACTION_H

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>

#include "runtime/orvo_core_export.h"

class QEventLoop;
class QNetworkReply;
class QAuthenticator;
class QTimer;

/**
 * One HTTP transaction for one URL, through a proxy when one is given.
 * Credentials (of the server and of the proxy) are only ever handed out
 * when the peer asks for them, to the URL's own host, and never put into a
 * URL. SSL errors end the transaction. Redirects are followed up to five
 * times, never to another scheme than http or https.
 */
class ORVO_CORE_EXPORT OrvHttpTransaction : public QObject
{
    Q_OBJECT

  public:
    OrvHttpTransaction( const QString &uri,
                        const QString &proxyHost = QString(), int proxyPort = 80,
                        const QString &proxyUser = QString(), const QString &proxyPass = QString(),
                        QNetworkProxy::ProxyType proxyType = QNetworkProxy::NoProxy,
                        const QString &userName = QString(), const QString &password = QString() );
    ~OrvHttpTransaction() override;

    //! Fetches the URL (posting postData when given), waiting until done; the body goes into respondedContent.
    bool getSynchronously( QByteArray &respondedContent, int redirections = 0, const QByteArray *postData = nullptr );
    //! Starts fetching the URL and returns at once; progress comes through the signals.
    void getAsynchronously();

    QString responseContentType() const { return mResponseContentType; }
    QString errorString() const { return mError; }
    void setCredentials( const QString &username, const QString &password );

    int networkTimeout() const { return mNetworkTimeoutMsec; }
    void setNetworkTimeout( int msec ) { mNetworkTimeoutMsec = msec; }

    //! Sets the proxy of the user's settings on manager unless url is excluded; true when a proxy was set.
    static bool applyProxySettings( QNetworkAccessManager &manager, const QString &url );

  public slots:
    void abort();
    void dataStarted( int id );
    void dataHeaderReceived( QNetworkReply *reply );
    void dataReceived( QNetworkReply *reply );
    void dataProgress( int done, int total );
    void dataFinished( int id, bool error );
    void transactionFinished( bool error );
    void dataStateChanged( int state );
    void networkTimedOut();
    void handleSslErrors( const QList<QSslError> &errors );

  signals:
    void statusChanged( const QString &status );
    void totalSteps( int steps );
    void dataReadProgress( int progress );
    void setProgress( int done, int total );

  private:
    QNetworkReply *start( const QByteArray *postData );
    void authenticate( QNetworkReply *reply, QAuthenticator *auth );
    void finishReply( QNetworkReply *reply );

    QNetworkAccessManager *mManager = nullptr;
    QPointer<QNetworkReply> mReply;
    QEventLoop *mLoop = nullptr;
    QTimer *mTimer = nullptr;
    QString mUri;
    QString mAuthHost; //!< the only host that gets the credentials
    QString mUserName;
    QString mPassword;
    QString mProxyUser;
    QString mProxyPass;
    QByteArray mBuffer;
    QString mRedirectUrl;
    QString mResponseContentType;
    QString mError;
    int mNetworkTimeoutMsec;
    bool mAuthTried = false;
    bool mFinished = false;
};

#endif
