// The entry points of the PostgreSQL provider library.
#include "providers/postgres/orvpostgresimporttarget.h"
#include "providers/postgres/orvpostgreslayerstyles.h"
#include "providers/postgres/orvpostgresprovider.h"
#include "providers/postgres/orvpostgrestransaction.h"
#include "providers/orvproviderplugin.h"
#include "providers/orvproviderstylefunctions.h"

// The functions written out here answer questions about the provider or make its objects, by
// forwarding to the PostgreSQL classes or returning a constant. Objects made with new are handed
// out as raw pointers and nothing here keeps track of them.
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

// A null uri becomes an empty string, so the constructor gets a string in both cases.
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
