/*
 * Records how long named pieces of work take. start() pushes a timer and end() pops the latest one
 * into the results, so calls must pair up in nested order.
 */
#include "app/orvruntimeprofiler.h"

OrvRuntimeProfiler::OrvRuntimeProfiler() = default;

OrvRuntimeProfiler *OrvRuntimeProfiler::instance()
{
  static OrvRuntimeProfiler profiler;
  return &profiler;
}

void OrvRuntimeProfiler::beginGroup( const QString &name )
{
  mGroupStack.append( name );
  // An empty name adds nothing to the prefix but is still on the stack, so its endGroup() stays
  // paired.
  mGroupPrefix = name.isEmpty() ? mGroupPrefix : mGroupPrefix + name + '/';
}

void OrvRuntimeProfiler::endGroup()
{
  if ( mGroupStack.isEmpty() )
    return;
  const QString name = mGroupStack.takeLast();
  // Removes the name and its slash: ending "b" turns "a/b/" into "a/".
  if ( !name.isEmpty() )
    mGroupPrefix.chop( name.size() + 1 );
}

void OrvRuntimeProfiler::start( const QString &name )
{
  QElapsedTimer timer;
  timer.start();
  // The full name is fixed now; a group change before end() does not alter it.
  mRunning.append( qMakePair( mGroupPrefix + name, timer ) );
}

void OrvRuntimeProfiler::end()
{
  if ( mRunning.isEmpty() )
    return;
  const QPair<QString, QElapsedTimer> run = mRunning.takeLast();
  mProfileTimes.append( qMakePair( run.first, run.second.nsecsElapsed() / 1e9 ) );
}

void OrvRuntimeProfiler::clear()
{
  mProfileTimes.clear();
  mRunning.clear();
}

double OrvRuntimeProfiler::totalTime()
{
  double total = 0;
  // Nested timings add up separately: 3 s around an inner 1 s gives 4.
  for ( const auto &entry : mProfileTimes )
    total += entry.second;
  return total;
}
