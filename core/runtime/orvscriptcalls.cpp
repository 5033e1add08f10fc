#include "runtime/orvscriptcalls.h"

#include <atomic>

namespace
{
  std::atomic<OrvScriptCalls::Hold> sHold{ nullptr };
  std::atomic<OrvScriptCalls::Release> sRelease{ nullptr };
  thread_local quint64 tCalls = 0;
}

void OrvScriptCalls::setHooks( Hold hold, Release release )
{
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
