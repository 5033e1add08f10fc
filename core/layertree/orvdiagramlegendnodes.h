#ifndef ORVDIAGRAMLEGENDNODES_H
#define ORVDIAGRAMLEGENDNODES_H

#include "runtime/orvo_core_export.h"

/**
 * The legend entries of diagrams, which the diagram settings and renderers
 * (below the layer tree) make through factories they are given.
 */
namespace OrvDiagramLegendNodes
{
  //! Gives the diagram settings and renderers their legend node factories (OrvBuiltins::registerAll() calls it).
  ORVO_CORE_EXPORT void registerFactories();
}

#endif
