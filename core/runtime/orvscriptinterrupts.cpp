/*
 * Carries script interrupts to the loops that watch for them. A Watch pushes its marks' states on
 * a per-thread stack, and note() flags the states on the calling thread's stack and runs their
 * reactions. The hand-over kind registered here copies one thread's stack into a watch on a
 * worker, so an interrupt noted there reaches the same states.
 */
#include "runtime/orvscriptinterrupts.h"

#include <atomic>
#include <vector>

#include "runtime/orvworkhandover.h"

// Shared ownership from within lets watched() turn the stack's raw pointers back into owning
// marks.
struct OrvScriptInterrupts::State : std::enable_shared_from_this<OrvScriptInterrupts::State>
{
  std::atomic<bool> interrupted { false };
  std::function<void()> reaction;
};

namespace
{
  //! The marks this thread watches for, innermost last (each kept by its watch's caller).
  std::vector<OrvScriptInterrupts::State *> &watchedHere()
  {
    thread_local std::vector<OrvScriptInterrupts::State *> marks;
    return marks;
  }

  //! The marks a worker watches for, and its watch of them.
  struct HandedWatch
  {
    explicit HandedWatch( const QVector<OrvScriptInterrupts> &loops ) : marks( loops ), watch( marks ) {}
    // Declared before watch, so it is built first and destroyed last: the states stay owned while
    // their raw pointers are on the stack.
    const QVector<OrvScriptInterrupts> marks;
    const OrvScriptInterrupts::Watch watch;
  };

  // Threads that work for a loop watch for its interrupts.
  [[maybe_unused]] const int sHandedInterrupts = OrvWorkHandOver::addKind( {
    [] { return std::static_pointer_cast<void>( std::make_shared<QVector<OrvScriptInterrupts>>( OrvScriptInterrupts::watched() ) ); },
    []( const std::shared_ptr<void> &captured ) {
      const auto *loops = static_cast<const QVector<OrvScriptInterrupts> *>( captured.get() );
      // The watch inside pops the stack of the thread that destroys it, so it must end on the
      // thread that made it. Without captured loops it pushes and pops nothing.
      return std::static_pointer_cast<void>( std::make_shared<HandedWatch>( loops ? *loops : QVector<OrvScriptInterrupts>() ) );
    } } );
}

OrvScriptInterrupts::OrvScriptInterrupts( std::function<void()> reaction )
  : mState( std::make_shared<State>() )
{
  mState->reaction = std::move( reaction );
}

bool OrvScriptInterrupts::occurred() const
{
  return mState->interrupted.load( std::memory_order_relaxed );
}

void OrvScriptInterrupts::note()
{
  // Kept while the reactions run: a reaction may end watches of its own.
  const QVector<OrvScriptInterrupts> marks = watched();
  for ( const OrvScriptInterrupts &mark : marks )
  {
    // exchange() gives the old value, so when several threads note the same mark, only the first
    // runs its reaction.
    if ( !mark.mState->interrupted.exchange( true ) && mark.mState->reaction )
      mark.mState->reaction();
  }
}

QVector<OrvScriptInterrupts> OrvScriptInterrupts::watched()
{
  QVector<OrvScriptInterrupts> out;
  for ( State *state : watchedHere() )
  {
    OrvScriptInterrupts mark;
    // Replaces the fresh state the constructor made, so the mark shares the watched one.
    mark.mState = state->shared_from_this();
    out.append( mark );
  }
  return out;
}

OrvScriptInterrupts::Watch::Watch( const OrvScriptInterrupts &loop )
  : mCount( 1 )
{
  watchedHere().push_back( loop.mState.get() );
}

OrvScriptInterrupts::Watch::Watch( const QVector<OrvScriptInterrupts> &loops )
  : mCount( loops.size() )
{
  std::vector<State *> &marks = watchedHere();
  for ( const OrvScriptInterrupts &loop : loops )
    marks.push_back( loop.mState.get() );
}

OrvScriptInterrupts::Watch::~Watch()
{
  std::vector<State *> &marks = watchedHere();
  // Pops the last mCount entries, whichever they are, so watches on a thread must end in reverse
  // order. With 3 marks and mCount 2, the outermost one stays.
  marks.resize( marks.size() - static_cast<size_t>( mCount ) );
}
