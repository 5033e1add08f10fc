/*
 * Keeps the process-wide pair of hooks and calls them around a wait; without hooks both calls do
 * nothing.
 */
#include "runtime/orvthreadwait.h"

#include <atomic>

namespace
{
  std::atomic<OrvThreadWait::Suspend> sSuspend{ nullptr };
  std::atomic<OrvThreadWait::Resume> sResume{ nullptr };
}

void OrvThreadWait::setHooks( Suspend suspend, Resume resume )
{
  // Stored first, so a thread that already sees a newly installed suspend hook also finds its
  // resume hook.
  sResume.store( resume );
  sSuspend.store( suspend );
}

void *OrvThreadWait::suspend()
{
  const Suspend s = sSuspend.load();
  return s ? s() : nullptr;
}

void OrvThreadWait::resume( void *token )
{
  const Resume r = sResume.load();
  if ( r )
    r( token );
}
