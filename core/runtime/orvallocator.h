#ifndef ORVALLOCATOR_H
#define ORVALLOCATOR_H

#include "runtime/orvo_core_export.h"

namespace OrvAllocator
{
  /**
   * Has the C library's allocator keep the memory that is freed for the
   * next allocations instead of handing it back to the system at once.
   * Geometry operations allocate and free buffers of a few hundred
   * kilobytes over and over; handed back, each one costs page faults and
   * changes of the process's mappings, which take a lock that every thread
   * of the process shares, and took most of the time of buffer() of large
   * polygons, more so on several threads. Settings the user made through
   * the environment (GLIBC_TUNABLES, MALLOC_*_) are left as they are.
   * Does nothing on systems without the GNU C library.
   */
  ORVO_CORE_EXPORT void keepFreedMemory();
}

#endif
