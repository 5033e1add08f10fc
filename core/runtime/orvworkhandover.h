#ifndef ORVWORKHANDOVER_H
#define ORVWORKHANDOVER_H

#include <functional>
#include <memory>
#include <vector>

#include "runtime/orvo_core_export.h"

/**
 * What a thread keeps of the caller it works for (a request's time budget
 * for expressions, its record of failed reads, the script interrupts it
 * watches for, the map server's request...), taken along to the threads it
 * hands work to. The thread that hands work over captures its own, and the
 * worker holds a Scope of it while it works:
 *
 *   pool.start( [handed = OrvWorkHandOver()] {
 *     const OrvWorkHandOver::Scope scope( handed );
 *     ... } );
 *
 * Each kind of such state is added once (addKind(), when its library
 * loads), so every worker takes every kind: a state added later reaches
 * every thread that works for its caller without a change to the places
 * that start them. A thread that works for no one has none of them.
 */
class ORVO_CORE_EXPORT OrvWorkHandOver
{
  public:
    //! A kind of state a thread keeps for its caller.
    struct Kind
    {
      //! The calling thread's state of this kind; null for none.
      std::function<std::shared_ptr<void>()> capture;

      /**
       * Makes \a captured (null for none) the calling thread's state of
       * this kind; what it returns puts back the thread's own when it goes.
       */
      std::function<std::shared_ptr<void>( const std::shared_ptr<void> &captured )> enter;
    };

    //! Adds \a kind for every hand-over made from now on; returns its number.
    static int addKind( const Kind &kind );

    /**
     * Adds the kind of state a thread keeps in the shared pointer \a slot
     * returns for it (a thread_local variable's); returns its number.
     */
    template<typename T>
    static int addKind( std::shared_ptr<T> &( *slot )() );

    //! Captures every kind of state of the calling thread.
    OrvWorkHandOver();

    //! The states of a hand-over on the calling thread while it lives; scopes nest.
    class ORVO_CORE_EXPORT Scope
    {
      public:
        explicit Scope( const OrvWorkHandOver &handed );
        ~Scope();
        Scope( const Scope & ) = delete;
        Scope &operator=( const Scope & ) = delete;

      private:
        std::vector<std::shared_ptr<void>> mEntered;
    };

  private:
    std::vector<std::shared_ptr<void>> mStates;
};

/**
 * Makes a value the calling thread's state in a slot (a function that
 * returns the thread's own shared pointer, a thread_local variable's) while
 * the object lives, then puts back what the thread had: scopes nest.
 */
template<typename T>
class OrvThreadStateScope
{
  public:
    OrvThreadStateScope( std::shared_ptr<T> &( *slot )(), std::shared_ptr<T> value )
      : mSlot( slot )
      , mPrevious( std::move( slot() ) )
    {
      slot() = std::move( value );
    }

    ~OrvThreadStateScope() { mSlot() = std::move( mPrevious ); }

    OrvThreadStateScope( const OrvThreadStateScope & ) = delete;
    OrvThreadStateScope &operator=( const OrvThreadStateScope & ) = delete;

  private:
    std::shared_ptr<T> &( *mSlot )();
    std::shared_ptr<T> mPrevious;
};

template<typename T>
int OrvWorkHandOver::addKind( std::shared_ptr<T> &( *slot )() )
{
  return addKind( Kind {
    [slot] { return std::static_pointer_cast<void>( slot() ); },
    [slot]( const std::shared_ptr<void> &captured ) {
      return std::static_pointer_cast<void>( std::make_shared<OrvThreadStateScope<T>>( slot, std::static_pointer_cast<T>( captured ) ) );
    } } );
}

#endif
