#ifndef ORVSCRIPTINTERRUPTS_H
#define ORVSCRIPTINTERRUPTS_H

#include <QVector>

#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"

/**
 * Tells a native loop that the user interrupted the script (Ctrl-C) in an
 * override the loop called: the bindings hand the override's caller its
 * default result as for any failed override, and raise the interrupt again
 * in the script once control returns to it. The loop (an iterator and its
 * filter, a render job, a layout export, an aggregate, the vector writer)
 * has a mark of its own and watches for it while it calls overrides:
 *
 *   const OrvScriptInterrupts interrupts;
 *   const OrvScriptInterrupts::Watch watch( interrupts );
 *   while ( more() && !interrupts.occurred() ) step();
 *   if ( interrupts.occurred() ) say so...
 *
 * An interrupt marks the loops its thread watches for at that moment (the
 * loops that led to the override's call) and no other: a loop of another
 * thread, or one that is not running a step, goes on. A loop that has
 * worker threads call overrides for it hands them what its thread watches
 * (watched()), and they watch for it while they work.
 *
 * Marks are shared: copies are the same mark.
 */
class ORVO_CORE_EXPORT OrvScriptInterrupts
{
  public:
    //! A new mark; \a reaction (called on the interrupted thread, once) may stop the loop's work on other threads.
    explicit OrvScriptInterrupts( std::function<void()> reaction = std::function<void()>() );

    //! Whether an override the loop called was interrupted.
    bool occurred() const;

    //! Marks the loops this thread watches for; the bindings call it.
    static void note();

    //! The marks this thread watches for now, innermost last.
    static QVector<OrvScriptInterrupts> watched();

    /**
     * Watches for one or more loops on this thread until it ends; watches
     * nest. The marks must outlive the watch.
     */
    class ORVO_CORE_EXPORT Watch
    {
      public:
        explicit Watch( const OrvScriptInterrupts &loop );
        explicit Watch( const QVector<OrvScriptInterrupts> &loops );
        ~Watch();
        Watch( const Watch & ) = delete;
        Watch &operator=( const Watch & ) = delete;

      private:
        int mCount = 0;
    };

    struct State;

  private:
    std::shared_ptr<State> mState;
};

#endif
