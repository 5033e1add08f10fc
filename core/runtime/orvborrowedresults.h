#ifndef ORVBORROWEDRESULTS_H
#define ORVBORROWEDRESULTS_H

#include <QPair>
#include <QVector>

#include "runtime/orvo_core_export.h"

/**
 * Objects that an override written in a script returns without giving them
 * away (a symbol for a feature, a sub-symbol) belong to the script. The
 * bindings keep each one until the next call of the same override on the
 * same object, which is as long as most callers use it. A caller that holds
 * such results across calls (symbols gathered for every feature before any
 * is drawn) opens a scope for as long as it holds them: while a scope is
 * open on a thread, the bindings hand it every result they keep on that
 * thread, and the scope lets them go when it closes.
 *
 *   OrvBorrowedResults kept;
 *   ... gather symbols, draw them ...
 *   // the symbols may go here
 */
class ORVO_CORE_EXPORT OrvBorrowedResults
{
  public:
    //! Lets a kept result go; the bindings give it with each result.
    typedef void ( *Release )( void *result );

    //! Opens a scope on this thread (inside any open before).
    OrvBorrowedResults();
    //! Closes the scope: every result it was given is let go.
    ~OrvBorrowedResults();

    OrvBorrowedResults( const OrvBorrowedResults & ) = delete;
    OrvBorrowedResults &operator=( const OrvBorrowedResults & ) = delete;

    //! The innermost scope open on this thread, or null.
    static OrvBorrowedResults *current();

    //! Keeps \a result until the scope closes, then calls \a release with it.
    void keep( void *result, Release release );

  private:
    OrvBorrowedResults *mOuter = nullptr;
    QVector<QPair<void *, Release>> mKept;
};

#endif // ORVBORROWEDRESULTS_H
