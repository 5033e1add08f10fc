#ifndef ORVSCRIPTCALLS_H
#define ORVSCRIPTCALLS_H

#include <QtGlobal>

#include "runtime/orvo_core_export.h"

/**
 * Calls from native code into an embedded script runtime whose calls all
 * take one lock (the Python module's interpreter lock). The bindings count
 * the calls that reach a script on each thread. Where several threads make
 * many such calls at once (layers drawn in parallel, each with a renderer
 * written in Python), passing the lock from thread to thread at every call
 * costs more than the calls: a loop over items learns from the count
 * whether its items call the runtime, and if so holds the runtime's lock
 * for a batch of them (OrvScriptCalls::Batch), so the lock changes hands
 * once per batch.
 */
namespace OrvScriptCalls
{
  //! Takes the runtime's lock for this thread; the token goes to Release.
  typedef void *( *Hold )();
  typedef void ( *Release )( void *token );

  ORVO_CORE_EXPORT void setHooks( Hold hold, Release release );

  //! Counts a call that reached a script on this thread; the bindings call it.
  ORVO_CORE_EXPORT void note();

  //! The calls counted on this thread so far.
  ORVO_CORE_EXPORT quint64 count();

  //! Holds the runtime's lock while it lives (nothing without a runtime).
  class ORVO_CORE_EXPORT Batch
  {
    public:
      Batch();
      ~Batch();
      Batch( const Batch & ) = delete;
      Batch &operator=( const Batch & ) = delete;

    private:
      void *mToken = nullptr;
  };
}

#endif // ORVSCRIPTCALLS_H
