#ifndef ORVBUILTINEFFECTS_H
#define ORVBUILTINEFFECTS_H

#include "runtime/orvo_core_export.h"

/**
 * The paint effects of this library (blur, shadows, glows, stack, source,
 * transform, colorise), which sit above the symbol layers and renderers that
 * draw through them.
 */
namespace OrvBuiltinEffects
{
  //! Adds every built-in effect type to the paint effect registries.
  ORVO_CORE_EXPORT void registerAll();
}

#endif
