#include "providers/postgres/orvpostgrestransaction.h"

#include "providers/orvdatasourceuri.h"

OrvPostgresTransaction::OrvPostgresTransaction( const QString &connString )
  : OrvTransaction( connString, QStringLiteral( "postgres" ) )
{
}

OrvPostgresTransaction::~OrvPostgresTransaction()
{
  // A transaction that goes while it runs is rolled back.
  detachLayers();
  if ( mConn )
    mConn->execCommand( QStringLiteral( "ROLLBACK" ) );
}

bool OrvPostgresTransaction::beginTransaction( QString &error, int statementTimeout )
{
  // The connection string may be a whole data source URI: its connection part is taken.
  const QString connInfo = OrvDataSourceURI( connectionString() ).connectionInfo( false );
  OrvPostgresConnPtr conn = OrvPostgresConn::connect( connInfo.isEmpty() ? connectionString() : connInfo, error );
  if ( !conn )
    return false;
  if ( !conn->execCommand( QStringLiteral( "BEGIN" ), &error ) )
    return false;
  if ( statementTimeout > 0
       && !conn->execCommand( QStringLiteral( "SET LOCAL statement_timeout = %1" ).arg( qint64( statementTimeout ) * 1000 ), &error ) )
    return false;
  mConn = conn;
  return true;
}

bool OrvPostgresTransaction::commitTransaction( QString &error )
{
  if ( !mConn )
    return false;
  OrvPostgresResult res = mConn->exec( QStringLiteral( "COMMIT" ) );
  mConn.reset();
  if ( !res.ok() )
  {
    error = res.error();
    return false;
  }
  // COMMIT of an aborted transaction answers ROLLBACK, without an error.
  if ( QByteArray( PQcmdStatus( res.handle() ) ) != "COMMIT" )
  {
    error = tr( "The transaction had failed and was rolled back by the database" );
    return false;
  }
  return true;
}

bool OrvPostgresTransaction::rollbackTransaction( QString &error )
{
  if ( !mConn )
    return false;
  const bool ok = mConn->execCommand( QStringLiteral( "ROLLBACK" ), &error );
  mConn.reset();
  return ok;
}

bool OrvPostgresTransaction::executeSql( const QString &sql, QString &error )
{
  if ( !mConn )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  // The caller's own SQL, run as it is: inside a savepoint, so that a
  // failing statement does not abort the layers' transaction.
  auto locker = mConn->hold();
  if ( !mConn->execCommand( QStringLiteral( "SAVEPOINT orvo_sql" ), &error ) )
    return false;
  OrvPostgresResult res = mConn->exec( sql );
  if ( !res.ok() )
  {
    error = res.error();
    mConn->execCommand( QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_sql" ) );
    mConn->execCommand( QStringLiteral( "RELEASE SAVEPOINT orvo_sql" ) );
    return false;
  }
  const bool released = mConn->execCommand( QStringLiteral( "RELEASE SAVEPOINT orvo_sql" ), &error );
  locker.unlock();
  providersDataChanged();
  return released;
}

bool OrvPostgresTransaction::runOwnStatement( const QString &sql, QString &error )
{
  if ( !mConn )
  {
    error = tr( "The transaction has not begun" );
    return false;
  }
  auto locker = mConn->hold();
  return mConn->execCommand( sql, &error );
}

bool OrvPostgresTransaction::checkDeferredConstraints( QString &error )
{
  if ( !mConn )
    return true;
  // The deferred checks run now, in a savepoint: a failing one is undone
  // and the transaction goes on as it was.
  auto locker = mConn->hold();
  // Without a working connection there is nothing to check: the commit
  // itself fails and says why.
  if ( !mConn->execCommand( QStringLiteral( "SAVEPOINT orvo_check" ) ) )
    return true;
  if ( !mConn->execCommand( QStringLiteral( "SET CONSTRAINTS ALL IMMEDIATE" ), &error ) )
  {
    mConn->execCommand( QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_check" ) );
    mConn->execCommand( QStringLiteral( "RELEASE SAVEPOINT orvo_check" ) );
    return false;
  }
  return mConn->execCommand( QStringLiteral( "RELEASE SAVEPOINT orvo_check" ), &error );
}
