#ifndef ORVREADFAILURES_H
#define ORVREADFAILURES_H

#include <QString>

#include <memory>

#include "runtime/orvo_core_export.h"

/**
 * A record of the feature reads that failed (an iterator whose source gave
 * an error before its end, see OrvAbstractFeatureIterator::readError())
 * while an object of this class lives, on its thread and on the threads it
 * is handed to. A caller whose answer would be wrong with features missing
 * (the map server answering a request) watches for failures:
 *
 *   OrvReadFailures reads;
 *   ... read, draw, print ...
 *   if ( reads.occurred() ) report reads.first()...
 *
 * Work handed to another thread (drawing, reading ahead) takes the record
 * along: capture current() and make an OrvReadFailures of it there. Records
 * nest: a failure is noted in every record of the thread.
 */
class ORVO_CORE_EXPORT OrvReadFailures
{
  public:
    //! What the threads given one record share.
    struct State;

    //! Starts a record for the calling thread, until the object goes.
    OrvReadFailures();

    /**
     * The record \a shared (from current() on the thread that hands work
     * over) for the calling thread, until the object goes. A null one
     * leaves the thread without a record.
     */
    explicit OrvReadFailures( const std::shared_ptr<State> &shared );

    ~OrvReadFailures();

    OrvReadFailures( const OrvReadFailures & ) = delete;
    OrvReadFailures &operator=( const OrvReadFailures & ) = delete;

    //! Whether a read failed under this record, on any of its threads.
    bool occurred() const;

    //! The error of the first read that failed; empty when none did.
    QString first() const;

    //! The record of the calling thread, to hand to threads that work for it; null when it has none.
    static std::shared_ptr<State> current();

    //! Notes a failed read with its \a error in the calling thread's record, if it has one.
    static void note( const QString &error );

  private:
    std::shared_ptr<State> mState;
    const OrvReadFailures *mPrevious = nullptr;
};

#endif
