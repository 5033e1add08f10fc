#include "providers/orvreadfailures.h"

#include <QMutex>

#include <atomic>

#include "runtime/orvworkhandover.h"

struct OrvReadFailures::State
{
  std::atomic<bool> occurred { false };
  QMutex mutex;
  QString first;
};

namespace
{
  // The innermost record of the thread; each links to the one it is inside.
  thread_local const OrvReadFailures *tRecord = nullptr;

  // The reads of threads that work for a caller are the caller's.
  [[maybe_unused]] const int sHandedReads = OrvWorkHandOver::addKind( {
    [] { return std::static_pointer_cast<void>( OrvReadFailures::current() ); },
    []( const std::shared_ptr<void> &captured ) {
      return std::static_pointer_cast<void>( std::make_shared<OrvReadFailures>( std::static_pointer_cast<OrvReadFailures::State>( captured ) ) );
    } } );
}

OrvReadFailures::OrvReadFailures()
  : mState( std::make_shared<State>() )
  , mPrevious( tRecord )
{
  tRecord = this;
}

OrvReadFailures::OrvReadFailures( const std::shared_ptr<State> &shared )
  : mState( shared )
  , mPrevious( tRecord )
{
  tRecord = this;
}

OrvReadFailures::~OrvReadFailures()
{
  tRecord = mPrevious;
}

bool OrvReadFailures::occurred() const
{
  return mState && mState->occurred.load( std::memory_order_acquire );
}

QString OrvReadFailures::first() const
{
  if ( !mState )
    return QString();
  QMutexLocker locker( &mState->mutex );
  return mState->first;
}

std::shared_ptr<OrvReadFailures::State> OrvReadFailures::current()
{
  return tRecord ? tRecord->mState : nullptr;
}

void OrvReadFailures::note( const QString &error )
{
  // A failure is one of every record the thread is in: a caller watching
  // around a call that watches for itself sees it too.
  for ( const OrvReadFailures *scope = tRecord; scope; scope = scope->mPrevious )
  {
    State *record = scope->mState.get();
    if ( !record )
      continue;
    {
      QMutexLocker locker( &record->mutex );
      if ( record->first.isEmpty() )
        record->first = error;
    }
    record->occurred.store( true, std::memory_order_release );
  }
}
