/*
 * Puts a stored user name and password into an outgoing HTTP request or a database connection
 * string. Both update methods load the configuration by its id, copy out the two values and clear
 * the loaded map; they return false, with the target unchanged, when loading fails or the user
 * name is empty. updateMethodConfig() moves the older layout to the "username" key that both of
 * them read.
 */
#include "auth/orvauthbasicmethod.h"

#include "auth/orvauthconfig.h"
#include "auth/orvauthcrypto.h"

OrvAuthBasicMethod::OrvAuthBasicMethod()
{
  setVersion( 2 );
  setExpansions( OrvAuthMethod::NetworkRequest | OrvAuthMethod::DataSourceURI );
  setDataProviders( QStringList() << QStringLiteral( "postgres" ) << QStringLiteral( "ogr" ) << QStringLiteral( "gdal" )
                    << QStringLiteral( "wms" ) << QStringLiteral( "wfs" ) << QStringLiteral( "wcs" ) << QStringLiteral( "ows" ) );
}

QString OrvAuthBasicMethod::key() const
{
  return QStringLiteral( "Basic" );
}

QString OrvAuthBasicMethod::description() const
{
  return tr( "Basic authentication" );
}

QString OrvAuthBasicMethod::displayDescription() const
{
  return tr( "Basic authentication" );
}

bool OrvAuthBasicMethod::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  OrvAuthMethodConfig config;
  if ( !loadConfig( authcfg, config ) )
    return false;
  QString username = config.config( QStringLiteral( "username" ) );
  QString password = config.config( QStringLiteral( "password" ) );
  config.clearConfigMap();
  if ( username.isEmpty() )
    return false;
  QByteArray pair = ( username + QLatin1Char( ':' ) + password ).toUtf8();
  // The header carries the Base64 form of name:password, so user and pass give "Basic
  // dXNlcjpwYXNz".
  request.setRawHeader( "Authorization", "Basic " + pair.toBase64() );
  OrvAuthCrypto::wipe( pair );
  OrvAuthCrypto::wipe( password );
  return true;
}

QString OrvAuthBasicMethod::quotedConnValue( const QString &value )
{
  QString v = value;
  // Backslashes are doubled first; done second, this would also double the ones put before the
  // quotes. The value it's comes out as 'it\'s', outer quotes included.
  v.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) );
  v.replace( QLatin1Char( '\'' ), QLatin1String( "\\'" ) );
  return QLatin1Char( '\'' ) + v + QLatin1Char( '\'' );
}

bool OrvAuthBasicMethod::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  OrvAuthMethodConfig config;
  if ( !loadConfig( authcfg, config ) )
    return false;
  const QString username = config.config( QStringLiteral( "username" ) );
  QString password = config.config( QStringLiteral( "password" ) );
  config.clearConfigMap();
  if ( username.isEmpty() )
    return false;
  // An OGR "PG:" string carries its driver prefix on the first item.
  QString prefix;
  if ( !connectionItems.isEmpty() && connectionItems.first().startsWith( QLatin1String( "PG:" ) ) )
  {
    prefix = QStringLiteral( "PG:" );
    // Taken off so that the first item is a plain key=value while the items are set; it goes back
    // on below.
    connectionItems.first().remove( 0, 3 );
  }
  setUriItem( connectionItems, QStringLiteral( "user" ), quotedConnValue( username ) );
  setUriItem( connectionItems, QStringLiteral( "password" ), quotedConnValue( password ) );
  if ( !prefix.isEmpty() )
  {
    // If the first item was just "PG:", it is empty by now. Dropping empty items puts the prefix
    // in front of a real key=value.
    connectionItems.removeAll( QString() );
    if ( !connectionItems.isEmpty() )
      connectionItems.first().prepend( prefix );
  }
  OrvAuthCrypto::wipe( password );
  return true;
}

void OrvAuthBasicMethod::clearCachedConfig( const QString & )
{
  // Nothing is kept: every use reads the configuration again.
}

// Does nothing once "username" exists, so a second run changes nothing and a newer name is not
// overwritten.
void OrvAuthBasicMethod::updateMethodConfig( OrvAuthMethodConfig &mconfig )
{
  // Version 1 stored the user name under "user".
  if ( mconfig.hasConfig( QStringLiteral( "user" ) ) && !mconfig.hasConfig( QStringLiteral( "username" ) ) )
  {
    mconfig.setConfig( QStringLiteral( "username" ), mconfig.config( QStringLiteral( "user" ) ) );
    mconfig.removeConfig( QStringLiteral( "user" ) );
  }
}
