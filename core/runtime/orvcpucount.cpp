/*
 * Counts usable cores from the affinity mask, or from the hardware when the mask cannot be read.
 */
#include "runtime/orvcpucount.h"

#include <sched.h>

#include <thread>

int OrvCpuCount::available()
{
  cpu_set_t set;
  CPU_ZERO( &set );
  if ( sched_getaffinity( 0, sizeof( set ), &set ) == 0 && CPU_COUNT( &set ) > 0 )
    return CPU_COUNT( &set );
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown.
  return cores > 0 ? static_cast<int>( cores ) : 1;
}
