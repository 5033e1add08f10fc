/*
 * Holds one process-wide factory pointer for each of the three kinds, which instance() reads and
 * registerFactory() replaces.
 */
#include "vector/orvvectorlayerfactories.h"

#include <atomic>

namespace
{
  // The factory registered for each kind (none at first).
  template <class Factory>
  std::atomic<Factory *> &registered()
  {
    // Each template argument has a static of its own, so the kinds cannot overwrite one another.
    // Being atomic, it can be loaded in one thread while another stores; a replaced factory is not
    // deleted.
    static std::atomic<Factory *> factory { nullptr };
    return factory;
  }
}

OrvVectorLayerRendererFactory *OrvVectorLayerRendererFactory::instance()
{
  return registered<OrvVectorLayerRendererFactory>().load();
}

void OrvVectorLayerRendererFactory::registerFactory( OrvVectorLayerRendererFactory *factory )
{
  registered<OrvVectorLayerRendererFactory>().store( factory );
}

OrvVectorLayerDiagramFactory *OrvVectorLayerDiagramFactory::instance()
{
  return registered<OrvVectorLayerDiagramFactory>().load();
}

void OrvVectorLayerDiagramFactory::registerFactory( OrvVectorLayerDiagramFactory *factory )
{
  registered<OrvVectorLayerDiagramFactory>().store( factory );
}

OrvVectorLayerLabelFactory *OrvVectorLayerLabelFactory::instance()
{
  return registered<OrvVectorLayerLabelFactory>().load();
}

void OrvVectorLayerLabelFactory::registerFactory( OrvVectorLayerLabelFactory *factory )
{
  registered<OrvVectorLayerLabelFactory>().store( factory );
}
