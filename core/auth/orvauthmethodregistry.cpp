/*
 * Keeps two tables: method objects by key, and the method key of each configuration id. A
 * configuration is served by looking up its key in the second table, then the object in the first,
 * so registration has to come before cached data can be cleared through it.
 */
#include "auth/orvauthmethodregistry.h"

#include <QList>
#include <QObject>

#include "auth/orvauthbasicmethod.h"
#include "auth/orvauthdatabase.h"
#include "auth/orvauthmethod.h"
#include "auth/orvauthpkimethods.h"

bool OrvAuthMethodRegistry::registerCoreMethods( QObject *owner )
{
  const QList<OrvAuthMethod *> methods
  {
    new OrvAuthBasicMethod(),
    new OrvAuthPkiPathsMethod(),
    new OrvAuthPkcs12Method(),
    new OrvAuthIdentityCertMethod(),
  };
  for ( OrvAuthMethod *method : methods )
  {
    // On a repeated call the object already registered stays, so pointers handed out earlier
    // remain valid.
    if ( mMethods.contains( method->key() ) )
    {
      delete method;
      continue;
    }
    // Methods live in their owner's thread and go with it.
    method->moveToThread( owner->thread() );
    // Has to follow moveToThread(): Qt neither moves an object that has a parent nor accepts a
    // parent from another thread.
    method->setParent( owner );
    mMethods.insert( method->key(), method );
  }
  return !mMethods.isEmpty();
}

QStringList OrvAuthMethodRegistry::keys( const QString &dataprovider ) const
{
  QStringList keys;
  for ( auto it = mMethods.constBegin(); it != mMethods.constEnd(); ++it )
  {
    if ( dataprovider.isEmpty() || it.value()->supportedDataProviders().contains( QStringLiteral( "all" ) )
         || it.value()->supportedDataProviders().contains( dataprovider ) )
      keys << it.key();
  }
  // QHash iterates in no fixed order.
  keys.sort();
  return keys;
}

void OrvAuthMethodRegistry::loadConfigMethods( OrvAuthDatabase &db )
{
  mConfigMethods.clear();
  OrvAuthDatabase::Statement stmt = db.prepare( QStringLiteral( "SELECT id, type FROM auth_configs" ) );
  while ( stmt.next() )
    mConfigMethods.insert( stmt.text( 0 ), stmt.text( 1 ) );
}

void OrvAuthMethodRegistry::clearCachedConfig( const QString &authcfg ) const
{
  // An id without an entry yields a null method, and nothing happens.
  if ( OrvAuthMethod *method = configMethod( authcfg ) )
    method->clearCachedConfig( authcfg );
}

void OrvAuthMethodRegistry::clearAllCachedConfigs() const
{
  for ( auto it = mConfigMethods.constBegin(); it != mConfigMethods.constEnd(); ++it )
    if ( OrvAuthMethod *method = this->method( it.value() ) )
      method->clearCachedConfig( it.key() );
}
