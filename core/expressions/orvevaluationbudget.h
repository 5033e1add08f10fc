#ifndef ORVEVALUATIONBUDGET_H
#define ORVEVALUATIONBUDGET_H

#include <QString>

#include <memory>

#include "runtime/orvo_core_export.h"

/**
 * A deadline for the expressions evaluated on a thread while an object of
 * this class lives (a request of the map server gives its own). Evaluation
 * pays for its work as it goes: each evaluation and function call, and the
 * text that functions and operators read or build (one unit a call, one a
 * few hundred characters, and the rest of the text for each match of a
 * regular expression run over it); every so many units the clock is read.
 * Past the deadline every evaluation under the budget fails with error(),
 * on every thread the budget was handed to, and exceeded() says so.
 * Without a budget on the thread evaluation runs unbounded, as before.
 */
class ORVO_CORE_EXPORT OrvEvaluationBudget
{
  public:
    //! What the threads given one budget share.
    struct State;

    //! The calling thread's evaluations have \a milliseconds from now, until the object goes.
    explicit OrvEvaluationBudget( qint64 milliseconds );

    /**
     * The budget \a shared (from current() on the thread that hands work
     * over) for the calling thread, until the object goes. A null one
     * leaves the thread without a budget.
     */
    explicit OrvEvaluationBudget( const std::shared_ptr<State> &shared );

    ~OrvEvaluationBudget();

    OrvEvaluationBudget( const OrvEvaluationBudget & ) = delete;
    OrvEvaluationBudget &operator=( const OrvEvaluationBudget & ) = delete;

    //! Whether an evaluation under this budget ran past its deadline, on any thread.
    bool exceeded() const;

    //! The budget of the calling thread, to hand to threads that work for it; null when it has none.
    static std::shared_ptr<State> current();

    /**
     * Pays \a work units from the calling thread's budget: whether its
     * deadline has passed (always false without a budget).
     */
    static bool spend( qint64 work = 1 );

    //! \a work for reading \a characters of text.
    static qint64 textWork( qint64 characters ) { return 1 + characters / CHARACTERS_PER_UNIT; }

    //! The error of an evaluation past the deadline.
    static QString error();

    //! Characters of text one unit of work stands for.
    static const int CHARACTERS_PER_UNIT = 256;
    //! Units paid between two readings of the clock.
    static const int UNITS_PER_CHECK = 1024;

  private:
    std::shared_ptr<State> mState;
    State *mPrevious = nullptr;
    qint64 mPreviousCredit = 0;
};

#endif
