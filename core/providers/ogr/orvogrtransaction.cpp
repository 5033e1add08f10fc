/*
 * Runs one SQLite transaction on a database file, through a data set of its own that is opened for
 * update at the start. Beginning fills mDs, and committing or rolling back empties it, so an empty
 * mDs means that nothing is running. SQL text goes through run(), which turns GDAL's error state
 * into a result; once the data set is in mDs, its mutex is held around each use. Ending the
 * transaction marks the file changed, so that layers can ask for a data set opened since.
 */
#include "providers/ogr/orvogrtransaction.h"
#include "providers/ogr/orvogrproviderdatasets.h"
#include "runtime/orvthreadwait.h"

#include <QFileInfo>

#include <sqlite3.h>

OrvOgrTransaction::OrvOgrTransaction( const QString &connString )
  : OrvTransaction( connString, QStringLiteral( "ogr" ) )
{
}

OrvOgrTransaction::~OrvOgrTransaction()
{
  // A transaction that goes while it runs is rolled back: closing the
  // connection in the middle of its transaction does that.
  detachLayers();
  // mDs is empty once a commit or rollback was tried, whatever came of it, so neither is followed
  // by a second rollback here.
  if ( mDs )
  {
    OrvThreadWait::Locker<QRecursiveMutex> locker( &mDs->mutex );
    OrvOgrErrorTrap trap;
    GDALDatasetRollbackTransaction( mDs->ds.get() );
  }
}

// Cuts the connection string at the first '|': "/data/a.gpkg|x" gives "/data/a.gpkg". Links are
// resolved as in the keys of the shared data sets, so that changed() marks the same file.
QString OrvOgrTransaction::filePath( const QString &connString )
{
  const QFileInfo info( connString.section( QLatin1Char( '|' ), 0, 0 ) );
  return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

bool OrvOgrTransaction::run( GDALDatasetH ds, const QString &sql, QString *error )
{
  OrvOgrErrorTrap trap;
  // An error left by an earlier call would otherwise count as this statement's failure.
  CPLErrorReset();
  OGRLayerH result = GDALDatasetExecuteSQL( ds, sql.toUtf8().constData(), nullptr, nullptr );
  // A null result is normal for a statement that returns no rows, so success is judged by the
  // error type instead.
  if ( result )
    GDALDatasetReleaseResultSet( ds, result );
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    if ( error )
      *error = trap.message();
    return false;
  }
  return true;
}

bool OrvOgrTransaction::beginTransaction( QString &error, int statementTimeout )
{
  Q_UNUSED( statementTimeout )
  OrvOgrUtils::registerDrivers();
  auto shared = std::make_shared<OrvOgrSharedDataset>();
  shared->path = filePath( connectionString() );
  OrvOgrErrorTrap trap;
  // The SQLite-based drivers: one file, one SQLite transaction, and feature
  // ids that are row ids, the same inside the transaction and after it.
  const char *const drivers[] = { "GPKG", "SQLite", nullptr };
  shared->ds.reset( OrvOgrUtils::openWaitingAside( shared->path, GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers ) );
  if ( !shared->ds )
  {
    const QString why = trap.message();
    error = tr( "Cannot open %1 as a GeoPackage or SQLite database for writing%2" ).arg( shared->path, why.isEmpty() ? QString() : QStringLiteral( ": " ) + why );
    return false;
  }
  if ( !run( shared->ds.get(), QStringLiteral( "PRAGMA foreign_keys = ON" ), &error ) )
    return false;
  if ( GDALDatasetStartTransaction( shared->ds.get(), FALSE ) != OGRERR_NONE )
  {
    error = tr( "Cannot begin a transaction on %1: %2" ).arg( shared->path, trap.message() );
    return false;
  }
  // Set last, so a begin that fails part way leaves no half-open transaction behind; the local
  // pointer closes the file.
  mDs = shared;
  return true;
}

bool OrvOgrTransaction::commitTransaction( QString &error )
{
  if ( !mDs )
    return false;
  // Declared before the locker, so the mutex is unlocked before the data set that contains it can
  // be destroyed.
  std::shared_ptr<OrvOgrSharedDataset> ds = std::move( mDs );
  OrvThreadWait::Locker<QRecursiveMutex> locker( &ds->mutex );
  OrvOgrErrorTrap trap;
  // The layers that leave the transaction read the file again.
  OrvOgrProviderDatasets::changed( ds->path );
  if ( GDALDatasetCommitTransaction( ds->ds.get() ) != OGRERR_NONE )
  {
    error = trap.message();
    if ( error.isEmpty() )
      error = tr( "The transaction could not be committed" );
    // What the database kept of the refused transaction goes.
    run( ds->ds.get(), QStringLiteral( "ROLLBACK" ) );
    return false;
  }
  return true;
}

bool OrvOgrTransaction::rollbackTransaction( QString &error )
{
  if ( !mDs )
    return false;
  std::shared_ptr<OrvOgrSharedDataset> ds = std::move( mDs );
  OrvThreadWait::Locker<QRecursiveMutex> locker( &ds->mutex );
  OrvOgrErrorTrap trap;
  OrvOgrProviderDatasets::changed( ds->path );
  if ( GDALDatasetRollbackTransaction( ds->ds.get() ) != OGRERR_NONE )
  {
    error = trap.message();
    return false;
  }
  return true;
}

bool OrvOgrTransaction::executeSql( const QString &sql, QString &error )
{
  if ( !mDs )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  // One statement of the caller's own, run as it is, in a savepoint so
  // that a failing statement leaves the transaction as it was.
  QChar quote;
  // Looks for a ';' outside quotes with more text after it. "DELETE FROM t;" passes, "DELETE FROM
  // t; DELETE FROM u" is refused. A doubled quote closes and reopens the string, so 'a'';b' stays
  // one literal.
  for ( int i = 0; i < sql.size(); ++i )
  {
    const QChar c = sql.at( i );
    if ( !quote.isNull() )
    {
      if ( c == quote )
        quote = QChar();
    }
    else if ( c == '\'' || c == '"' )
      quote = c;
    else if ( c == ';' && !sql.mid( i + 1 ).trimmed().isEmpty() )
    {
      error = tr( "Only one statement can run at a time" );
      return false;
    }
  }
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mDs->mutex );
  GDALDatasetH ds = mDs->ds.get();
  if ( !run( ds, QStringLiteral( "SAVEPOINT orvo_sql" ), &error ) )
    return false;
  if ( !run( ds, sql, &error ) )
  {
    // Rolling back to a savepoint leaves it on the stack; the release removes it.
    run( ds, QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_sql" ) );
    run( ds, QStringLiteral( "RELEASE SAVEPOINT orvo_sql" ) );
    return false;
  }
  const bool released = run( ds, QStringLiteral( "RELEASE SAVEPOINT orvo_sql" ), &error );
  // Unlocked before the providers are told, so that what they do in answer does not run under this
  // lock.
  locker.unlock();
  providersDataChanged();
  return released;
}

// Unlike executeSql(), adds no savepoint and tells no provider, so the caller sees to both where
// they are needed.
bool OrvOgrTransaction::runOwnStatement( const QString &sql, QString &error )
{
  if ( !mDs )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mDs->mutex );
  return run( mDs->ds.get(), sql, &error );
}

// Finds violations while the transaction can still be mended, before a commit is refused for them.
// Where SQLite's count cannot be had, the check passes and the commit decides.
bool OrvOgrTransaction::checkDeferredConstraints( QString &error )
{
  if ( !mDs )
    return true;
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mDs->mutex );
  // The GeoPackage's SQLite connection counts the deferred foreign key
  // violations of the transaction.
  sqlite3 *db = OrvOgrUtils::sqliteHandle( mDs->ds.get() );
  int current = 0;
  int highest = 0;
  if ( db && sqlite3_db_status( db, SQLITE_DBSTATUS_DEFERRED_FKS, &current, &highest, 0 ) == SQLITE_OK && current > 0 )
  {
    error = tr( "FOREIGN KEY constraint failed" );
    return false;
  }
  return true;
}
