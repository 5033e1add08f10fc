#include "runtime/orvscriptinterrupts.h"

#include <atomic>

namespace
{
  std::atomic<quint64> sInterrupts { 0 };
}

void OrvScriptInterrupts::note()
{
  sInterrupts.fetch_add( 1, std::memory_order_relaxed );
}

quint64 OrvScriptInterrupts::count()
{
  return sInterrupts.load( std::memory_order_relaxed );
}
