/*
 * Turns authentication and SSL settings into compact JSON text and back, and pairs client
 * certificates with their private keys. Method settings stay a flat map of strings, so a list is
 * stored as JSON text inside one string and unpacked on reading. SSL settings are loaded over the
 * values already set. PKI bundles are read through OrvAuthCertUtils and filled through setters
 * that drop an unusable key, so a failed read shows up as a null bundle; isValid() then adds the
 * checks on dates and key match.
 */
#include "auth/orvauthconfig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include "auth/orvauthcertutils.h"

OrvAuthMethodConfig::OrvAuthMethodConfig( const QString &method, int version )
  : mMethod( method )
  , mVersion( version )
{
}

bool OrvAuthMethodConfig::operator==( const OrvAuthMethodConfig &other ) const
{
  return mId == other.mId && mName == other.mName && mUri == other.mUri && mMethod == other.mMethod
         && mVersion == other.mVersion && mConfigMap == other.mConfigMap;
}

bool OrvAuthMethodConfig::isValid( bool validateid ) const
{
  // An id is seven ASCII letters or digits: "a1B2c3D" passes, "a1-2c3D" does not. It is tested
  // only on request, so a configuration that has no id yet can still be valid.
  static const QRegularExpression idPattern( QStringLiteral( "^[a-zA-Z0-9]{7}$" ) );
  if ( mMethod.isEmpty() )
    return false;
  return !validateid || idPattern.match( mId ).hasMatch();
}

// The text holds the settings as they are, secrets included, so a caller that stores it must
// encrypt it first. Id, name, resource, method and version are not part of it.
QString OrvAuthMethodConfig::configString() const
{
  QJsonObject object;
  for ( auto it = mConfigMap.constBegin(); it != mConfigMap.constEnd(); ++it )
    object.insert( it.key(), it.value() );
  return QString::fromUtf8( QJsonDocument( object ).toJson( QJsonDocument::Compact ) );
}

void OrvAuthMethodConfig::loadConfigString( const QString &configstr )
{
  // Clearing first makes a load replace the settings instead of merging them. Text that does not
  // parse as a JSON object therefore leaves the map empty, and no error is reported.
  clearConfigMap();
  const QJsonDocument doc = QJsonDocument::fromJson( configstr.toUtf8() );
  const QJsonObject object = doc.object();
  // Values are expected to be strings: toString() gives an empty string for any other JSON type,
  // so {"n":5} loads "n" as empty.
  for ( auto it = object.constBegin(); it != object.constEnd(); ++it )
    mConfigMap.insert( it.key(), it.value().toString() );
}

void OrvAuthMethodConfig::setConfig( const QString &key, const QString &value )
{
  mConfigMap.insert( key, value );
}

void OrvAuthMethodConfig::setConfigList( const QString &key, const QStringList &value )
{
  // The items "a" and "b" are stored as the single string ["a","b"], so an item may hold any
  // separator character. configList() is the reverse.
  mConfigMap.insert( key, QString::fromUtf8( QJsonDocument( QJsonArray::fromStringList( value ) ).toJson( QJsonDocument::Compact ) ) );
}

int OrvAuthMethodConfig::removeConfig( const QString &key )
{
  return mConfigMap.remove( key );
}

QString OrvAuthMethodConfig::config( const QString &key, const QString &defaultvalue ) const
{
  return mConfigMap.value( key, defaultvalue );
}

QStringList OrvAuthMethodConfig::configList( const QString &key ) const
{
  if ( !mConfigMap.contains( key ) )
    return QStringList();
  const QString value = mConfigMap.value( key );
  const QJsonDocument doc = QJsonDocument::fromJson( value.toUtf8() );
  // A value that is not a JSON array, such as one set with setConfig(), comes back as a list of
  // one item. A missing key gives an empty list instead.
  if ( !doc.isArray() )
    return QStringList() << value;
  QStringList list;
  for ( const QJsonValue &item : doc.array() )
    list << item.toString();
  return list;
}

bool OrvAuthMethodConfig::hasConfig( const QString &key ) const
{
  return mConfigMap.contains( key );
}

bool OrvAuthMethodConfig::uriToResource( const QString &accessurl, QString *resource, bool withpath )
{
  // Strict parsing refuses malformed URLs instead of repairing them; only the surrounding blanks
  // are forgiven.
  const QUrl url( accessurl.trimmed(), QUrl::StrictMode );
  if ( !url.isValid() || url.host().isEmpty() || url.scheme().isEmpty() )
    return false;
  QString res = url.scheme() + QStringLiteral( "://" ) + url.host();
  // Only a port written in the URL is kept. An https URL with ":443" and one without it thus give
  // two different resources, although they reach the same port. User name, query and fragment are
  // left out in either case.
  if ( url.port() != -1 )
    res += QLatin1Char( ':' ) + QString::number( url.port() );
  if ( withpath )
    res += url.path();
  if ( resource )
    *resource = res;
  return true;
}


// Starts from verifying the peer with Qt's secure protocols. A depth of 0 means that Qt checks the
// whole certificate chain.
OrvAuthConfigSslServer::OrvAuthConfigSslServer()
  : mSslProtocol( QSsl::SecureProtocols )
  , mQtVersion( QT_VERSION )
  , mSslPeerVerifyMode( QSslSocket::VerifyPeer )
  , mSslPeerVerifyDepth( 0 )
  , mVersion( 1 )
{
}

const QList<QSslError> OrvAuthConfigSslServer::sslIgnoredErrors() const
{
  QList<QSslError> errors;
  for ( QSslError::SslError e : mSslIgnoredErrors )
    errors << QSslError( e );
  return errors;
}

// Enum values are written as their integers, so stored text depends on the numbering of Qt's
// enums. loadConfigString() must read the same key names.
const QString OrvAuthConfigSslServer::configString() const
{
  QJsonObject object;
  object.insert( QStringLiteral( "version" ), mVersion );
  object.insert( QStringLiteral( "qtversion" ), mQtVersion );
  object.insert( QStringLiteral( "protocol" ), static_cast<int>( mSslProtocol ) );
  QJsonArray errors;
  for ( QSslError::SslError e : mSslIgnoredErrors )
    errors.append( static_cast<int>( e ) );
  object.insert( QStringLiteral( "ignored" ), errors );
  object.insert( QStringLiteral( "verifymode" ), static_cast<int>( mSslPeerVerifyMode ) );
  object.insert( QStringLiteral( "verifydepth" ), mSslPeerVerifyDepth );
  return QString::fromUtf8( QJsonDocument( object ).toJson( QJsonDocument::Compact ) );
}

void OrvAuthConfigSslServer::loadConfigString( const QString &config )
{
  const QJsonObject object = QJsonDocument::fromJson( config.toUtf8() ).object();
  // Empty, unparsable or "{}" text changes nothing, so a new object keeps its defaults.
  if ( object.isEmpty() )
    return;
  // A missing or non-numeric entry keeps the current value, passed here as the fallback. The
  // ignored errors differ: the list is cleared first, so a missing "ignored" entry means that none
  // are ignored.
  mVersion = object.value( QStringLiteral( "version" ) ).toInt( mVersion );
  mQtVersion = object.value( QStringLiteral( "qtversion" ) ).toInt( mQtVersion );
  mSslProtocol = static_cast<QSsl::SslProtocol>( object.value( QStringLiteral( "protocol" ) ).toInt( mSslProtocol ) );
  mSslIgnoredErrors.clear();
  for ( const QJsonValue &e : object.value( QStringLiteral( "ignored" ) ).toArray() )
    mSslIgnoredErrors << static_cast<QSslError::SslError>( e.toInt() );
  mSslPeerVerifyMode = static_cast<QSslSocket::PeerVerifyMode>( object.value( QStringLiteral( "verifymode" ) ).toInt( mSslPeerVerifyMode ) );
  mSslPeerVerifyDepth = object.value( QStringLiteral( "verifydepth" ) ).toInt( mSslPeerVerifyDepth );
}

bool OrvAuthConfigSslServer::isNull() const
{
  // Both must be unset: an object with only a host or only a certificate is not null.
  return mSslCert.isNull() && mSslHostPort.isEmpty();
}


OrvPkiBundle::OrvPkiBundle( const QSslCertificate &clientCert, const QSslKey &clientKey, const QList<QSslCertificate> &caChain )
  : mCert( QSslCertificate() )
  , mCertKey( QSslKey() )
  , mCaChain( caChain )
{
  // Going through the setters applies their filter here too: a public key passed as clientKey
  // leaves the bundle without a key.
  if ( !clientCert.isNull() )
    setClientCert( clientCert );
  if ( !clientKey.isNull() )
    setClientKey( clientKey );
}

const OrvPkiBundle OrvPkiBundle::fromPemPaths( const QString &certPath, const QString &keyPath, const QString &keyPass, const QList<QSslCertificate> &caChain )
{
  OrvPkiBundle pkibundle;
  const QSslCertificate cert = OrvAuthCertUtils::certFromFile( certPath );
  const QSslKey key = OrvAuthCertUtils::keyFromFile( keyPath, keyPass );
  // All or nothing: if either file fails to load, the authorities are left out too and the caller
  // gets an empty bundle.
  if ( !cert.isNull() && !key.isNull() )
  {
    pkibundle.setClientCert( cert );
    pkibundle.setClientKey( key );
    pkibundle.setCaChain( caChain );
  }
  return pkibundle;
}

const OrvPkiBundle OrvPkiBundle::fromPkcs12Paths( const QString &bundlepath, const QString &bundlepass )
{
  OrvPkiBundle pkibundle;
  QSslCertificate cert;
  QSslKey key;
  QList<QSslCertificate> cas;
  if ( OrvAuthCertUtils::readPkcs12( bundlepath, bundlepass, cert, key, cas ) )
  {
    pkibundle.setClientCert( cert );
    pkibundle.setClientKey( key );
    pkibundle.setCaChain( cas );
  }
  return pkibundle;
}

bool OrvPkiBundle::isNull() const
{
  return mCert.isNull() || mCertKey.isNull();
}

bool OrvPkiBundle::isValid() const
{
  if ( isNull() || mCertKey.type() != QSsl::PrivateKey )
    return false;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Both ends of the validity period count as valid, and the comparison is in UTC. A certificate
  // on Qt's built-in blacklist is refused even within its dates.
  if ( !( mCert.effectiveDate() <= now && now <= mCert.expiryDate() ) || mCert.isBlacklisted() )
    return false;
  // The key must be the certificate's: another key signs for no one.
  return OrvAuthCertUtils::keyMatchesCert( mCertKey, mCert );
}

const QString OrvPkiBundle::certId() const
{
  // Depends on the certificate alone, so a bundle without a key, null by isNull(), still has an
  // id.
  return mCert.isNull() ? QString() : OrvAuthCertUtils::shaHexForCert( mCert );
}

void OrvPkiBundle::setClientCert( const QSslCertificate &cert )
{
  mCert.clear();
  if ( !cert.isNull() )
    mCert = cert;
}

void OrvPkiBundle::setClientKey( const QSslKey &certkey )
{
  // The old key goes first, so a null or public key leaves none behind and the bundle becomes
  // null, instead of keeping a key that may belong to another certificate.
  mCertKey.clear();
  if ( !certkey.isNull() && certkey.type() == QSsl::PrivateKey )
    mCertKey = certkey;
}


OrvPkiConfigBundle::OrvPkiConfigBundle( const OrvAuthMethodConfig &config, const QSslCertificate &cert, const QSslKey &certkey )
  : mConfig( config )
  , mCert( cert )
  , mCertKey( certkey )
{
}

bool OrvPkiConfigBundle::isValid()
{
  // Checks presence only: neither the dates, nor the match of key and certificate, nor the form of
  // the configuration's id is tested.
  return !mCert.isNull() && !mCertKey.isNull() && mConfig.isValid();
}
