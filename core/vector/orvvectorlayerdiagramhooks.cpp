/*
 * Keeps one shared hook table, created on first use.
 */
#include "orvvectorlayerdiagramhooks.h"

OrvVectorLayerDiagramHooks &OrvVectorLayerDiagramHooks::instance()
{
  static OrvVectorLayerDiagramHooks hooks;
  return hooks;
}
