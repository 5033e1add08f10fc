/*
 * Reads certificates, private keys and PKCS#12 bundles, converts them between Qt and OpenSSL
 * types, and derives digests, usages and display names from them. File contents pass through a
 * size-limited reader, then OpenSSL parses the keys and bundles, and the results go back to Qt as
 * PEM for keys or DER for certificates. OpenSSL objects are held by owning pointers so that early
 * returns free them, and temporary buffers with pass phrases or keys are wiped after use in many
 * of these steps. Failure is reported by a null or empty result, or by false.
 */
#include "auth/orvauthcertutils.h"

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "auth/orvauthconfig.h"
#include "auth/orvauthcrypto.h"
#include "auth/orvauthtempfile.h"

namespace
{
  struct BioDeleter { void operator()( BIO *b ) const { BIO_free( b ); } };
  struct PkeyDeleter { void operator()( EVP_PKEY *k ) const { EVP_PKEY_free( k ); } };
  struct X509Deleter { void operator()( X509 *x ) const { X509_free( x ); } };
  // Frees the certificates together with the stack; freeing the stack alone would leak its
  // elements.
  struct X509StackDeleter { void operator()( STACK_OF( X509 ) *s ) const { sk_X509_pop_free( s, X509_free ); } };
  struct Pkcs12Deleter { void operator()( PKCS12 *p ) const { PKCS12_free( p ); } };
  using Bio = std::unique_ptr<BIO, BioDeleter>;
  using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
  using X509Ptr = std::unique_ptr<X509, X509Deleter>;
  using X509Stack = std::unique_ptr<STACK_OF( X509 ), X509StackDeleter>;
  using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Deleter>;

  //! Files larger than this are no certificate or key of ours.
  constexpr qint64 MAX_FILE_SIZE = 16 * 1024 * 1024;

  // A file that is missing, too large or empty gives the same empty array, which the callers treat
  // as having no data.
  QByteArray readSmallFile( const QString &path )
  {
    QFile f( path );
    if ( !f.open( QIODevice::ReadOnly ) || f.size() > MAX_FILE_SIZE )
      return QByteArray();
    // The read is bounded as well, so the limit also holds where size() reports less than the file
    // delivers.
    return f.read( MAX_FILE_SIZE );
  }

  QByteArray bioContents( BIO *bio )
  {
    char *data = nullptr;
    const long size = BIO_get_mem_data( bio, &data );
    // The memory belongs to the BIO and goes away with it, so the bytes are copied out.
    return size > 0 ? QByteArray( data, static_cast<int>( size ) ) : QByteArray();
  }

  // PEM reading of a private key; the pass phrase is given by callback so an
  // encrypted key without one fails instead of asking on the terminal.
  int passCallback( char *buf, int size, int, void *u )
  {
    const QByteArray *pass = static_cast<const QByteArray *>( u );
    // A pass phrase that does not fit OpenSSL's buffer is not cut short, as a truncated one would
    // only be a different, wrong phrase.
    if ( !pass || pass->isEmpty() || pass->size() > size )
      return 0;
    // No terminator is needed, since OpenSSL goes by the returned length.
    memcpy( buf, pass->constData(), pass->size() );
    return pass->size();
  }

  // Tries PEM first and then DER, so callers need not know the format. The pass phrase is used
  // only if the PEM is encrypted. The result is null when neither form can be read.
  Pkey readPrivateKey( const QByteArray &pem, const QString &keypass )
  {
    // The BIO reads directly from pem without copying, so the array has to outlive it.
    Bio bio( BIO_new_mem_buf( pem.constData(), pem.size() ) );
    QByteArray pass = keypass.toUtf8();
    Pkey key( bio ? PEM_read_bio_PrivateKey( bio.get(), nullptr, passCallback, &pass ) : nullptr );
    if ( !key )
    {
      // DER (PKCS#8 or traditional), unencrypted only
      const unsigned char *p = reinterpret_cast<const unsigned char *>( pem.constData() );
      // d2i functions advance the pointer they are given, hence the separate p instead of the
      // array's own pointer.
      key.reset( d2i_AutoPrivateKey( nullptr, &p, pem.size() ) );
    }
    // Wiped only now because the callback reads this buffer while the PEM is being decoded.
    OrvAuthCrypto::wipe( pass );
    // A failed PEM attempt leaves entries in the thread's OpenSSL error queue, even if DER then
    // succeeds. Left there, they could be taken for the failure of a later, unrelated call.
    ERR_clear_error();
    return key;
  }

  // An empty pass phrase writes the key unencrypted; otherwise it becomes PKCS#8 encrypted with
  // AES-256-CBC. A null key or a failed write gives an empty array.
  QByteArray pkeyToPem( EVP_PKEY *key, const QString &passphrase = QString() )
  {
    Bio out( BIO_new( BIO_s_mem() ) );
    if ( !out || !key )
      return QByteArray();
    QByteArray pass = passphrase.toUtf8();
    const int ok = pass.isEmpty()
                   ? PEM_write_bio_PrivateKey( out.get(), key, nullptr, nullptr, 0, nullptr, nullptr )
                   : PEM_write_bio_PKCS8PrivateKey( out.get(), key, EVP_aes_256_cbc(), pass.data(), pass.size(), nullptr, nullptr );
    OrvAuthCrypto::wipe( pass );
    ERR_clear_error();
    return ok == 1 ? bioContents( out.get() ) : QByteArray();
  }

  // Key types other than these three, Ed25519 for example, give a null string.
  QString algorithmName( EVP_PKEY *key )
  {
    switch ( EVP_PKEY_base_id( key ) )
    {
      case EVP_PKEY_RSA: return QStringLiteral( "rsa" );
      case EVP_PKEY_EC: return QStringLiteral( "ec" );
      case EVP_PKEY_DSA: return QStringLiteral( "dsa" );
      default: return QString();
    }
  }

  // The key travels as unencrypted PEM, which is wiped once Qt has parsed it. A type that
  // keyFromPem() does not try comes back as a null key.
  QSslKey pkeyToQSslKey( EVP_PKEY *key )
  {
    QByteArray pem = pkeyToPem( key );
    const QSslKey result = OrvAuthCertUtils::keyFromPem( pem );
    OrvAuthCrypto::wipe( pem );
    return result;
  }

  X509Ptr toX509( const QSslCertificate &cert )
  {
    const QByteArray der = cert.toDer();
    const unsigned char *p = reinterpret_cast<const unsigned char *>( der.constData() );
    // A null certificate has empty DER and gives a null pointer. The parsed X509 does not refer to
    // der, so it can be returned after the array is gone.
    return X509Ptr( der.isEmpty() ? nullptr : d2i_X509( nullptr, &p, der.size() ) );
  }

  QSslCertificate fromX509( X509 *x )
  {
    unsigned char *der = nullptr;
    // Given a null pointer, i2d_X509 allocates the output itself; the caller has to release it
    // with OPENSSL_free once the bytes are copied.
    const int len = i2d_X509( x, &der );
    if ( len <= 0 )
      return QSslCertificate();
    QSslCertificate cert( QByteArray( reinterpret_cast<const char *>( der ), len ), QSsl::Der );
    OPENSSL_free( der );
    return cert;
  }
}

// Certificates with the same digest collapse into one entry, the last one winning, so the map can
// be smaller than the list. Null certificates share the single key of a null digest.
QMap<QString, QSslCertificate> OrvAuthCertUtils::mapDigestToCerts( const QList<QSslCertificate> &certs )
{
  QMap<QString, QSslCertificate> digestmap;
  for ( const QSslCertificate &cert : certs )
    digestmap.insert( shaHexForCert( cert ), cert );
  return digestmap;
}

// Two configurations for the same server certificate cannot both be kept; the later one replaces
// the earlier.
QMap<QString, OrvAuthConfigSslServer> OrvAuthCertUtils::mapDigestToSslConfigs( const QList<OrvAuthConfigSslServer> &configs )
{
  QMap<QString, OrvAuthConfigSslServer> digestmap;
  for ( const OrvAuthConfigSslServer &config : configs )
    digestmap.insert( shaHexForCert( config.sslCertificate() ), config );
  return digestmap;
}

QList<QSslCertificate> OrvAuthCertUtils::certsFromFile( const QString &certspath )
{
  const QByteArray data = readSmallFile( certspath );
  if ( data.isEmpty() )
    return QList<QSslCertificate>();
  QList<QSslCertificate> certs = QSslCertificate::fromData( data, QSsl::Pem );
  // DER is tried only if no PEM certificate was found, so a file's name or suffix plays no part in
  // choosing the format.
  if ( certs.isEmpty() )
    certs = QSslCertificate::fromData( data, QSsl::Der );
  return certs;
}

QSslCertificate OrvAuthCertUtils::certFromFile( const QString &certpath )
{
  const QList<QSslCertificate> certs = certsFromFile( certpath );
  return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QList<QSslCertificate> OrvAuthCertUtils::certsFromString( const QString &pemtext )
{
  return QSslCertificate::fromData( pemtext.toLatin1(), QSsl::Pem );
}

// QSslKey has to be told the algorithm in advance, so each one is tried until a key results. An EC
// key, for instance, fails as RSA and is accepted on the second round. No pass phrase is supplied
// here, so the PEM has to be unencrypted.
QSslKey OrvAuthCertUtils::keyFromPem( const QByteArray &pem )
{
  for ( QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa } )
  {
    QSslKey key( pem, algorithm, QSsl::Pem, QSsl::PrivateKey );
    if ( !key.isNull() )
      return key;
  }
  return QSslKey();
}

// Goes through OpenSSL to encrypt: the key is exported in clear, read back and written under the
// pass phrase. A null key exports nothing, fails to read back and gives an empty array.
QByteArray OrvAuthCertUtils::encryptedKeyPem( const QSslKey &key, const QString &passphrase )
{
  QByteArray clear = key.toPem();
  Pkey pkey = readPrivateKey( clear, QString() );
  OrvAuthCrypto::wipe( clear );
  return pkey ? pkeyToPem( pkey.get(), passphrase ) : QByteArray();
}

// Compares the public key in the certificate with the public part of the private key; nothing is
// signed. A public key passed as key is rejected at once.
bool OrvAuthCertUtils::keyMatchesCert( const QSslKey &key, const QSslCertificate &cert )
{
  if ( key.isNull() || cert.isNull() || key.type() != QSsl::PrivateKey )
    return false;
  const QByteArray der = cert.toDer();
  const unsigned char *p = reinterpret_cast<const unsigned char *>( der.constData() );
  X509Ptr x509( d2i_X509( nullptr, &p, der.size() ) );
  QByteArray pem = key.toPem();
  const Pkey pkey = readPrivateKey( pem, QString() );
  OrvAuthCrypto::wipe( pem );
  if ( !x509 || !pkey )
    return false;
  // The get0 call lends a pointer owned by x509, so it must not be freed or used after x509 is
  // gone.
  const EVP_PKEY *pub = X509_get0_pubkey( x509.get() );
  // EVP_PKEY_eq returns 0 for different keys and a negative number for different types or
  // unsupported comparisons. Testing for 1 keeps a negative result from passing as a match.
  return pub && EVP_PKEY_eq( pub, pkey.get() ) == 1;
}

QSslKey OrvAuthCertUtils::keyFromFile( const QString &keypath, const QString &keypass, QString *algtype )
{
  QByteArray data = readSmallFile( keypath );
  Pkey key = readPrivateKey( data, keypass );
  OrvAuthCrypto::wipe( data );
  if ( !key )
    return QSslKey();
  // Written only after the key was read, so on a read failure the caller's string is unchanged.
  // For an unsupported key type it becomes null, as does the returned key.
  if ( algtype )
    *algtype = algorithmName( key.get() );
  return pkeyToQSslKey( key.get() );
}

// The result is either empty or exactly two items, the certificate and then the key. From a file
// with several certificates only the first is used. With reencrypt the key is written under the
// same pass phrase that opened it.
QStringList OrvAuthCertUtils::certKeyBundleToPem( const QString &certpath, const QString &keypath, const QString &keypass, bool reencrypt )
{
  const QSslCertificate cert = certFromFile( certpath );
  if ( cert.isNull() )
    return QStringList();
  QByteArray data = readSmallFile( keypath );
  Pkey key = readPrivateKey( data, keypass );
  OrvAuthCrypto::wipe( data );
  if ( !key )
    return QStringList();
  const QByteArray keyPem = pkeyToPem( key.get(), reencrypt ? keypass : QString() );
  return QStringList() << QString::fromLatin1( cert.toPem() ) << QString::fromLatin1( keyPem );
}

bool OrvAuthCertUtils::readPkcs12( const QString &bundlepath, const QString &bundlepass,
                                   QSslCertificate &cert, QSslKey &key, QList<QSslCertificate> &cas )
{
  const QByteArray data = readSmallFile( bundlepath );
  if ( data.isEmpty() )
    return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>( data.constData() );
  Pkcs12Ptr p12( d2i_PKCS12( nullptr, &p, data.size() ) );
  if ( !p12 )
  {
    ERR_clear_error();
    return false;
  }
  QByteArray pass = bundlepass.toUtf8();
  // The MAC is checked first: a wrong pass phrase never reaches the parser.
  const bool macOk = PKCS12_verify_mac( p12.get(), pass.constData(), pass.size() ) == 1
                     || ( pass.isEmpty() && PKCS12_verify_mac( p12.get(), nullptr, 0 ) == 1 );
  // PKCS12_parse hands over ownership through these raw pointers. They are wrapped right after the
  // call, before the result is tested, so the failing return also frees whatever was delivered.
  EVP_PKEY *rawKey = nullptr;
  X509 *rawCert = nullptr;
  STACK_OF( X509 ) *rawCas = nullptr;
  const bool parsed = macOk && PKCS12_parse( p12.get(), pass.isEmpty() ? nullptr : pass.constData(), &rawKey, &rawCert, &rawCas ) == 1;
  OrvAuthCrypto::wipe( pass );
  Pkey pkey( rawKey );
  X509Ptr x509( rawCert );
  X509Stack stack( rawCas );
  ERR_clear_error();
  // Up to here the output arguments are untouched; a bundle without both a key and a certificate
  // counts as a failure.
  if ( !parsed || !pkey || !x509 )
    return false;
  cert = fromX509( x509.get() );
  key = pkeyToQSslKey( pkey.get() );
  cas.clear();
  // stack is null when the bundle carries no further certificates. The elements are only borrowed
  // from it and are converted to copies, so the stack still frees them.
  for ( int i = 0; stack && i < sk_X509_num( stack.get() ); ++i )
    cas << fromX509( sk_X509_value( stack.get(), i ) );
  // The conversion to Qt types can fail even though the bundle was parsed. The outputs have been
  // overwritten by then, so a caller must not use them when this returns false.
  return !cert.isNull() && !key.isNull();
}

// The order of the result is fixed: the certificate first, the key second, and the bundle's other
// certificates from index 2 on. A failed read gives an empty list.
QStringList OrvAuthCertUtils::pkcs12BundleToPem( const QString &bundlepath, const QString &bundlepass, bool reencrypt )
{
  QSslCertificate cert;
  QSslKey key;
  QList<QSslCertificate> cas;
  if ( !readPkcs12( bundlepath, bundlepass, cert, key, cas ) )
    return QStringList();
  QByteArray keyPem = reencrypt && !bundlepass.isEmpty() ? encryptedKeyPem( key, bundlepass ) : key.toPem();
  QStringList result;
  result << QString::fromLatin1( cert.toPem() ) << QString::fromLatin1( keyPem );
  OrvAuthCrypto::wipe( keyPem );
  for ( const QSslCertificate &ca : cas )
    result << QString::fromLatin1( ca.toPem() );
  return result;
}

QString OrvAuthCertUtils::pemTextToTempFile( const QString &name, const QByteArray &pemtext )
{
  // The caller reads the file by its path: it stays until the process ends.
  static QMutex sMutex;
  static std::vector<std::unique_ptr<OrvAuthTempFile>> sFiles;
  std::unique_ptr<OrvAuthTempFile> file = OrvAuthTempFile::create( name, pemtext );
  if ( !file )
    return QString();
  // The path is taken before the move, after which file is null. The lock is needed only for the
  // shared vector, so the file is created outside it.
  const QString path = file->path();
  QMutexLocker locker( &sMutex );
  sFiles.push_back( std::move( file ) );
  return path;
}

QString OrvAuthCertUtils::getCaSourceName( OrvAuthCertUtils::CaCertSource source, bool single )
{
  switch ( source )
  {
    case SystemRoot:
      return single ? QCoreApplication::translate( "OrvAuthCertUtils", "System Root CA" ) : QCoreApplication::translate( "OrvAuthCertUtils", "System Root Authorities" );
    case FromFile:
      return single ? QCoreApplication::translate( "OrvAuthCertUtils", "File CA" ) : QCoreApplication::translate( "OrvAuthCertUtils", "Authorities from File" );
    case InDatabase:
      return single ? QCoreApplication::translate( "OrvAuthCertUtils", "Database CA" ) : QCoreApplication::translate( "OrvAuthCertUtils", "Authorities in Database" );
    case Connection:
      // This source has a single label, whatever the value of single.
      return QCoreApplication::translate( "OrvAuthCertUtils", "Connection CAs" );
  }
  return QString();
}

// Picks the most specific name that is present, from common name down to country, out of the
// issuer or the subject. A subject with only the organization Example Org and a country gives
// "Example Org". Where a field has several values, the first is used.
QString OrvAuthCertUtils::resolvedCertName( const QSslCertificate &cert, bool issuer )
{
  const auto info = [&]( QSslCertificate::SubjectInfo field )
  {
    const QStringList values = issuer ? cert.issuerInfo( field ) : cert.subjectInfo( field );
    return values.isEmpty() ? QString() : values.first();
  };
  for ( QSslCertificate::SubjectInfo field : { QSslCertificate::CommonName, QSslCertificate::OrganizationalUnitName,
                                                QSslCertificate::Organization, QSslCertificate::LocalityName,
                                                QSslCertificate::StateOrProvinceName, QSslCertificate::CountryName } )
  {
    const QString name = info( field );
    if ( !name.isEmpty() )
      return name;
  }
  return QString();
}

QString OrvAuthCertUtils::getCertTrustName( OrvAuthCertUtils::CertTrustPolicy trust )
{
  switch ( trust )
  {
    case DefaultTrust: return QCoreApplication::translate( "OrvAuthCertUtils", "Default" );
    case Trusted: return QCoreApplication::translate( "OrvAuthCertUtils", "Trusted" );
    case Untrusted: return QCoreApplication::translate( "OrvAuthCertUtils", "Untrusted" );
    case NoPolicy: return QCoreApplication::translate( "OrvAuthCertUtils", "No Policy" );
  }
  return QString();
}

// Splits the text into pairs, so "A1B2C3" becomes "A1:B2:C3". With an odd length the last group is
// a single character: "ABC" gives "AB:C".
QString OrvAuthCertUtils::getColonDelimited( const QString &txt )
{
  QStringList pairs;
  for ( int i = 0; i < txt.size(); i += 2 )
    pairs << txt.mid( i, 2 );
  return pairs.join( QLatin1Char( ':' ) );
}

// SHA-1 gives 20 bytes, so the plain form has 40 lowercase digits and the formatted one 59
// characters with its 19 colons. Maps and database ids use the plain form; the formatted one would
// not match them.
QString OrvAuthCertUtils::shaHexForCert( const QSslCertificate &cert, bool formatted )
{
  if ( cert.isNull() )
    return QString();
  const QString sha = QString::fromLatin1( cert.digest( QCryptographicHash::Sha1 ).toHex() );
  return formatted ? getColonDelimited( sha.toUpper() ) : sha;
}

QString OrvAuthCertUtils::certificateUsageTypeString( OrvAuthCertUtils::CertUsageType usagetype )
{
  switch ( usagetype )
  {
    case UndeterminedUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Undetermined usage" );
    case AnyOrUnspecifiedUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Any or unspecified" );
    case CertAuthorityUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Certificate authority" );
    case CertIssuerUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Certificate issuer" );
    case TlsServerUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "TLS/SSL server" );
    case TlsServerEvUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "TLS/SSL server EV" );
    case TlsClientUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "TLS/SSL client" );
    case CodeSigningUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Code signing" );
    case EmailProtectionUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Email protection" );
    case TimeStampingUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "Time stamping" );
    case CRLSigningUsage: return QCoreApplication::translate( "OrvAuthCertUtils", "CRL signing" );
  }
  return QString();
}

// Derives the usages from the certificate's extensions; several can apply at once. A null
// certificate gives an empty list, whereas a readable one always gets at least one entry.
QList<OrvAuthCertUtils::CertUsageType> OrvAuthCertUtils::certificateUsageTypes( const QSslCertificate &cert )
{
  QList<CertUsageType> usages;
  X509Ptr x509 = toX509( cert );
  if ( !x509 )
    return usages;
  // X509_check_purpose fills the cached extension flags.
  X509_check_purpose( x509.get(), -1, 0 );
  const uint32_t flags = X509_get_extension_flags( x509.get() );
  const uint32_t keyUsage = X509_get_key_usage( x509.get() );
  const uint32_t extUsage = X509_get_extended_key_usage( x509.get() );
  // X509_check_ca has several positive results for different kinds of authority, including
  // self-signed version 1 certificates, so the test is for above zero and not for 1.
  const bool isCa = X509_check_ca( x509.get() ) > 0;
  if ( isCa )
    usages << CertAuthorityUsage;
  // Without a key usage extension OpenSSL reports every usage bit as set. The flag test keeps such
  // a certificate from being taken for an issuer or CRL signer.
  if ( ( flags & EXFLAG_KUSAGE ) && ( keyUsage & KU_KEY_CERT_SIGN ) )
    usages << CertIssuerUsage;
  if ( ( flags & EXFLAG_KUSAGE ) && ( keyUsage & KU_CRL_SIGN ) )
    usages << CRLSigningUsage;
  if ( !( flags & EXFLAG_XKUSAGE ) )
  {
    // Without an extended key usage extension the purpose is unrestricted. An authority is not
    // marked so, which keeps it from looking like a server or client certificate.
    if ( !isCa )
      usages << AnyOrUnspecifiedUsage;
  }
  else
  {
    if ( extUsage & XKU_SSL_SERVER )
      usages << TlsServerUsage;
    if ( extUsage & XKU_SSL_CLIENT )
      usages << TlsClientUsage;
    if ( extUsage & XKU_CODE_SIGN )
      usages << CodeSigningUsage;
    if ( extUsage & XKU_SMIME )
      usages << EmailProtectionUsage;
    if ( extUsage & XKU_TIMESTAMP )
      usages << TimeStampingUsage;
    if ( extUsage & XKU_ANYEKU )
      usages << AnyOrUnspecifiedUsage;
  }
  ERR_clear_error();
  // Reached, for example, by a certificate that is no authority and whose extended key usage names
  // only purposes not tested above.
  if ( usages.isEmpty() )
    usages << UndeterminedUsage;
  return usages;
}

bool OrvAuthCertUtils::certificateIsAuthority( const QSslCertificate &cert )
{
  return certificateUsageTypes( cert ).contains( CertAuthorityUsage );
}

bool OrvAuthCertUtils::certificateIsIssuer( const QSslCertificate &cert )
{
  return certificateUsageTypes( cert ).contains( CertIssuerUsage );
}

bool OrvAuthCertUtils::certificateIsAuthorityOrIssuer( const QSslCertificate &cert )
{
  // Fetched once for both tests, since each call parses the certificate anew.
  const QList<CertUsageType> usages = certificateUsageTypes( cert );
  return usages.contains( CertAuthorityUsage ) || usages.contains( CertIssuerUsage );
}

// A certificate with unrestricted usage qualifies as a server unless it is an authority, and by
// the same rule as a client. One limited to client authentication has only TlsClientUsage, so it
// fails here and passes certificateIsSslClient().
bool OrvAuthCertUtils::certificateIsSslServer( const QSslCertificate &cert )
{
  const QList<CertUsageType> usages = certificateUsageTypes( cert );
  return usages.contains( TlsServerUsage ) || usages.contains( TlsServerEvUsage )
         || ( usages.contains( AnyOrUnspecifiedUsage ) && !usages.contains( CertAuthorityUsage ) );
}

bool OrvAuthCertUtils::certificateIsSslClient( const QSslCertificate &cert )
{
  const QList<CertUsageType> usages = certificateUsageTypes( cert );
  return usages.contains( TlsClientUsage )
         || ( usages.contains( AnyOrUnspecifiedUsage ) && !usages.contains( CertAuthorityUsage ) );
}

QString OrvAuthCertUtils::sslErrorEnumString( QSslError::SslError errenum )
{
  // A temporary error object is built just to obtain Qt's own text for the code.
  return QSslError( errenum ).errorString();
}

QString OrvAuthCertUtils::getSslProtocolName( QSsl::SslProtocol protocol )
{
  switch ( protocol )
  {
    case QSsl::SecureProtocols: return QCoreApplication::translate( "OrvAuthCertUtils", "SecureProtocols" );
    case QSsl::TlsV1SslV3: return QCoreApplication::translate( "OrvAuthCertUtils", "TlsV1SslV3" );
    case QSsl::TlsV1_0: return QCoreApplication::translate( "OrvAuthCertUtils", "TlsV1" );
    case QSsl::TlsV1_1: return QCoreApplication::translate( "OrvAuthCertUtils", "TlsV1_1" );
    case QSsl::TlsV1_2: return QCoreApplication::translate( "OrvAuthCertUtils", "TlsV1_2" );
    case QSsl::TlsV1_3: return QCoreApplication::translate( "OrvAuthCertUtils", "TlsV1_3" );
    case QSsl::AnyProtocol: return QCoreApplication::translate( "OrvAuthCertUtils", "AnyProtocol" );
    // Protocol values without a label here, such as TlsV1_2OrLater, give a null string.
    default: return QString();
  }
}
