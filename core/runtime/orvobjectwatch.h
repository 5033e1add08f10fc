#ifndef ORVOBJECTWATCH_H
#define ORVOBJECTWATCH_H

#include "runtime/orvo_core_export.h"

/**
 * Lets an embedding runtime learn that a native object it refers to is being
 * destroyed. The Python module watches the objects it wraps (symbols, symbol
 * layers, renderers, rules, expressions...) and detaches their wrappers when
 * the core deletes them, so a kept wrapper raises an error instead of reading
 * freed memory. The destructors of those classes call destroyed(); it costs
 * one atomic read while nothing is watched.
 */
namespace OrvObjectWatch
{
  //! Called (outside any lock of the watch) for a watched object being destroyed.
  typedef void ( *Handler )( const void *object );

  ORVO_CORE_EXPORT void setHandler( Handler handler );

  //! Starts watching \a object; watches are counted, each watch() needs its forget().
  ORVO_CORE_EXPORT void watch( const void *object );
  ORVO_CORE_EXPORT void forget( const void *object );

  //! To be called by the destructor of a watchable class.
  ORVO_CORE_EXPORT void destroyed( const void *object );

  //! The handler of valueDestroyed().
  ORVO_CORE_EXPORT void setValueHandler( Handler handler );

  /**
   * Called by the destructor of a value that the embedding runtime marked
   * (see OrvWatchedValue): the handler is called without a look-up.
   */
  ORVO_CORE_EXPORT void valueDestroyed( const void *object );
}

#endif // ORVOBJECTWATCH_H
