#ifndef ORVAUTHCONFIG_H
#define ORVAUTHCONFIG_H

#include <QHash>
#include <QList>
#include <QMap>
#include <QSsl>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "runtime/orvtypes.h"

/**
 * One authentication configuration: the method it is for, its id, name and
 * resource, and the method's own settings (a map of strings). The settings
 * hold the secrets: the manager stores them only encrypted.
 */
class ORVO_CORE_EXPORT OrvAuthMethodConfig : public OrvWatchedValue
{
  public:
    explicit OrvAuthMethodConfig( const QString &method = QString(), int version = 0 );

    QString id() const { return mId; }
    void setId( const QString &id ) { mId = id; }
    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }
    QString uri() const { return mUri; }
    void setUri( const QString &uri ) { mUri = uri; }
    QString method() const { return mMethod; }
    void setMethod( const QString &method ) { mMethod = method; }
    int version() const { return mVersion; }
    void setVersion( int version ) { mVersion = version; }

    bool operator==( const OrvAuthMethodConfig &other ) const;
    bool operator!=( const OrvAuthMethodConfig &other ) const { return !( *this == other ); }

    //! Whether the configuration names a method (and, with validateid, has a well-formed id).
    bool isValid( bool validateid = false ) const;

    //! The settings as one string (a JSON object), and back.
    QString configString() const;
    void loadConfigString( const QString &configstr );

    OrvStringMap configMap() const { return mConfigMap; }
    void setConfigMap( const OrvStringMap &map ) { mConfigMap = map; }
    void setConfig( const QString &key, const QString &value );
    void setConfigList( const QString &key, const QStringList &value );
    int removeConfig( const QString &key );
    QString config( const QString &key, const QString &defaultvalue = QString() ) const;
    QStringList configList( const QString &key ) const;
    bool hasConfig( const QString &key ) const;
    void clearConfigMap() { mConfigMap.clear(); }

    /**
     * The resource of an access URL: scheme, host and port, with the path
     * when withpath is set. False (and resource untouched) for a URL that has
     * no host.
     */
    static bool uriToResource( const QString &accessurl, QString *resource, bool withpath = false );

  private:
    QString mId;
    QString mName;
    QString mUri;
    QString mMethod;
    int mVersion = 0;
    OrvStringMap mConfigMap;
};

typedef QHash<QString, OrvAuthMethodConfig> OrvAuthMethodConfigsMap;

/**
 * The SSL settings kept for one server ("host:port") and its certificate:
 * protocol, SSL errors to ignore and peer verification.
 */
class ORVO_CORE_EXPORT OrvAuthConfigSslServer
{
  public:
    OrvAuthConfigSslServer();

    QString sslHostPort() const { return mSslHostPort; }
    void setSslHostPort( const QString &hostport ) { mSslHostPort = hostport.trimmed(); }
    QSslCertificate sslCertificate() const { return mSslCert; }
    void setSslCertificate( const QSslCertificate &cert ) { mSslCert = cert; }
    QSsl::SslProtocol sslProtocol() const { return mSslProtocol; }
    void setSslProtocol( QSsl::SslProtocol protocol ) { mSslProtocol = protocol; }
    int qtVersion() const { return mQtVersion; }
    void setQtVersion( int version ) { mQtVersion = version; }
    QList<QSslError::SslError> sslIgnoredErrorEnums() const { return mSslIgnoredErrors; }
    void setSslIgnoredErrorEnums( const QList<QSslError::SslError> &errors ) { mSslIgnoredErrors = errors; }
    const QList<QSslError> sslIgnoredErrors() const;
    QSslSocket::PeerVerifyMode sslPeerVerifyMode() const { return mSslPeerVerifyMode; }
    void setSslPeerVerifyMode( QSslSocket::PeerVerifyMode mode ) { mSslPeerVerifyMode = mode; }
    int sslPeerVerifyDepth() const { return mSslPeerVerifyDepth; }
    void setSslPeerVerifyDepth( int depth ) { mSslPeerVerifyDepth = depth; }
    int version() const { return mVersion; }
    void setVersion( int version ) { mVersion = version; }

    //! The settings (all but host and certificate) as one string, and back.
    const QString configString() const;
    void loadConfigString( const QString &config = QString() );

    //! True when neither a host nor a certificate is set.
    bool isNull() const;

  private:
    QString mSslHostPort;
    QSslCertificate mSslCert;
    QSsl::SslProtocol mSslProtocol;
    int mQtVersion;
    QList<QSslError::SslError> mSslIgnoredErrors;
    QSslSocket::PeerVerifyMode mSslPeerVerifyMode;
    int mSslPeerVerifyDepth;
    int mVersion;
};

/**
 * A client identity: certificate, private key and the chain of authorities
 * that issued it.
 */
class ORVO_CORE_EXPORT OrvPkiBundle
{
  public:
    explicit OrvPkiBundle( const QSslCertificate &clientCert = QSslCertificate( QByteArray(), QSsl::Pem ),
                           const QSslKey &clientKey = QSslKey(),
                           const QList<QSslCertificate> &caChain = QList<QSslCertificate>() );

    //! Reads a PEM certificate and a PEM key (decrypted with keyPass). A file that does not hold one gives a null bundle.
    static const OrvPkiBundle fromPemPaths( const QString &certPath, const QString &keyPath,
                                            const QString &keyPass = QString(),
                                            const QList<QSslCertificate> &caChain = QList<QSslCertificate>() );
    //! Reads a PKCS#12 file; a wrong pass phrase gives a null bundle.
    static const OrvPkiBundle fromPkcs12Paths( const QString &bundlepath, const QString &bundlepass = QString() );

    bool isNull() const;
    //! Not null, the certificate within its dates and the key a private key.
    bool isValid() const;
    //! The certificate's SHA-1 digest as hexadecimal text; empty for a null bundle.
    const QString certId() const;

    const QSslCertificate clientCert() const { return mCert; }
    void setClientCert( const QSslCertificate &cert );
    const QSslKey clientKey() const { return mCertKey; }
    void setClientKey( const QSslKey &certkey );
    const QList<QSslCertificate> caChain() const { return mCaChain; }
    void setCaChain( const QList<QSslCertificate> &cachain ) { mCaChain = cachain; }

  private:
    QSslCertificate mCert;
    QSslKey mCertKey;
    QList<QSslCertificate> mCaChain;
};

//! A PKI configuration with the certificate and key it resolved to.
class ORVO_CORE_EXPORT OrvPkiConfigBundle
{
  public:
    OrvPkiConfigBundle( const OrvAuthMethodConfig &config, const QSslCertificate &cert, const QSslKey &certkey );

    bool isValid();

    const OrvAuthMethodConfig config() const { return mConfig; }
    void setConfig( const OrvAuthMethodConfig &config ) { mConfig = config; }
    const QSslCertificate clientCert() const { return mCert; }
    void setClientCert( const QSslCertificate &cert ) { mCert = cert; }
    const QSslKey clientCertKey() const { return mCertKey; }
    void setClientCertKey( const QSslKey &certkey ) { mCertKey = certkey; }

  private:
    OrvAuthMethodConfig mConfig;
    QSslCertificate mCert;
    QSslKey mCertKey;
};

#endif
