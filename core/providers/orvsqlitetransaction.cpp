#include "providers/orvsqlitetransaction.h"

#include <QAtomicInt>

#include <sqlite3.h>

#include "providers/orvsqlitedatabase.h"

OrvSqliteTransaction::OrvSqliteTransaction( OrvSqliteDatabase &db )
  : mDb( db )
{
  static QAtomicInt counter;
  mName = QStringLiteral( "orv_savepoint_%1" ).arg( counter.fetchAndAddRelaxed( 1 ) );
  mOutermost = mDb.handle() && sqlite3_get_autocommit( mDb.handle() );
  mActive = mDb.exec( QStringLiteral( "SAVEPOINT %1" ).arg( mName ), &mError );
}

OrvSqliteTransaction::~OrvSqliteTransaction()
{
  rollback();
}

bool OrvSqliteTransaction::commit( QString *error )
{
  if ( !mActive )
  {
    if ( error )
      *error = mError.isEmpty() ? QStringLiteral( "No transaction" ) : mError;
    return false;
  }
  if ( !mDb.exec( QStringLiteral( "RELEASE %1" ).arg( mName ), &mError ) )
  {
    if ( error )
      *error = mError;
    rollback();
    return false;
  }
  mActive = false;
  return true;
}

bool OrvSqliteTransaction::rollback( QString *error )
{
  if ( !mActive )
    return true;
  mActive = false;
  // A savepoint outside any transaction is rolled back as a transaction:
  // releasing it after ROLLBACK TO would commit, and mark the file as
  // changed (its change counter) although nothing in it is.
  // SQLite itself rolls the whole transaction back when a write fails for
  // want of room or on an I/O error: then nothing is left to take back.
  if ( mDb.handle() && sqlite3_get_autocommit( mDb.handle() ) )
    return true;
  QString why;
  const QString sql = mOutermost ? QStringLiteral( "ROLLBACK" ) : QStringLiteral( "ROLLBACK TO %1; RELEASE %1" ).arg( mName );
  if ( mDb.exec( sql, &why ) )
    return true;
  if ( error )
    *error = why;
  return false;
}
