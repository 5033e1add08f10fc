// Entry points of the SpatiaLite provider plug-in.

#include "providers/orvdatasourceuri.h"
#include "providers/orvproviderplugin.h"
#include "providers/orvproviderstylefunctions.h"
#include "providers/spatialite/orvspatialitelayerstyles.h"
#include "providers/spatialite/orvspatialiteimporttarget.h"
#include "providers/spatialite/orvspatialiteprovider.h"
#include "providers/spatialite/orvspatialitetransaction.h"

ORVO_PROVIDER_EXPORT QString providerKey()
{
  // The key comes from the provider class, so the plug-in and its layers cannot differ.
  return OrvSpatialiteProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvSpatialiteProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  // A null pointer becomes an empty URI. That names no database, so the caller still gets an
  // object, but an invalid one with its error pushed.
  return new OrvSpatialiteProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::Database;
}

ORVO_PROVIDER_EXPORT QString databaseDrivers()
{
  return QStringLiteral( "SpatiaLite,spatialite,*.sqlite *.db *.sqlite3" );
}

ORVO_PROVIDER_IMPORT_FUNCTIONS( OrvSpatialiteImportTarget )

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvSpatialiteLayerStyles )

ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvSpatialiteTransaction( connString );
}

// The database file of a source ("path") and every part of the URI as a
// URL query ("encodedUri"), which the path replaces the database of.
ORVO_PROVIDER_EXPORT QVariantMap decodeUri( const QString &uri )
{
  const OrvDataSourceURI u( uri );
  QVariantMap parts;
  // Without a database there is nothing to split, and the map stays empty.
  if ( u.database().isEmpty() )
    return parts;
  parts.insert( QStringLiteral( "path" ), u.database() );
  parts.insert( QStringLiteral( "encodedUri" ), QString::fromLatin1( u.encodedUri() ) );
  return parts;
}

ORVO_PROVIDER_EXPORT QString encodeUri( const QVariantMap &parts )
{
  OrvDataSourceURI u;
  // The encoded parts go in first and the path after them, so a changed path wins. With /a.db in
  // encodedUri and /b.db in path, the result names /b.db; without a path the database of
  // encodedUri stays.
  u.setEncodedUri( parts.value( QStringLiteral( "encodedUri" ) ).toString() );
  if ( parts.contains( QStringLiteral( "path" ) ) )
    u.setDatabase( parts.value( QStringLiteral( "path" ) ).toString() );
  return u.uri( false );
}
