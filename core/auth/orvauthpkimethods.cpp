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
  OrvAuthMethodConfig config;
  if ( !loadConfig( authcfg, config ) )
    return false;
  result = readBundle( config );
  config.clearConfigMap();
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
    QList<QSslCertificate> cas = ssl.caCertificates();
    cas << pki.caChain();
    ssl.setCaCertificates( cas );
  }
  request.setSslConfiguration( ssl );
  return true;
}

QString OrvAuthPkiMethod::tempFile( const QByteArray &contents )
{
  std::unique_ptr<QTemporaryFile> file = OrvAuthCertUtils::secretTempFile( QStringLiteral( "orvo-pki.pem" ), contents );
  if ( !file )
    return QString();
  const QString path = file->fileName();
  QMutexLocker locker( &mMutex );
  mTempFiles.push_back( std::move( file ) );
  return path;
}

bool OrvAuthPkiMethod::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  if ( dataprovider != QLatin1String( "postgres" ) )
    return false;
  OrvPkiBundle pki;
  if ( !bundle( authcfg, pki ) )
    return false;
  const QString pass = QString::fromLatin1( OrvAuthCrypto::randomBytes( 24 ).toBase64() );
  const QByteArray keyPem = OrvAuthCertUtils::encryptedKeyPem( pki.clientKey(), pass );
  const QString certPath = tempFile( pki.clientCert().toPem() );
  const QString keyPath = keyPem.isEmpty() ? QString() : tempFile( keyPem );
  if ( certPath.isEmpty() || keyPath.isEmpty() )
    return false;
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslcert" ), OrvAuthBasicMethod::quotedConnValue( certPath ) );
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslkey" ), OrvAuthBasicMethod::quotedConnValue( keyPath ) );
  OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslpassword" ), OrvAuthBasicMethod::quotedConnValue( pass ) );
  QList<QSslCertificate> cas = pki.caChain();
  cas << manager()->getTrustedCaCertsCache();
  if ( !cas.isEmpty() )
  {
    QByteArray pem;
    for ( const QSslCertificate &ca : qAsConst( cas ) )
      pem += ca.toPem();
    const QString caPath = tempFile( pem );
    if ( !caPath.isEmpty() )
      OrvAuthMethod::setUriItem( connectionItems, QStringLiteral( "sslrootcert" ), OrvAuthBasicMethod::quotedConnValue( caPath ) );
  }
  return true;
}

void OrvAuthPkiMethod::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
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
