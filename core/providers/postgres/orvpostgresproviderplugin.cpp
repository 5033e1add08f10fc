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

ORVO_PROVIDER_IMPORT_FUNCTIONS( OrvPostgresImportTarget )

ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvPostgresTransaction( connString );
}

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvPostgresLayerStyles )
