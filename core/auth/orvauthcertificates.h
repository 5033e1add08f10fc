#ifndef ORVAUTHCERTIFICATES_H
#define ORVAUTHCERTIFICATES_H

#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include "auth/orvauthcertutils.h"

class OrvAuthDatabase;

/**
 * Certificates of the database: client identities (a certificate with its
 * private key, which the caller seals), authorities and per-certificate trust
 * policies, with the caches built from them: the authorities of every source
 * by digest, the digests under each trust policy, and the trusted
 * authorities.
 */
class OrvAuthCertificates
{
  public:
    // identities
    static bool storeIdentity( OrvAuthDatabase &db, const QString &id, const QString &sealedKey, const QSslCertificate &cert );
    static QSslCertificate identity( OrvAuthDatabase &db, const QString &id );
    //! The sealed key and the certificate of identity id; false when there is none.
    static bool sealedIdentity( OrvAuthDatabase &db, const QString &id, QString &sealedKey, QSslCertificate &cert );
    static QList<QSslCertificate> identities( OrvAuthDatabase &db );
    static QStringList identityIds( OrvAuthDatabase &db );
    static bool existsIdentity( OrvAuthDatabase &db, const QString &id );
    static bool removeIdentity( OrvAuthDatabase &db, const QString &id );

    // authorities
    static bool storeAuthority( OrvAuthDatabase &db, const QSslCertificate &cert );
    static QSslCertificate authority( OrvAuthDatabase &db, const QString &id );
    static bool existsAuthority( OrvAuthDatabase &db, const QSslCertificate &cert );
    static bool removeAuthority( OrvAuthDatabase &db, const QSslCertificate &cert );
    static QList<QSslCertificate> authorities( OrvAuthDatabase &db );

    // trust policies
    static bool storeTrustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert, OrvAuthCertUtils::CertTrustPolicy policy );
    //! The stored policy of cert: DefaultTrust when it has none.
    static OrvAuthCertUtils::CertTrustPolicy trustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert );
    static bool removeTrustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert );

    // caches

    //! The authorities of the three sources; a later source wins for a certificate found in several.
    void rebuildCaCache( const QList<QSslCertificate> &system, const QList<QSslCertificate> &fromFile, const QList<QSslCertificate> &inDatabase );
    bool caCacheIsEmpty() const { return mCaCerts.isEmpty(); }
    //! The trust cache from the policies stored in db (empty without one).
    void rebuildTrustCache( OrvAuthDatabase *db );
    QMap<OrvAuthCertUtils::CertTrustPolicy, QStringList> trustCache() const { return mTrust; }

    //! The cached authorities that are trusted: by their policy, else by defaultPolicy.
    QList<QSslCertificate> trustedCaCerts( OrvAuthCertUtils::CertTrustPolicy defaultPolicy, bool includeinvalid ) const;
    //! The cached authorities not in trusted.
    QList<QSslCertificate> untrustedCaCerts( const QList<QSslCertificate> &trusted ) const;
    void setTrustedCache( const QList<QSslCertificate> &trusted ) { mTrusted = trusted; }
    QList<QSslCertificate> trustedCache() const { return mTrusted; }

    void clearCaches();

  private:
    QMap<QString, QPair<OrvAuthCertUtils::CaCertSource, QSslCertificate>> mCaCerts;
    QMap<OrvAuthCertUtils::CertTrustPolicy, QStringList> mTrust;
    QList<QSslCertificate> mTrusted;
};

#endif
