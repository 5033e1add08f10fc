#include "providers/orvreadfailures.h"

#include <QMutex>

#include <atomic>

struct OrvReadFailures::State : std::enable_shared_from_this<OrvReadFailures::State>
{
  std::atomic<bool> occurred { false };
  QMutex mutex;
  QString first;
};

namespace
{
  // The record of the thread, kept alive by the scope that set it.
  thread_local OrvReadFailures::State *tRecord = nullptr;
}

OrvReadFailures::OrvReadFailures()
  : mState( std::make_shared<State>() )
  , mPrevious( tRecord )
{
  tRecord = mState.get();
}

OrvReadFailures::OrvReadFailures( const std::shared_ptr<State> &shared )
  : mState( shared )
  , mPrevious( tRecord )
{
  tRecord = mState.get();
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
  return tRecord ? tRecord->shared_from_this() : nullptr;
}

void OrvReadFailures::note( const QString &error )
{
  State *record = tRecord;
  if ( !record )
    return;
  {
    QMutexLocker locker( &record->mutex );
    if ( record->first.isEmpty() )
      record->first = error;
  }
  record->occurred.store( true, std::memory_order_release );
}
