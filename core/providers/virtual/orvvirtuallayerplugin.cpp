// Entry points of the virtual layer provider plug-in.

#include "providers/orvproviderplugin.h"
#include "providers/virtual/orvvirtuallayerprovider.h"

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvVirtualLayerProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvVirtualLayerProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvVirtualLayerProvider( uri ? *uri : QString() );
}
