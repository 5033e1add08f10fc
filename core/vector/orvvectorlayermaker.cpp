// Projects and layer definitions make vector layers from their layer XML
// through the map layer factory, which cannot know the class itself.
#include "layers/orvmaplayerfactory.h"
#include "vector/orvvectorlayer.h"

namespace
{
  OrvMapLayer *makeVectorLayer()
  {
    return new OrvVectorLayer();
  }

  const bool sRegistered = ( OrvMapLayerFactory::registerLayerType( QStringLiteral( "vector" ), makeVectorLayer ), true );
}
