/*
 * Carries per-thread state to workers through a process-wide list of kinds. The constructor runs
 * each kind's capture on the calling thread, and Scope passes the results to the matching enter on
 * the worker.
 */
#include "runtime/orvworkhandover.h"

#include <mutex>

namespace
{
  struct HandOverKinds
  {
    std::mutex mutex;
    std::vector<OrvWorkHandOver::Kind> kinds;
  };

  HandOverKinds &handOverKinds()
  {
    // Never deleted, so threads still running at process exit can use it.
    static HandOverKinds *sKinds = new HandOverKinds();
    return *sKinds;
  }

  std::vector<OrvWorkHandOver::Kind> kindsNow()
  {
    HandOverKinds &all = handOverKinds();
    std::lock_guard<std::mutex> lock( all.mutex );
    // Returned as a copy, so callbacks run without the mutex and may themselves add a kind.
    return all.kinds;
  }
}

int OrvWorkHandOver::addKind( const Kind &kind )
{
  HandOverKinds &all = handOverKinds();
  std::lock_guard<std::mutex> lock( all.mutex );
  // Only appended, which keeps captured states and kinds matched by index.
  all.kinds.push_back( kind );
  return static_cast<int>( all.kinds.size() ) - 1;
}

OrvWorkHandOver::OrvWorkHandOver()
{
  const std::vector<Kind> kinds = kindsNow();
  mStates.reserve( kinds.size() );
  for ( const Kind &kind : kinds )
    mStates.push_back( kind.capture() );
}

OrvWorkHandOver::Scope::Scope( const OrvWorkHandOver &handed )
{
  // Kinds added after the capture were not taken: the worker has none of them.
  const std::vector<Kind> kinds = kindsNow();
  mEntered.reserve( kinds.size() );
  for ( size_t i = 0; i < kinds.size(); ++i )
    mEntered.push_back( kinds[i].enter( i < handed.mStates.size() ? handed.mStates[i] : nullptr ) );
}

OrvWorkHandOver::Scope::~Scope()
{
  // The innermost first, as the states were entered.
  while ( !mEntered.empty() )
    mEntered.pop_back();
}
