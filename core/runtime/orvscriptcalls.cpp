/*
 * Counts script calls per thread and lets loops group them. A Batch holds the runtime's lock
 * through the installed hooks; a Seat holds its lane's mutex from take() or tryTake() until
 * leave().
 */
#include "runtime/orvscriptcalls.h"

#include <atomic>

#include "runtime/orvthreadwait.h"

namespace
{
  std::atomic<OrvScriptCalls::Hold> sHold{ nullptr };
  std::atomic<OrvScriptCalls::Release> sRelease{ nullptr };
  thread_local quint64 tCalls = 0;
}

void OrvScriptCalls::setHooks( Hold hold, Release release )
{
  // Stored before the hold hook, so a thread that sees a newly installed hold also finds its
  // release.
  sRelease.store( release );
  sHold.store( hold );
}

void OrvScriptCalls::note()
{
  ++tCalls;
}

quint64 OrvScriptCalls::count()
{
  return tCalls;
}

OrvScriptCalls::Batch::Batch()
{
  if ( const Hold hold = sHold.load() )
    mToken = hold();
}

OrvScriptCalls::Batch::~Batch()
{
  if ( !mToken )
    return;
  if ( const Release release = sRelease.load() )
    release( mToken );
}

OrvScriptCalls::Seat::Seat( Lane *lane )
  : mLane( lane )
{
}

OrvScriptCalls::Seat::~Seat()
{
  leave();
}

void OrvScriptCalls::Seat::take()
{
  // Locking a std::mutex twice on one thread is undefined, so a taken seat returns at once.
  if ( !mLane || mTaken )
    return;
  OrvThreadWait::lock( mLane->mMutex );
  mTaken = true;
}

bool OrvScriptCalls::Seat::tryTake()
{
  if ( mLane && !mTaken )
    mTaken = mLane->mMutex.try_lock();
  // False for a null lane; true without locking again when the seat is already taken.
  return mTaken;
}

void OrvScriptCalls::Seat::leave()
{
  if ( !mTaken )
    return;
  mTaken = false;
  mLane->mMutex.unlock();
}
