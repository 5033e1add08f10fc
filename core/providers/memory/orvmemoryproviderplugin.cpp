// The entry points of the memory provider library.
#include "providers/memory/orvmemoryprovider.h"
#include "providers/orvproviderplugin.h"

// Free functions that forward to OrvMemoryProvider's static texts or build one, so the provider
// can be used without its class.
ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvMemoryProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvMemoryProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  // A null uri acts as an empty one; the new object is handed over to the caller.
  return new OrvMemoryProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::NoDataCapabilities;
}
