/*
 * Keeps client identities, authorities and trust policies in three database tables, and decides
 * from in-memory caches which authorities are trusted. Identities are stored under an id the
 * caller chooses, authorities and policies under the certificate's SHA-1 hex digest, which is also
 * the key that joins the caches. The static methods go straight to the database and leave the
 * caches alone, so after a change the caller has to run the rebuild methods. trustedCaCerts() then
 * combines the authority and trust caches, and its result can be kept with setTrustedCache().
 */
#include "auth/orvauthcertificates.h"

#include <QDateTime>

#include "auth/orvauthdatabase.h"

namespace
{
  // Gives a null certificate when the text holds none, which is also how a lookup that found no
  // row shows up in identity() and authority().
  QSslCertificate firstCert( const QString &pem )
  {
    const QList<QSslCertificate> certs = QSslCertificate::fromData( pem.toLatin1() );
    return certs.isEmpty() ? QSslCertificate() : certs.first();
  }

  // A row whose text holds no readable certificate adds nothing, and one with several adds them
  // all. The result therefore need not line up by index with a list of ids from the same table.
  QList<QSslCertificate> certColumn( OrvAuthDatabase &db, const QString &sql )
  {
    QList<QSslCertificate> certs;
    OrvAuthDatabase::Statement stmt = db.prepare( sql );
    while ( stmt.next() )
      certs << QSslCertificate::fromData( stmt.text( 0 ).toLatin1() );
    return certs;
  }
}

// The key is written exactly as given, so it must already be sealed. An existing identity with the
// same id is replaced.
bool OrvAuthCertificates::storeIdentity( OrvAuthDatabase &db, const QString &id, const QString &sealedKey, const QSslCertificate &cert )
{
  return db.exec( QStringLiteral( "INSERT OR REPLACE INTO auth_identities (id, key, cert) VALUES (?, ?, ?)" ),
                  { id, sealedKey, QString::fromLatin1( cert.toPem() ) } );
}

QSslCertificate OrvAuthCertificates::identity( OrvAuthDatabase &db, const QString &id )
{
  return firstCert( db.value( QStringLiteral( "SELECT cert FROM auth_identities WHERE id = ?" ), { id } ).toString() );
}

bool OrvAuthCertificates::sealedIdentity( OrvAuthDatabase &db, const QString &id, QString &sealedKey, QSslCertificate &cert )
{
  OrvAuthDatabase::Statement stmt = db.prepare( QStringLiteral( "SELECT key, cert FROM auth_identities WHERE id = ?" ), { id } );
  // Without a row, sealedKey and cert keep the values the caller had in them.
  if ( !stmt.next() )
    return false;
  sealedKey = stmt.text( 0 );
  cert = firstCert( stmt.text( 1 ) );
  return true;
}

QList<QSslCertificate> OrvAuthCertificates::identities( OrvAuthDatabase &db )
{
  return certColumn( db, QStringLiteral( "SELECT cert FROM auth_identities ORDER BY id" ) );
}

QStringList OrvAuthCertificates::identityIds( OrvAuthDatabase &db )
{
  QStringList ids;
  OrvAuthDatabase::Statement stmt = db.prepare( QStringLiteral( "SELECT id FROM auth_identities ORDER BY id" ) );
  while ( stmt.next() )
    ids << stmt.text( 0 );
  return ids;
}

bool OrvAuthCertificates::existsIdentity( OrvAuthDatabase &db, const QString &id )
{
  return db.value( QStringLiteral( "SELECT count(*) FROM auth_identities WHERE id = ?" ), { id } ).toInt() > 0;
}

bool OrvAuthCertificates::removeIdentity( OrvAuthDatabase &db, const QString &id )
{
  // A DELETE that matches no row still succeeds in SQL, so the existence check is what makes an
  // unknown id return false.
  return existsIdentity( db, id ) && db.exec( QStringLiteral( "DELETE FROM auth_identities WHERE id = ?" ), { id } );
}

bool OrvAuthCertificates::storeAuthority( OrvAuthDatabase &db, const QSslCertificate &cert )
{
  // A null certificate is refused because it has no digest to be stored under.
  return !cert.isNull()
         && db.exec( QStringLiteral( "INSERT OR REPLACE INTO auth_authorities (id, cert) VALUES (?, ?)" ),
                     { OrvAuthCertUtils::shaHexForCert( cert ), QString::fromLatin1( cert.toPem() ) } );
}

QSslCertificate OrvAuthCertificates::authority( OrvAuthDatabase &db, const QString &id )
{
  return firstCert( db.value( QStringLiteral( "SELECT cert FROM auth_authorities WHERE id = ?" ), { id } ).toString() );
}

bool OrvAuthCertificates::existsAuthority( OrvAuthDatabase &db, const QSslCertificate &cert )
{
  return !cert.isNull()
         && db.value( QStringLiteral( "SELECT count(*) FROM auth_authorities WHERE id = ?" ), { OrvAuthCertUtils::shaHexForCert( cert ) } ).toInt() > 0;
}

bool OrvAuthCertificates::removeAuthority( OrvAuthDatabase &db, const QSslCertificate &cert )
{
  return existsAuthority( db, cert )
         && db.exec( QStringLiteral( "DELETE FROM auth_authorities WHERE id = ?" ), { OrvAuthCertUtils::shaHexForCert( cert ) } );
}

QList<QSslCertificate> OrvAuthCertificates::authorities( OrvAuthDatabase &db )
{
  return certColumn( db, QStringLiteral( "SELECT cert FROM auth_authorities ORDER BY id" ) );
}

bool OrvAuthCertificates::storeTrustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert, OrvAuthCertUtils::CertTrustPolicy policy )
{
  if ( cert.isNull() )
    return false;
  const QString id = OrvAuthCertUtils::shaHexForCert( cert );
  // The default policy is represented by having no row, so setting it deletes the entry;
  // trustPolicy() reads a missing row back as DefaultTrust.
  return policy == OrvAuthCertUtils::DefaultTrust
         ? db.exec( QStringLiteral( "DELETE FROM auth_trust WHERE id = ?" ), { id } )
         : db.exec( QStringLiteral( "INSERT OR REPLACE INTO auth_trust (id, policy) VALUES (?, ?)" ), { id, static_cast<int>( policy ) } );
}

OrvAuthCertUtils::CertTrustPolicy OrvAuthCertificates::trustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert )
{
  const QVariant v = db.value( QStringLiteral( "SELECT policy FROM auth_trust WHERE id = ?" ), { OrvAuthCertUtils::shaHexForCert( cert ) } );
  if ( !v.isValid() )
    return OrvAuthCertUtils::DefaultTrust;
  const int policy = v.toInt();
  // A stored number outside the enumeration's range is read as NoPolicy instead of being cast to a
  // value no switch knows.
  return policy >= OrvAuthCertUtils::DefaultTrust && policy <= OrvAuthCertUtils::NoPolicy
         ? static_cast<OrvAuthCertUtils::CertTrustPolicy>( policy ) : OrvAuthCertUtils::NoPolicy;
}

bool OrvAuthCertificates::removeTrustPolicy( OrvAuthDatabase &db, const QSslCertificate &cert )
{
  return !cert.isNull() && db.exec( QStringLiteral( "DELETE FROM auth_trust WHERE id = ?" ), { OrvAuthCertUtils::shaHexForCert( cert ) } );
}

void OrvAuthCertificates::rebuildCaCache( const QList<QSslCertificate> &system, const QList<QSslCertificate> &fromFile, const QList<QSslCertificate> &inDatabase )
{
  mCaCerts.clear();
  const QList<QPair<OrvAuthCertUtils::CaCertSource, const QList<QSslCertificate> *>> sources
  {
    { OrvAuthCertUtils::SystemRoot, &system },
    { OrvAuthCertUtils::FromFile, &fromFile },
    { OrvAuthCertUtils::InDatabase, &inDatabase },
  };
  // insert() replaces an earlier entry with the same digest, so the order of the sources matters:
  // a certificate found both in the system store and in the database is kept as InDatabase.
  for ( const auto &source : sources )
    for ( const QSslCertificate &cert : *source.second )
      mCaCerts.insert( OrvAuthCertUtils::shaHexForCert( cert ), qMakePair( source.first, cert ) );
}

void OrvAuthCertificates::rebuildTrustCache( OrvAuthDatabase *db )
{
  mTrust.clear();
  if ( !db )
    return;
  OrvAuthDatabase::Statement stmt = db->prepare( QStringLiteral( "SELECT id, policy FROM auth_trust ORDER BY id" ) );
  while ( stmt.next() )
  {
    const int policy = static_cast<int>( stmt.integer( 1 ) );
    // Only explicit trust and distrust are cached. Digests stored with another policy get no
    // entry, so trustedCaCerts() handles them by its default policy.
    if ( policy == OrvAuthCertUtils::Trusted || policy == OrvAuthCertUtils::Untrusted )
      mTrust[static_cast<OrvAuthCertUtils::CertTrustPolicy>( policy )] << stmt.text( 0 );
  }
}

// With defaultPolicy Trusted, an authority without a cached policy is included; with another
// default, only those explicitly trusted are. The result follows the digest order of the map, not
// the order of the sources.
QList<QSslCertificate> OrvAuthCertificates::trustedCaCerts( OrvAuthCertUtils::CertTrustPolicy defaultPolicy, bool includeinvalid ) const
{
  const QStringList trusted = mTrust.value( OrvAuthCertUtils::Trusted );
  const QStringList untrusted = mTrust.value( OrvAuthCertUtils::Untrusted );
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QSslCertificate> result;
  for ( auto it = mCaCerts.constBegin(); it != mCaCerts.constEnd(); ++it )
  {
    const QSslCertificate &cert = it.value().second;
    // Both ends of the validity period count as valid.
    const bool valid = cert.effectiveDate() <= now && now <= cert.expiryDate() && !cert.isBlacklisted();
    if ( !valid && !includeinvalid )
      continue;
    // Tested before the default policy, so that explicit distrust wins even when the default is
    // Trusted.
    if ( untrusted.contains( it.key() ) )
      continue;
    if ( trusted.contains( it.key() ) || defaultPolicy == OrvAuthCertUtils::Trusted )
      result << cert;
  }
  return result;
}

// This is the plain complement of the list passed in, so an authority that trustedCaCerts() left
// out merely for being expired is returned here too.
QList<QSslCertificate> OrvAuthCertificates::untrustedCaCerts( const QList<QSslCertificate> &trustedCAs ) const
{
  const QMap<QString, QSslCertificate> trusted = OrvAuthCertUtils::mapDigestToCerts( trustedCAs );
  QList<QSslCertificate> untrusted;
  for ( auto it = mCaCerts.constBegin(); it != mCaCerts.constEnd(); ++it )
    if ( !trusted.contains( it.key() ) )
      untrusted << it.value().second;
  return untrusted;
}

// mTrusted has to be cleared as well: it is a separate copy that the rebuild methods do not
// refresh, and it would outlive the caches it was computed from.
void OrvAuthCertificates::clearCaches()
{
  mCaCerts.clear();
  mTrust.clear();
  mTrusted.clear();
}
