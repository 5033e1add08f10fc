/*
 * Keeps a failure count per thread for the watches and, apart from it, the latest description for
 * take().
 */
#include "runtime/orvoverridefailures.h"

namespace
{
  thread_local quint64 tFailures = 0;
  thread_local bool tUntaken = false;
  thread_local QString tDescription;
}

void OrvOverrideFailures::note( const QString &description )
{
  ++tFailures;
  // Such a failure is only counted; a description still waiting stays.
  if ( description.isEmpty() )
    return;
  tUntaken = true;
  tDescription = description;
}

bool OrvOverrideFailures::take( QString *description )
{
  if ( !tUntaken )
    return false;
  tUntaken = false;
  if ( description )
    *description = tDescription;
  tDescription.clear();
  return true;
}

quint64 OrvOverrideFailures::count()
{
  return tFailures;
}

void OrvOverrideFailures::restore( quint64 failures )
{
  // With 3 failures before a scope and 2 inside it, the count returns to 3.
  tFailures = failures;
}
