#include "providers/orvsqlitetransaction.h"

#include <QAtomicInt>

#include "providers/orvsqlitedatabase.h"

OrvSqliteTransaction::OrvSqliteTransaction( OrvSqliteDatabase &db )
  : mDb( db )
{
  static QAtomicInt counter;
  mName = QStringLiteral( "orv_savepoint_%1" ).arg( counter.fetchAndAddRelaxed( 1 ) );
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

void OrvSqliteTransaction::rollback()
{
  if ( !mActive )
    return;
  mDb.exec( QStringLiteral( "ROLLBACK TO %1; RELEASE %1" ).arg( mName ) );
  mActive = false;
}
