#include "geometry/orvgeometrymemo.h"

#include <QRecursiveMutex>

namespace
{
  // One lock for every memo: a collection or polygon fills its own while
  // its parts fill theirs, so a thread takes it again, and two locks could
  // be taken in either order by two threads. Each memo is filled once.
  QRecursiveMutex &fillLock()
  {
    static QRecursiveMutex lock;
    return lock;
  }
}

OrvGeometryMemo::Lock::Lock( const OrvGeometryMemo *cache )
  : mStripe( 0 )
{
  Q_UNUSED( cache )
  fillLock().lock();
}

OrvGeometryMemo::Lock::~Lock()
{
  fillLock().unlock();
}

OrvGeometryMemo::OrvGeometryMemo( const OrvGeometryMemo &other )
{
  *this = other;
}

OrvGeometryMemo &OrvGeometryMemo::operator=( const OrvGeometryMemo &other )
{
  if ( &other == this )
    return *this;
  // Another thread may be filling the other cache.
  Lock lock( &other );
  const bool box = other.mHasBox.load( std::memory_order_relaxed );
  const bool sequence = other.mHasSequence.load( std::memory_order_relaxed );
  for ( int i = 0; i < 4; ++i )
    mBox[i] = box ? other.mBox[i] : 0.0;
  mSequence = sequence ? other.mSequence : OrvCoordinateSequenceV2();
  mHasBox.store( box, std::memory_order_relaxed );
  mHasSequence.store( sequence, std::memory_order_relaxed );
  return *this;
}

void OrvGeometryMemo::clear()
{
  mHasBox.store( false, std::memory_order_relaxed );
  mHasSequence.store( false, std::memory_order_relaxed );
  if ( !mSequence.isEmpty() )
    mSequence.clear();
}
