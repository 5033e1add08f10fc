#include "builtins/orvbuiltins.h"

#include "composer/orvcomposermap.h"
#include "effects/orvbuiltineffects.h"
#include "labeling/orvdiagramlayersettings.h"
#include "labeling/orvlabel.h"
#include "layertree/orvdiagramlegendnodes.h"
#include "symbology/renderers/orvvectorlayerrenderer.h"

#include <mutex>

void OrvBuiltins::registerAll()
{
  static std::once_flag once;
  std::call_once( once, [] {
    OrvBuiltinEffects::registerAll();
    OrvVectorLayerRenderer::registerLayerFactory();
    OrvLabel::registerLayerFactory();
    OrvDiagramLayerSettings::registerLayerFactory();
    OrvDiagramLegendNodes::registerFactories();
    OrvComposerMap::registerItemType();
  } );
}
