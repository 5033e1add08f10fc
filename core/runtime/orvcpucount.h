#ifndef ORVCPUCOUNT_H
#define ORVCPUCOUNT_H

#include "runtime/orvo_core_export.h"

namespace OrvCpuCount
{
  /**
   * The number of cores this process may run on (its CPU affinity, which
   * `taskset` and container limits narrow), at least 1. Worker pools are
   * sized from it rather than from the machine's core count.
   */
  ORVO_CORE_EXPORT int available();
}

#endif
