/*
 * Keeps a map from each registered connection to the handle of its destroyed() handler, which
 * takes the entry out again when the connection dies. Both ways of leaving the registry keep map
 * and handlers in step.
 */
#include "gps/orvgpsconnectionregistry.h"

#include "gps/orvgpsconnection.h"

OrvGPSConnectionRegistry::OrvGPSConnectionRegistry() = default;

// The handlers capture this, so they must not outlive the registry.
OrvGPSConnectionRegistry::~OrvGPSConnectionRegistry()
{
  for ( const QMetaObject::Connection &c : qAsConst( mConnections ) )
    QObject::disconnect( c );
}

OrvGPSConnectionRegistry *OrvGPSConnectionRegistry::instance()
{
  static OrvGPSConnectionRegistry *sInstance = new OrvGPSConnectionRegistry();
  return sInstance;
}

void OrvGPSConnectionRegistry::registerConnection( OrvGPSConnection *c )
{
  if ( !c || mConnections.contains( c ) )
    return;
  mConnections.insert( c, QObject::connect( c, &QObject::destroyed, [this, c] { mConnections.remove( c ); } ) );
}

void OrvGPSConnectionRegistry::unregisterConnection( OrvGPSConnection *c )
{
  const auto it = mConnections.find( c );
  if ( it == mConnections.end() )
    return;
  QObject::disconnect( *it );
  mConnections.erase( it );
}

QList<OrvGPSConnection *> OrvGPSConnectionRegistry::connectionList() const
{
  return mConnections.keys();
}
