// Entry points of the SpatiaLite provider plug-in.

#include "providers/orvproviderplugin.h"
#include "providers/orvproviderstylefunctions.h"
#include "providers/spatialite/orvspatialitelayerstyles.h"
#include "providers/spatialite/orvspatialiteimporttarget.h"
#include "providers/spatialite/orvspatialiteprovider.h"
#include "providers/spatialite/orvspatialitetransaction.h"

ORVO_PROVIDER_EXPORT QString providerKey()
{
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
