#ifndef ORVSIGNALTYPES_H
#define ORVSIGNALTYPES_H

#include "runtime/orvo_core_export.h"

/**
 * Registers with Qt's meta-type system, under the names their signals
 * spell, the argument types of the library's signals that Qt does not know
 * by itself (pointers, enumerations, typedefs and containers of the
 * library's types): a signal emitted on one thread reaches a receiver on
 * another (a queued connection) only when Qt can copy each of its
 * arguments. Arguments passed by non-const reference are written by the
 * receiver and are never queued.
 *
 * OrvBuiltins::registerAll() calls it.
 */
class ORVO_CORE_EXPORT OrvSignalTypes
{
  public:
    static void registerAll();
};

#endif
