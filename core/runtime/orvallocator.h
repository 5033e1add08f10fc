#ifndef ORVALLOCATOR_H
#define ORVALLOCATOR_H

#include "runtime/orvo_core_export.h"

namespace OrvAllocator
{
  /**
   * Has the C library's allocator keep the memory that is freed for the
   * next allocations instead of handing it back to the system at once:
   * blocks up to 32 MB come from the heap (larger ones still get mappings of
   * their own), and a heap keeps up to 64 MB free at its end before it
   * shrinks. Handed back, each block costs page faults and changes of the
   * process's mappings, which take a lock that every thread of the process
   * shares: geometry operations allocate and free buffers of a few hundred
   * kilobytes over and over (most of the time of buffer() of large polygons,
   * more so on several threads), and the PDF writer compresses each page
   * through two buffers of about 10 MB (faulting them in again cost more
   * than the compression). Settings the user made through the environment
   * (GLIBC_TUNABLES, MALLOC_*_) are left as they are. The process's first
   * call decides; does nothing on systems without the GNU C library.
   */
  ORVO_CORE_EXPORT void keepFreedMemory();
}

#endif
