#include "runtime/orvoverridefailures.h"

namespace
{
  thread_local quint64 tFailures = 0;
}

void OrvOverrideFailures::note()
{
  ++tFailures;
}

quint64 OrvOverrideFailures::count()
{
  return tFailures;
}

void OrvOverrideFailures::restore( quint64 failures )
{
  tFailures = failures;
}
