/*
 * Reads and edits named OWS connections kept in QSettings. Each connection is spread over two
 * groups, one for its options and one for its credentials, and the key helpers are shared so that
 * loading and deleting address the same entries. The constructor copies the stored values into the
 * URI once, so later changes to the settings don't reach an existing object, while the static
 * functions work on the settings directly.
 */
#include "providers/orvowsconnection.h"

#include <QSettings>

namespace
{
  //! A settings group name that cannot leave its parent group.
  QString safeGroupName( const QString &name )
  {
    // Either slash could act as a separator in a settings key. "a/b" becomes "a_b", and so shares
    // its group with a connection named "a_b".
    QString n = name;
    n.replace( QLatin1Char( '/' ), QLatin1Char( '_' ) ).replace( QLatin1Char( '\\' ), QLatin1Char( '_' ) );
    return n;
  }

  QString connectionsKey( const QString &service )
  {
    return QStringLiteral( "orvo/connections-" ) + safeGroupName( service.toLower() );
  }

  // The service is upper case here but lower case in connectionsKey(): "wms" and "a/b" give
  // "orvo/WMS/a_b" here and "orvo/connections-wms/a_b" there.
  QString credentialsKey( const QString &service, const QString &name )
  {
    return QStringLiteral( "orvo/" ) + safeGroupName( service.toUpper() ) + QLatin1Char( '/' ) + safeGroupName( name );
  }
}

OrvOWSConnection::OrvOWSConnection( const QString &service, const QString &connName )
  : mConnName( connName )
  , mService( service )
{
  QSettings settings;
  const QString key = connectionsKey( service ) + QLatin1Char( '/' ) + safeGroupName( connName );
  const QString credentials = credentialsKey( service, connName );

  mConnectionInfo = settings.value( key + QStringLiteral( "/url" ) ).toString();
  mUri.setParam( QStringLiteral( "url" ), mConnectionInfo );

  const QString username = settings.value( credentials + QStringLiteral( "/username" ) ).toString();
  const QString password = settings.value( credentials + QStringLiteral( "/password" ) ).toString();
  // A password stored without a user name is ignored; the authcfg id below is set either way.
  if ( !username.isEmpty() )
  {
    mUri.setUsername( username );
    mUri.setPassword( password );
  }
  mUri.setAuthConfigId( settings.value( credentials + QStringLiteral( "/authcfg" ) ).toString() );

  const struct
  {
    const char *setting;
    const char *param;
  } flags[] = {
    { "/ignoreGetMapURI", "IgnoreGetMapUrl" },
    { "/ignoreGetFeatureInfoURI", "IgnoreGetFeatureInfoUrl" },
    { "/ignoreAxisOrientation", "IgnoreAxisOrientation" },
    { "/invertAxisOrientation", "InvertAxisOrientation" },
    { "/smoothPixmapTransform", "SmoothPixmapTransform" },
  };
  // A flag that is missing or false adds no parameter to the URI.
  for ( const auto &f : flags )
    if ( settings.value( key + QLatin1String( f.setting ), false ).toBool() )
      mUri.setParam( QLatin1String( f.param ), QStringLiteral( "1" ) );

  const int dpiMode = settings.value( key + QStringLiteral( "/dpiMode" ), 7 ).toInt();
  mUri.setParam( QStringLiteral( "dpiMode" ), QString::number( dpiMode ) );
  const QString referer = settings.value( key + QStringLiteral( "/referer" ) ).toString();
  if ( !referer.isEmpty() )
    mUri.setParam( QStringLiteral( "referer" ), referer );
}

OrvOWSConnection::~OrvOWSConnection() = default;

OrvDataSourceURI OrvOWSConnection::uri() const
{
  return mUri;
}

QString OrvOWSConnection::connectionInfo() const
{
  return mUri.uri();
}

QStringList OrvOWSConnection::connectionList( const QString &service )
{
  QSettings settings;
  settings.beginGroup( connectionsKey( service ) );
  // Lists group names, so "a/b" appears as "a_b", which still leads to the same entries. The
  // "selected" value is a key, not a group, and stays out.
  QStringList list = settings.childGroups();
  list.sort();
  return list;
}

void OrvOWSConnection::deleteConnection( const QString &service, const QString &name )
{
  if ( name.isEmpty() )
    return;  // an empty name would remove every connection of the service
  QSettings settings;
  settings.remove( connectionsKey( service ) + QLatin1Char( '/' ) + safeGroupName( name ) );
  settings.remove( credentialsKey( service, name ) );
}

QString OrvOWSConnection::selectedConnection( const QString &service )
{
  QSettings settings;
  return settings.value( connectionsKey( service ) + QStringLiteral( "/selected" ) ).toString();
}

void OrvOWSConnection::setSelectedConnection( const QString &service, const QString &name )
{
  QSettings settings;
  // The name is a value here, not part of a key, so it is stored unchanged.
  settings.setValue( connectionsKey( service ) + QStringLiteral( "/selected" ), name );
}
