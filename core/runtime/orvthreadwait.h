#ifndef ORVTHREADWAIT_H
#define ORVTHREADWAIT_H

#include "runtime/orvo_core_export.h"

/**
 * Waiting for a lock that another thread holds. An embedding runtime with a
 * lock of its own (the Python module's interpreter lock) installs hooks that
 * give that lock up while the thread waits and take it back afterwards, so
 * the holder may run code that needs it and finish: otherwise both threads
 * would wait for each other.
 */
namespace OrvThreadWait
{
  //! Called before a wait; its result is handed to the matching Resume hook.
  typedef void *( *Suspend )();
  typedef void ( *Resume )( void *token );

  ORVO_CORE_EXPORT void setHooks( Suspend suspend, Resume resume );
  ORVO_CORE_EXPORT void *suspend();
  ORVO_CORE_EXPORT void resume( void *token );

  //! Locks \a lock, through the hooks when it is taken.
  template<class Lock> void lock( Lock &lock )
  {
    if ( lock.try_lock() )
      return;
    void *token = suspend();
    lock.lock();
    resume( token );
  }

  /**
   * Holds \a lock (none when null) until it goes, taken as lock() takes
   * it: for a lock held while the runtime's lock is given up (a database
   * wait), which a thread holding the runtime's lock may ask for.
   */
  template<class Lock> class Locker
  {
    public:
      explicit Locker( Lock *lock )
        : mLock( lock )
      {
        if ( mLock )
          OrvThreadWait::lock( *mLock );
      }
      ~Locker() { unlock(); }
      Locker( const Locker & ) = delete;
      Locker &operator=( const Locker & ) = delete;

      void unlock()
      {
        if ( mLock )
          mLock->unlock();
        mLock = nullptr;
      }

    private:
      Lock *mLock;
  };
}

#endif // ORVTHREADWAIT_H
