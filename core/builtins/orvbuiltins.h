#ifndef ORVBUILTINS_H
#define ORVBUILTINS_H

#include "runtime/orvo_core_export.h"

/**
 * Registers the library's own kinds with the registries and interfaces that
 * sit below them: the paint effects, and what vector layers ask of feature
 * renderers, labels and diagrams, and diagram legend entries; and the
 * argument types of the library's signals with Qt (OrvSignalTypes).
 *
 * The Python module calls it when it loads. A native program calls it once
 * before it reads or draws layers; later calls do nothing.
 */
class ORVO_CORE_EXPORT OrvBuiltins
{
  public:
    static void registerAll();
};

#endif
