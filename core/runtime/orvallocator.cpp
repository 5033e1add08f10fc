#include "runtime/orvallocator.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void OrvAllocator::keepFreedMemory()
{
#ifdef __GLIBC__
  if ( std::getenv( "GLIBC_TUNABLES" ) || std::getenv( "MALLOC_MMAP_THRESHOLD_" ) || std::getenv( "MALLOC_TRIM_THRESHOLD_" ) )
    return;
  // Blocks up to 4 MB come from the heap (larger ones, raster blocks among
  // them, still get mappings of their own), and a heap keeps up to 32 MB
  // free at its end before it shrinks.
  mallopt( M_MMAP_THRESHOLD, 4 << 20 );
  mallopt( M_TRIM_THRESHOLD, 32 << 20 );
#endif
}
