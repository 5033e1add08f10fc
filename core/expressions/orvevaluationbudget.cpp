#include "expressions/orvevaluationbudget.h"

#include <QDeadlineTimer>

#include <atomic>

#include "runtime/orvworkhandover.h"

struct OrvEvaluationBudget::State : std::enable_shared_from_this<OrvEvaluationBudget::State>
{
  QDeadlineTimer deadline;
  std::atomic<bool> exceeded { false };
};

namespace
{
  // The budget of the thread (kept alive by the scope that set it), and the
  // units it may still pay before the clock is read again.
  thread_local OrvEvaluationBudget::State *tBudget = nullptr;
  thread_local qint64 tCredit = 0;

  // Threads that work for a caller are held to its budget.
  [[maybe_unused]] const int sHandedBudget = OrvWorkHandOver::addKind( {
    [] { return std::static_pointer_cast<void>( OrvEvaluationBudget::current() ); },
    []( const std::shared_ptr<void> &captured ) {
      return std::static_pointer_cast<void>( std::make_shared<OrvEvaluationBudget>( std::static_pointer_cast<OrvEvaluationBudget::State>( captured ) ) );
    } } );
}

OrvEvaluationBudget::OrvEvaluationBudget( qint64 milliseconds )
  : mState( std::make_shared<State>() )
  , mPrevious( tBudget )
  , mPreviousCredit( tCredit )
{
  mState->deadline = QDeadlineTimer( milliseconds, Qt::PreciseTimer );
  tBudget = mState.get();
  tCredit = UNITS_PER_CHECK;
}

OrvEvaluationBudget::OrvEvaluationBudget( const std::shared_ptr<State> &shared )
  : mState( shared )
  , mPrevious( tBudget )
  , mPreviousCredit( tCredit )
{
  tBudget = mState.get();
  tCredit = UNITS_PER_CHECK;
}

OrvEvaluationBudget::~OrvEvaluationBudget()
{
  tBudget = mPrevious;
  tCredit = mPreviousCredit;
}

bool OrvEvaluationBudget::exceeded() const
{
  return mState && mState->exceeded.load( std::memory_order_relaxed );
}

std::shared_ptr<OrvEvaluationBudget::State> OrvEvaluationBudget::current()
{
  return tBudget ? tBudget->shared_from_this() : nullptr;
}

bool OrvEvaluationBudget::spend( qint64 work )
{
  State *budget = tBudget;
  if ( !budget )
    return false;
  if ( budget->exceeded.load( std::memory_order_relaxed ) )
    return true;
  tCredit -= work;
  if ( tCredit > 0 )
    return false;
  tCredit = UNITS_PER_CHECK;
  if ( !budget->deadline.hasExpired() )
    return false;
  budget->exceeded.store( true, std::memory_order_relaxed );
  return true;
}

QString OrvEvaluationBudget::error()
{
  // No number in it: the server's messages drop numbers, which may be data.
  return QStringLiteral( "The expressions took longer than their time budget" );
}
