// Entry points of the SpatiaLite provider plug-in.

#include "orvproviderplugin.h"
#include "orvproviderstylefunctions.h"
#include "orvspatialitelayerstyles.h"
#include "orvspatialiteimporttarget.h"
#include "orvspatialiteprovider.h"
#include "orvspatialitetransaction.h"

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

ORVO_PROVIDER_EXPORT OrvProviderImportTarget *createImportTarget( const QString &uri, const OrvFields &fields,
    Orvo::WkbType wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    int *errorCode, QString *errorMessage, const QMap<QString, QVariant> *options )
{
  return OrvSpatialiteImportTarget::create( uri, fields, wkbType, srs, overwrite, oldToNewAttrIdxMap, errorCode, errorMessage, options );
}

ORVO_PROVIDER_EXPORT int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  return createEmptyLayerThrough( createImportTarget, uri, fields, wkbType, srs, overwrite,
                                  oldToNewAttrIdxMap, errorMessage, options );
}

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvSpatialiteLayerStyles )

ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvSpatialiteTransaction( connString );
}
