/*
 * Holds the one label hook table in a function-local static, built on the first call, so static
 * initialisers elsewhere can fill it in any order.
 */
#include "orvvectorlayerlabelhooks.h"

OrvVectorLayerLabelHooks &OrvVectorLayerLabelHooks::instance()
{
  static OrvVectorLayerLabelHooks hooks;
  return hooks;
}
