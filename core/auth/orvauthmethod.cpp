/*
 * Gives the default behaviour that methods inherit: an update call that is not overridden reports
 * success and leaves its argument alone. An override reads its settings with loadConfig(), which
 * goes through manager(), and edits connection items with setUriItem() and removeUriItem().
 */
#include "auth/orvauthmethod.h"

#include "auth/orvauthconfig.h"
#include "auth/orvauthmanager.h"

OrvAuthMethod::OrvAuthMethod() = default;

bool OrvAuthMethod::updateNetworkRequest( QNetworkRequest &, const QString &, const QString & )
{
  return true;
}

bool OrvAuthMethod::updateNetworkReply( QNetworkReply *, const QString &, const QString & )
{
  return true;
}

bool OrvAuthMethod::updateDataSourceUriItems( QStringList &, const QString &, const QString & )
{
  return true;
}

OrvAuthManager *OrvAuthMethod::manager() const
{
  if ( OrvAuthManager *owner = qobject_cast<OrvAuthManager *>( parent() ) )
    return owner;
  return OrvAuthManager::instance();
}

bool OrvAuthMethod::loadConfig( const QString &authcfg, OrvAuthMethodConfig &config ) const
{
  OrvAuthManager *authManager = manager();
  if ( !authManager->loadAuthenticationConfig( authcfg, config, true ) )
    return false;
  // Keeps a method from reading settings stored for another one.
  if ( config.method() != key() )
  {
    emit authManager->messageOut( tr( "Configuration %1 is not one of method %2" ).arg( authcfg, key() ), authMethodTag(), OrvAuthManager::WARNING );
    return false;
  }
  return true;
}

void OrvAuthMethod::setUriItem( QStringList &items, const QString &key, const QString &value )
{
  // Removing first leaves one item per key, at the end: setting b=3 in a=1, b=2, c=4 gives a=1,
  // c=4, b=3.
  removeUriItem( items, key );
  items << key + QLatin1Char( '=' ) + value;
}

void OrvAuthMethod::removeUriItem( QStringList &items, const QString &key )
{
  const QString prefix = key + QLatin1Char( '=' );
  // Runs backwards because removeAt() shifts the later items down.
  for ( int i = items.size() - 1; i >= 0; --i )
    if ( items.at( i ).startsWith( prefix ) )
      items.removeAt( i );
}
