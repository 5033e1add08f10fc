#include "providers/spatialite/orvspatialitetransaction.h"

#include <QFileInfo>

#include <sqlite3.h>

#include "providers/orvdatasourceuri.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "runtime/orvsqlitebusywait.h"

OrvSpatialiteTransaction::OrvSpatialiteTransaction( const QString &connString )
  : OrvTransaction( connString, QStringLiteral( "spatialite" ) )
{
}

OrvSpatialiteTransaction::~OrvSpatialiteTransaction()
{
  // A transaction that goes while it runs is rolled back.
  detachLayers();
  if ( mDb )
    mDb->exec( QStringLiteral( "ROLLBACK" ) );
  end();
}

QString OrvSpatialiteTransaction::databasePath( const QString &connString )
{
  QString path = connString;
  if ( connString.contains( QLatin1String( "dbname=" ) ) )
    path = OrvDataSourceURI( connString ).database();
  const QFileInfo info( path );
  return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

bool OrvSpatialiteTransaction::isOfDatabase( const QString &path ) const
{
  return databasePath( path ) == databasePath( connectionString() );
}

int OrvSpatialiteTransaction::progress( void *transaction )
{
  // A statement of the caller's that runs past the timeout is interrupted.
  OrvSpatialiteTransaction *t = static_cast<OrvSpatialiteTransaction *>( transaction );
  return t->mStatementTimeout > 0 && t->mStatementTimer.isValid() && t->mStatementTimer.elapsed() > t->mStatementTimeout * 1000LL;
}

bool OrvSpatialiteTransaction::beginTransaction( QString &error, int statementTimeout )
{
  const QString path = databasePath( connectionString() );
  auto db = std::make_shared<OrvSqliteDatabase>();
  if ( !db->open( path, OrvSqliteDatabase::ReadWrite, true, &error ) )
    return false;
  if ( db->isReadOnly() )
  {
    error = tr( "The database %1 is read-only" ).arg( path );
    return false;
  }
  mStatementTimeout = statementTimeout;
  if ( statementTimeout > 0 )
    OrvSqliteBusyWait::install( db->handle(), statementTimeout * 1000 );
  // Subset strings of the layers run on this connection: guarded.
  if ( !db->guardUserQueries( &error )
       || !db->exec( QStringLiteral( "PRAGMA foreign_keys = ON" ), &error )
       || !db->exec( QStringLiteral( "BEGIN IMMEDIATE" ), &error ) )
    return false;
  sqlite3_progress_handler( db->handle(), 1000, &OrvSpatialiteTransaction::progress, this );
  mDb = db;
  return true;
}

void OrvSpatialiteTransaction::end()
{
  if ( mDb )
    sqlite3_progress_handler( mDb->handle(), 0, nullptr, nullptr );
  mStatementTimer.invalidate();
  // Readers that still hold the connection keep it open until they finish.
  mDb.reset();
}

bool OrvSpatialiteTransaction::commitTransaction( QString &error )
{
  if ( !mDb )
    return false;
  if ( !mDb->exec( QStringLiteral( "COMMIT" ), &error ) )
  {
    // SQLite keeps a transaction whose commit failed (a deferred foreign
    // key, a busy file): it is rolled back, as a refused commit is.
    if ( sqlite3_get_autocommit( mDb->handle() ) == 0 )
      mDb->exec( QStringLiteral( "ROLLBACK" ) );
    end();
    return false;
  }
  end();
  return true;
}

bool OrvSpatialiteTransaction::rollbackTransaction( QString &error )
{
  if ( !mDb )
    return false;
  const bool ok = mDb->exec( QStringLiteral( "ROLLBACK" ), &error );
  end();
  return ok;
}

bool OrvSpatialiteTransaction::executeSql( const QString &sql, QString &error )
{
  if ( !mDb )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  // The caller's own SQL, one statement, run as it is: inside a savepoint,
  // so that a failing statement leaves the transaction as it was.
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt *stmt = nullptr;
  const char *tail = nullptr;
  if ( sqlite3_prepare_v2( mDb->handle(), utf8.constData(), utf8.size(), &stmt, &tail ) != SQLITE_OK )
  {
    error = mDb->errorMessage();
    return false;
  }
  std::unique_ptr<sqlite3_stmt, int ( * )( sqlite3_stmt * )> guard( stmt, sqlite3_finalize );
  if ( tail && !QString::fromUtf8( tail ).trimmed().isEmpty() )
  {
    error = tr( "Only one statement can run at a time" );
    return false;
  }
  if ( !stmt )
    return true;  // nothing but white space or a comment
  if ( !mDb->exec( QStringLiteral( "SAVEPOINT orvo_sql" ), &error ) )
    return false;
  mStatementTimer.start();
  int rc;
  while ( ( rc = sqlite3_step( stmt ) ) == SQLITE_ROW )
    ;
  mStatementTimer.invalidate();
  if ( rc != SQLITE_DONE )
  {
    error = rc == SQLITE_INTERRUPT ? tr( "The statement ran longer than the timeout and was cancelled" ) : mDb->errorMessage();
    guard.reset();
    mDb->exec( QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_sql; RELEASE SAVEPOINT orvo_sql" ) );
    return false;
  }
  guard.reset();
  const bool released = mDb->exec( QStringLiteral( "RELEASE SAVEPOINT orvo_sql" ), &error );
  providersDataChanged();
  return released;
}

bool OrvSpatialiteTransaction::runOwnStatement( const QString &sql, QString &error )
{
  if ( !mDb )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  return mDb->exec( sql, &error );
}

bool OrvSpatialiteTransaction::checkDeferredConstraints( QString &error )
{
  if ( !mDb )
    return true;
  // SQLite counts the deferred foreign key violations of the transaction.
  int current = 0;
  int highest = 0;
  if ( sqlite3_db_status( mDb->handle(), SQLITE_DBSTATUS_DEFERRED_FKS, &current, &highest, 0 ) == SQLITE_OK && current > 0 )
  {
    error = tr( "FOREIGN KEY constraint failed" );
    return false;
  }
  return true;
}
