#ifndef ORVWATCHEDVALUE_H
#define ORVWATCHEDVALUE_H

#include "runtime/orvobjectwatch.h"

/**
 * A base of the values the core lends to script overrides for the length of
 * a call (a feature, a geometry, a render or expression context handed by
 * reference to a Python method). Where a script keeps the wrapper of such a
 * value past the call, the binding marks the value (markWatched()), and its
 * destructor tells OrvObjectWatch::valueDestroyed(), so that the kept
 * wrapper raises an error instead of reading freed memory. An unmarked value
 * costs one pointer test when it goes; a copy is never marked.
 */
class OrvWatchedValue
{
  public:
    OrvWatchedValue() = default;
    OrvWatchedValue( const OrvWatchedValue & ) noexcept {}
    OrvWatchedValue &operator=( const OrvWatchedValue & ) noexcept { return *this; }

    ~OrvWatchedValue()
    {
      if ( mWatchedAs )
        OrvObjectWatch::valueDestroyed( mWatchedAs );
    }

    //! Has the destructor report \a address (the value's address as the binding wraps it).
    void markWatched( const void *address ) const { mWatchedAs = address; }
    //! Whether the destructor reports the value.
    bool isWatched() const { return mWatchedAs; }

  private:
    mutable const void *mWatchedAs = nullptr;
};

#endif // ORVWATCHEDVALUE_H
