// The entry points of the PostgreSQL provider library.
#include "orvpostgresimporttarget.h"
#include "orvpostgreslayerstyles.h"
#include "orvpostgresprovider.h"
#include "orvpostgrestransaction.h"
#include "orvproviderplugin.h"
#include "orvproviderstylefunctions.h"

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvPostgresProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvPostgresProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvPostgresProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::Database;
}

ORVO_PROVIDER_EXPORT OrvProviderImportTarget *createImportTarget( const QString &uri, const OrvFields &fields,
    Orvo::WkbType wkbType, const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    int *errorCode, QString *errorMessage, const QMap<QString, QVariant> *options )
{
  return OrvPostgresImportTarget::create( uri, fields, wkbType, srs, overwrite, oldToNewAttrIdxMap, errorCode, errorMessage, options );
}

ORVO_PROVIDER_EXPORT int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  return createEmptyLayerThrough( createImportTarget, uri, fields, wkbType, srs, overwrite,
                                  oldToNewAttrIdxMap, errorMessage, options );
}

ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvPostgresTransaction( connString );
}

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvPostgresLayerStyles )
