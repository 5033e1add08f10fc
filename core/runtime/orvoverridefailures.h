#ifndef ORVOVERRIDEFAILURES_H
#define ORVOVERRIDEFAILURES_H

#include <QString>
#include <QtGlobal>

#include "runtime/orvo_core_export.h"

/**
 * Tells native code that an override written in a script failed: the
 * bindings report such a failure (the override raised, or returned a value
 * of the wrong type) and hand the caller a default result, which for most
 * virtual functions is the right thing. A caller whose answer decides what
 * may be done (an access check) watches for failures instead:
 *
 *   OrvOverrideFailures watch;
 *   const bool allowed = rule->allows( x );
 *   if ( watch.occurred() ) refuse...
 *
 * Failures are counted per thread, as overrides run on the thread of their
 * caller.
 *
 * A caller that reports the failure as its own error takes its description
 * (the exception: "ValueError: no data") instead, leaving none behind for
 * the callers around it:
 *
 *   OrvOverrideFailures::take( nullptr );  // an earlier failure is not this call's
 *   const QVariant v = function->func( ... );
 *   QString failure;
 *   if ( OrvOverrideFailures::take( &failure ) ) fail with failure...
 */
class ORVO_CORE_EXPORT OrvOverrideFailures
{
  public:
    //! Starts watching the failures of this thread.
    OrvOverrideFailures() : mStart( count() ) {}

    //! Whether an override failed on this thread since the watch started.
    bool occurred() const { return count() != mStart; }

    /**
     * Counts a failed override on this thread; the bindings call it. With a
     * \a description, the failure is also left for take().
     */
    static void note( const QString &description = QString() );

    /**
     * Whether a failure with a description was noted on this thread since
     * the last take(); it is taken (its description written to \a description
     * when that is not null).
     */
    static bool take( QString *description );

    /**
     * Keeps the failures of its lifetime from the watches around it (a
     * request answered while another one waits for it on the same thread).
     */
    class ORVO_CORE_EXPORT Scope
    {
      public:
        Scope() : mStart( count() ) {}
        ~Scope() { restore( mStart ); }
        Scope( const Scope & ) = delete;
        Scope &operator=( const Scope & ) = delete;

      private:
        quint64 mStart = 0;
    };

  private:
    static quint64 count();
    static void restore( quint64 failures );

    quint64 mStart = 0;
};

#endif
