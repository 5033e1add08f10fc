/*
 * Raises two glibc malloc thresholds, unless the environment already sets them.
 */
#include "runtime/orvallocator.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void OrvAllocator::keepFreedMemory()
{
#ifdef __GLIBC__
  // The initialiser of a static local runs once, even when several threads make the first call
  // together.
  static const bool applied = []
  {
    if ( std::getenv( "GLIBC_TUNABLES" ) || std::getenv( "MALLOC_MMAP_THRESHOLD_" ) || std::getenv( "MALLOC_TRIM_THRESHOLD_" ) )
      return false;
    return mallopt( M_MMAP_THRESHOLD, 32 << 20 ) == 1 && mallopt( M_TRIM_THRESHOLD, 64 << 20 ) == 1;
  }();
  static_cast<void>( applied );
#endif
}
