/*
 * Keeps a single renderer hook table, built when first asked for, so code run during library
 * loading can already set its hooks.
 */
#include "orvvectorlayerrendererhooks.h"

OrvVectorLayerRendererHooks &OrvVectorLayerRendererHooks::instance()
{
  static OrvVectorLayerRendererHooks hooks;
  return hooks;
}
