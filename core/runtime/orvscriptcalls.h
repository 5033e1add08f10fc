#ifndef ORVSCRIPTCALLS_H
#define ORVSCRIPTCALLS_H

#include <QtGlobal>

#include <mutex>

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

  /**
   * Where the loops of one job (the layers a parallel render job draws side
   * by side) make their calls into the runtime one loop at a time. A loop
   * whose calls are cheap beside the rest of its work gains nothing from
   * the other threads but the cost of passing the runtime's lock to and
   * fro: it takes a seat in the lane (Seat) and keeps it, and the other
   * such loops wait for it, as they would run one after another in a
   * sequential job. Loops that make no calls never wait.
   */
  class ORVO_CORE_EXPORT Lane
  {
    public:
      Lane() = default;
      Lane( const Lane & ) = delete;
      Lane &operator=( const Lane & ) = delete;

    private:
      friend class Seat;
      std::mutex mMutex;
  };

  //! A loop's seat in a Lane (none when the lane is null), left at the latest when it goes.
  class ORVO_CORE_EXPORT Seat
  {
    public:
      explicit Seat( Lane *lane );
      ~Seat();
      Seat( const Seat & ) = delete;
      Seat &operator=( const Seat & ) = delete;

      //! Takes the seat, waiting for the loop that holds it (the runtime's lock is given up meanwhile).
      void take();
      //! Takes the seat when no other loop holds it; whether it is taken.
      bool tryTake();
      //! Leaves the seat to the next loop.
      void leave();

      //! The lane (null: none).
      Lane *lane() const { return mLane; }

    private:
      Lane *mLane = nullptr;
      bool mTaken = false;
  };
}

#endif // ORVSCRIPTCALLS_H
