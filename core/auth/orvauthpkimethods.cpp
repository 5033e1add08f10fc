/*
 * Turns a configuration id into a client identity and puts it on a request's TLS settings or into
 * PostgreSQL connection items. Both paths start at bundle(), which answers from mBundleCache or
 * loads the configuration and lets the subclass build the identity in readBundle(). For a
 * connection, the identity is then written to files held in mConnectionFiles, and the items carry
 * their paths. mMutex guards both maps and is not recursive, so bundle() must have returned before
 * a caller takes the lock.
 */
#include "auth/orvauthpkimethods.h"

#include <QSslConfiguration>

#include "auth/orvauthbasicmethod.h"
#include "auth/orvauthcertutils.h"
#include "auth/orvauthcrypto.h"
#include "auth/orvauthmanager.h"

OrvAuthPkiMethod::OrvAuthPkiMethod()
{
  setVersion( 2 );
  setExpansions( OrvAuthMethod::NetworkRequest | OrvAuthMethod::DataSourceURI );
  setDataProviders( QStringList() << QStringLiteral( "postgres" ) << QStringLiteral( "ows" ) << QStringLiteral( "wms" )
                    << QStringLiteral( "wfs" ) << QStringLiteral( "wcs" ) );
}

bool OrvAuthPkiMethod::bundle( const QString &authcfg, OrvPkiBundle &result )
{
  {
    QMutexLocker locker( &mMutex );
    const auto it = mBundleCache.constFind( authcfg );
    if ( it != mBundleCache.constEnd() )
    {
      result = *it;
      return true;
    }
  }
  // The lock is released while the configuration is loaded and its files are read. Two threads may
  // therefore both read the same identity; the later insert replaces the earlier one.
  OrvAuthMethodConfig config;
  if ( !loadConfig( authcfg, config ) )
    return false;
  result = readBundle( config );
  // The settings, pass phrases included, are dropped as soon as readBundle() has used them, on
  // success and failure alike.
  config.clearConfigMap();
  // A null bundle is not cached, so the next call tries to read the identity again.
  if ( result.isNull() )
  {
    emit manager()->messageOut( tr( "The certificate or key of configuration %1 cannot be read" ).arg( authcfg ), authMethodTag(), OrvAuthManager::WARNING );
    return false;
  }
  QMutexLocker locker( &mMutex );
  mBundleCache.insert( authcfg, result );
  return true;
}

bool OrvAuthPkiMethod::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  OrvPkiBundle pki;
  if ( !bundle( authcfg, pki ) )
    return false;
  QSslConfiguration ssl = request.sslConfiguration();
  ssl.setLocalCertificate( pki.clientCert() );
  ssl.setPrivateKey( pki.clientKey() );
  if ( !pki.caChain().isEmpty() )
  {
    // The chain is added to the authorities the request already has; setting it alone would
    // replace them.
    QList<QSslCertificate> cas = ssl.caCertificates();
    cas << pki.caChain();
    ssl.setCaCertificates( cas );
  }
  request.setSslConfiguration( ssl );
  return true;
}

bool OrvAuthPkiMethod::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  // Refused before any configuration is loaded, since only PostgreSQL connections take these
  // items.
  if ( dataprovider != QLatin1String( "postgres" ) )
    return false;
  OrvPkiBundle pki;
  if ( !bundle( authcfg, pki ) )
    return false;
  const QByteArray certPem = pki.clientCert().toPem();
  QByteArray caPem;
  // The identity's own chain comes first, then the manager's trusted authorities: one of the
  // former and two of the latter give three PEM blocks in one file.
  QList<QSslCertificate> cas = pki.caChain();
  cas << manager()->getTrustedCaCertsCache();
  for ( const QSslCertificate &ca : qAsConst( cas ) )
    caPem += ca.toPem();

  // The files of the configuration's last expansion serve again while its
  // identity and authorities are the same: connections made meanwhile read
  // them, and a long-running process keeps one set per configuration.
  QMutexLocker locker( &mMutex );
  // A first use adds an empty entry, whose null file pointers make the test below write the files.
  // The lock is held to the end so that no other thread replaces the entry while its paths and
  // pass phrase are being read.
  ConnectionFiles &files = mConnectionFiles[authcfg];
  if ( !files.cert || !files.keyFile || files.certPem != certPem || files.key != pki.clientKey()
       || files.caPem != caPem || ( !caPem.isEmpty() && !files.ca ) )
  {
    // Drops the old files and pass phrase together, as the new key file is encrypted under a new
    // phrase. 24 random bytes make 32 base64 characters, without padding.
    files = ConnectionFiles();
    files.pass = QString::fromLatin1( OrvAuthCrypto::randomBytes( 24 ).toBase64() );
    QByteArray keyPem = OrvAuthCertUtils::encryptedKeyPem( pki.clientKey(), files.pass );
    const QString name = QStringLiteral( "orvo-pki.pem" );
    files.cert = OrvAuthTempFile::create( name, certPem );
    files.keyFile = keyPem.isEmpty() ? nullptr : OrvAuthTempFile::create( name, keyPem );
    OrvAuthCrypto::wipe( keyPem );
    if ( !files.cert || !files.keyFile )
    {
      // Leaves no half-written set behind. The reference to the entry is dangling from here on,
      // hence the immediate return.
      mConnectionFiles.erase( authcfg );
      return false;
    }
    files.ca = caPem.isEmpty() ? nullptr : OrvAuthTempFile::create( name, caPem );
    // Kept for comparison at the next call: equal contents reuse the files, a difference in any of
    // them writes a new set.
    files.certPem = certPem;
    files.key = pki.clientKey();
    files.caPem = caPem;
  }
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslcert" ), OrvAuthBasicMethod::quotedConnValue( files.cert->path() ) );
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslkey" ), OrvAuthBasicMethod::quotedConnValue( files.keyFile->path() ) );
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslpassword" ), OrvAuthBasicMethod::quotedConnValue( files.pass ) );
  if ( files.ca )
    OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslrootcert" ), OrvAuthBasicMethod::quotedConnValue( files.ca->path() ) );
  return true;
}

void OrvAuthPkiMethod::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  // Only the identity is forgotten. The next expansion reads it again and compares it with the
  // connection files, which are kept if nothing changed.
  mBundleCache.remove( authcfg );
}

void OrvAuthPkiMethod::updateMethodConfig( OrvAuthMethodConfig & )
{
}


OrvAuthPkiPathsMethod::OrvAuthPkiPathsMethod() = default;

QString OrvAuthPkiPathsMethod::key() const { return QStringLiteral( "PKI-Paths" ); }
QString OrvAuthPkiPathsMethod::description() const { return tr( "PKI paths authentication" ); }
QString OrvAuthPkiPathsMethod::displayDescription() const { return tr( "PKI paths authentication" ); }

OrvPkiBundle OrvAuthPkiPathsMethod::readBundle( const OrvAuthMethodConfig &config )
{
  QList<QSslCertificate> cas;
  const QString caPath = config.config( QStringLiteral( "capath" ) );
  // Without a path the list stays empty, and no authorities are handed to the bundle.
  if ( !caPath.isEmpty() )
    cas = OrvAuthCertUtils::certsFromFile( caPath );
  return OrvPkiBundle::fromPemPaths( config.config( QStringLiteral( "certpath" ) ), config.config( QStringLiteral( "keypath" ) ),
                                     config.config( QStringLiteral( "keypass" ) ), cas );
}


OrvAuthPkcs12Method::OrvAuthPkcs12Method() = default;

QString OrvAuthPkcs12Method::key() const { return QStringLiteral( "PKI-PKCS#12" ); }
QString OrvAuthPkcs12Method::description() const { return tr( "PKI PKCS#12 authentication" ); }
QString OrvAuthPkcs12Method::displayDescription() const { return tr( "PKI PKCS#12 authentication" ); }

OrvPkiBundle OrvAuthPkcs12Method::readBundle( const OrvAuthMethodConfig &config )
{
  return OrvPkiBundle::fromPkcs12Paths( config.config( QStringLiteral( "bundlepath" ) ), config.config( QStringLiteral( "bundlepass" ) ) );
}


OrvAuthIdentityCertMethod::OrvAuthIdentityCertMethod() = default;

QString OrvAuthIdentityCertMethod::key() const { return QStringLiteral( "Identity-Cert" ); }
QString OrvAuthIdentityCertMethod::description() const { return tr( "Identity certificate authentication" ); }
QString OrvAuthIdentityCertMethod::displayDescription() const { return tr( "Identity certificate authentication" ); }

OrvPkiBundle OrvAuthIdentityCertMethod::readBundle( const OrvAuthMethodConfig &config )
{
  const QPair<QSslCertificate, QSslKey> identity = manager()->getCertIdentityBundle( config.config( QStringLiteral( "certid" ) ) );
  return OrvPkiBundle( identity.first, identity.second );
}
