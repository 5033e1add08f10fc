/*
 * Keeps a mutex-guarded table of watch counts by object address and tells a handler when a watched
 * object is destroyed. sCount mirrors the table's size, so destructors can skip the lock while
 * nothing is watched.
 */
#include "runtime/orvobjectwatch.h"

#include <QHash>
#include <QMutex>
#include <atomic>

namespace
{
  QMutex sMutex;
  QHash<const void *, int> sWatched;
  std::atomic<int> sCount { 0 };
  std::atomic<OrvObjectWatch::Handler> sHandler { nullptr };
  std::atomic<OrvObjectWatch::Handler> sValueHandler { nullptr };
}

void OrvObjectWatch::setHandler( Handler handler )
{
  sHandler = handler;
}

void OrvObjectWatch::watch( const void *object )
{
  if ( !object )
    return;
  QMutexLocker locker( &sMutex );
  ++sWatched[object];
  sCount = sWatched.size();
}

void OrvObjectWatch::forget( const void *object )
{
  QMutexLocker locker( &sMutex );
  auto it = sWatched.find( object );
  if ( it == sWatched.end() )
    return;
  // After two watch() calls the count goes 2, 1, 0, and the entry goes at 0.
  if ( --it.value() <= 0 )
    sWatched.erase( it );
  sCount = sWatched.size();
}

void OrvObjectWatch::destroyed( const void *object )
{
  if ( sCount.load( std::memory_order_relaxed ) == 0 )
    return;
  {
    QMutexLocker locker( &sMutex );
    // Drops the entry whatever its count, so several watches still give one handler call.
    if ( !sWatched.remove( object ) )
      return;
    sCount = sWatched.size();
  }
  // The mutex is free again here, so the handler may call watch() or forget() without deadlock.
  if ( Handler handler = sHandler.load() )
    handler( object );
}

void OrvObjectWatch::setValueHandler( Handler handler )
{
  sValueHandler = handler;
}

void OrvObjectWatch::valueDestroyed( const void *object )
{
  if ( Handler handler = sValueHandler.load() )
    handler( object );
}
