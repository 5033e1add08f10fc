// Projects and layer definitions make raster layers from their layer XML
// through the map layer factory, which cannot know the class itself.
#include "layers/orvmaplayerfactory.h"
#include "raster/orvrasterlayer.h"

namespace
{
  OrvMapLayer *makeRasterLayer()
  {
    return new OrvRasterLayer();
  }

  const bool sRegistered = ( OrvMapLayerFactory::registerLayerType( QStringLiteral( "raster" ), makeRasterLayer ), true );
}
