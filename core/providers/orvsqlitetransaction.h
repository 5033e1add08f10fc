#ifndef ORVSQLITETRANSACTION_H
#define ORVSQLITETRANSACTION_H

#include <QString>

#include "runtime/orvo_core_export.h"

class OrvSqliteDatabase;

/**
 * A transaction guard: begins a savepoint (a transaction of its own
 * outside any, nested inside one), and rolls it back when it goes without
 * commit(). Every edit of a provider runs inside one, so that a failure
 * half-way leaves the database as it was.
 */
class ORVO_CORE_EXPORT OrvSqliteTransaction
{
  public:
    explicit OrvSqliteTransaction( OrvSqliteDatabase &db );
    ~OrvSqliteTransaction();
    OrvSqliteTransaction( const OrvSqliteTransaction & ) = delete;
    OrvSqliteTransaction &operator=( const OrvSqliteTransaction & ) = delete;

    //! Whether the savepoint began.
    bool isActive() const { return mActive; }
    //! Makes the changes permanent (within an outer transaction: part of it); false with \a error set when it cannot.
    bool commit( QString *error = nullptr );
    //! Undoes the changes made since the savepoint began; false with \a error set when it cannot.
    bool rollback( QString *error = nullptr );
    QString error() const { return mError; }

  private:
    OrvSqliteDatabase &mDb;
    QString mName;
    bool mActive = false;
    //! Whether the savepoint began a transaction (there was none around it).
    bool mOutermost = false;
    QString mError;
};

#endif
