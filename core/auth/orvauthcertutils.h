#ifndef ORVAUTHCERTUTILS_H
#define ORVAUTHCERTUTILS_H

#include <QList>
#include <QMap>
#include <QSsl>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvAuthConfigSslServer;

/**
 * Certificate and key functions: reading PEM and PKCS#12 files (OpenSSL's
 * parsers, so an encrypted key or bundle opens only with its pass phrase),
 * usage tests, digests and display names.
 */
class ORVO_CORE_EXPORT OrvAuthCertUtils
{
  public:
    enum CaCertSource
    {
      SystemRoot = 0,
      FromFile = 1,
      InDatabase = 2,
      Connection = 3,
    };

    enum CertTrustPolicy
    {
      DefaultTrust = 0,
      Trusted = 1,
      Untrusted = 2,
      NoPolicy = 3,
    };

    enum CertUsageType
    {
      UndeterminedUsage = 0,
      AnyOrUnspecifiedUsage,
      CertAuthorityUsage,
      CertIssuerUsage,
      TlsServerUsage,
      TlsServerEvUsage,
      TlsClientUsage,
      CodeSigningUsage,
      EmailProtectionUsage,
      TimeStampingUsage,
      CRLSigningUsage,
    };

    enum ConstraintGroup
    {
      KeyUsage = 0,
      ExtendedKeyUsage = 1,
    };

    static QMap<QString, QSslCertificate> mapDigestToCerts( const QList<QSslCertificate> &certs );
    static QMap<QString, OrvAuthConfigSslServer> mapDigestToSslConfigs( const QList<OrvAuthConfigSslServer> &configs );

    static QList<QSslCertificate> certsFromFile( const QString &certspath );
    static QSslCertificate certFromFile( const QString &certpath );
    static QList<QSslCertificate> certsFromString( const QString &pemtext );

    /**
     * The private key of a PEM file, decrypted with keypass; a null key for a
     * wrong pass phrase or a file without a key. algtype, when given,
     * receives the key's algorithm ("rsa", "ec" or "dsa").
     */
    static QSslKey keyFromFile( const QString &keypath, const QString &keypass = QString(), QString *algtype = nullptr );

    /**
     * A certificate file and a key file as PEM text: [certificate, key]. The
     * key is decrypted with keypass and, with reencrypt and a pass phrase,
     * encrypted again with it. Empty when either cannot be read.
     */
    static QStringList certKeyBundleToPem( const QString &certpath, const QString &keypath,
                                           const QString &keypass = QString(), bool reencrypt = true );
    //! The same for a PKCS#12 bundle: [certificate, key, authorities...]; empty for a wrong pass phrase.
    static QStringList pkcs12BundleToPem( const QString &bundlepath, const QString &bundlepass = QString(), bool reencrypt = true );

    /**
     * Reads a PKCS#12 bundle with OpenSSL: certificate, decrypted key and the
     * authorities it carries. False for a wrong pass phrase or a damaged file.
     */
    static bool readPkcs12( const QString &bundlepath, const QString &bundlepass,
                            QSslCertificate &cert, QSslKey &key, QList<QSslCertificate> &cas );

    /**
     * Writes pemtext to a new file readable by the user only, in the
     * temporary folder, under a random name made from name; its path or
     * empty. The file is removed when the process that made it ends.
     */
    static QString pemTextToTempFile( const QString &name, const QByteArray &pemtext );

    static QString getCaSourceName( OrvAuthCertUtils::CaCertSource source, bool single = false );
    static QString resolvedCertName( const QSslCertificate &cert, bool issuer = false );
    static QString getCertTrustName( OrvAuthCertUtils::CertTrustPolicy trust );
    static QString getColonDelimited( const QString &txt );
    static QString shaHexForCert( const QSslCertificate &cert, bool formatted = false );
    static QString certificateUsageTypeString( OrvAuthCertUtils::CertUsageType usagetype );
    static QList<OrvAuthCertUtils::CertUsageType> certificateUsageTypes( const QSslCertificate &cert );
    static bool certificateIsAuthority( const QSslCertificate &cert );
    static bool certificateIsIssuer( const QSslCertificate &cert );
    static bool certificateIsAuthorityOrIssuer( const QSslCertificate &cert );
    static bool certificateIsSslServer( const QSslCertificate &cert );
    static bool certificateIsSslClient( const QSslCertificate &cert );
    static QString sslErrorEnumString( QSslError::SslError errenum );
    static QString getSslProtocolName( QSsl::SslProtocol protocol );

    //! A PEM private key in the clear as a QSslKey of the right algorithm (null when it holds none).
    static QSslKey keyFromPem( const QByteArray &pem );
    //! Encrypts a private key's PEM with a pass phrase (AES-256); empty on failure.
    static QByteArray encryptedKeyPem( const QSslKey &key, const QString &passphrase );
    //! Whether \a key is the private key of \a cert's public key.
    static bool keyMatchesCert( const QSslKey &key, const QSslCertificate &cert );
};

#endif
