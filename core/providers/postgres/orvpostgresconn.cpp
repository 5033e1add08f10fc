#include "providers/postgres/orvpostgresconn.h"

#include <QRegularExpression>

#include "auth/orvauthmanager.h"
#include "runtime/orvthreadwait.h"

namespace
{
  //! libpq's notices go nowhere: the provider reports what matters itself.
  void ignoreNotice( void *, const char * ) {}
}

OrvPostgresConn::OrvPostgresConn( PGconn *conn, const QString &connInfo )
  : mConn( conn )
  , mConnInfo( connInfo )
{
  PQsetNoticeProcessor( mConn, ignoreNotice, nullptr );
}

OrvPostgresConn::~OrvPostgresConn()
{
  if ( mConn )
    PQfinish( mConn );
}

std::shared_ptr<OrvPostgresConn> OrvPostgresConn::connect( const QString &connInfo, QString &error )
{
  // An authentication configuration is expanded here only: the string with
  // the credentials is handed to libpq and kept nowhere.
  QString expanded = connInfo;
  if ( connInfo.contains( QLatin1String( "authcfg=" ) ) && !OrvAuthManager::instance()->expandConnectionString( expanded, QStringLiteral( "postgres" ) ) )
  {
    error = QStringLiteral( "the authentication configuration of the connection cannot be applied" );
    return nullptr;
  }
  const QByteArray info = expanded.toUtf8();
  if ( info.contains( '\0' ) )
  {
    error = QStringLiteral( "the connection string holds a NUL character" );
    return nullptr;
  }
  // A connection attempt never waits longer than this unless the string says otherwise.
  QByteArray withTimeout = info;
  const bool url = connInfo.startsWith( QLatin1String( "postgres://" ) ) || connInfo.startsWith( QLatin1String( "postgresql://" ) );
  if ( !url && !expanded.contains( QLatin1String( "connect_timeout" ) ) )
    withTimeout += " connect_timeout=10";
  PGconn *conn = PQconnectdb( withTimeout.constData() );
  if ( !conn )
  {
    error = QStringLiteral( "out of memory while connecting" );
    return nullptr;
  }
  if ( PQstatus( conn ) != CONNECTION_OK )
  {
    error = maskPassword( QString::fromUtf8( PQerrorMessage( conn ) ).trimmed() );
    PQfinish( conn );
    return nullptr;
  }
  std::shared_ptr<OrvPostgresConn> c( new OrvPostgresConn( conn, connInfo ) );
  // Text in and out is UTF-8; timestamps are read in ISO form.
  if ( !c->execCommand( QStringLiteral( "SET client_encoding TO 'UTF8'" ), &error )
       || !c->execCommand( QStringLiteral( "SET datestyle TO 'ISO'" ), &error ) )
    return nullptr;
  return c;
}

std::unique_lock<QRecursiveMutex> OrvPostgresConn::hold()
{
  OrvThreadWait::lock( mMutex );
  return std::unique_lock<QRecursiveMutex>( mMutex, std::adopt_lock );
}

OrvPostgresResult OrvPostgresConn::exec( const QString &sql, const OrvPostgresParams &params, bool binaryResult )
{
  if ( !params.ok() )
    return OrvPostgresResult( nullptr, params.error() );
  const QByteArray text = sql.toUtf8();
  if ( text.contains( '\0' ) )
    return OrvPostgresResult( nullptr, QStringLiteral( "the statement holds a NUL character" ) );
  // A statement may wait for a lock another session holds (a row, a table,
  // a commit), and that session's client may be a thread of this process
  // that needs the embedding runtime's lock to go on: it is given up while
  // the connection is taken and while the statement runs.
  const std::unique_lock<QRecursiveMutex> locker = hold();
  void *token = OrvThreadWait::suspend();
  PGresult *res = PQexecParams( mConn, text.constData(), params.count(), params.count() ? params.types() : nullptr,
                                params.count() ? params.values() : nullptr,
                                params.count() ? params.lengths() : nullptr,
                                params.count() ? params.formats() : nullptr, binaryResult ? 1 : 0 );
  OrvThreadWait::resume( token );
  if ( res )
    return OrvPostgresResult( res );
  return OrvPostgresResult( nullptr, maskPassword( QString::fromUtf8( PQerrorMessage( mConn ) ).trimmed() ) );
}

bool OrvPostgresConn::execCommand( const QString &sql, QString *error )
{
  OrvPostgresResult res = exec( sql );
  if ( !res.ok() && error )
    *error = res.error();
  return res.ok();
}

bool OrvPostgresConn::beginCopy( const QString &sql, QString *error )
{
  OrvPostgresResult res = exec( sql );
  if ( res.status() == PGRES_COPY_IN )
    return true;
  if ( error )
    *error = res.ok() ? QStringLiteral( "the statement started no COPY" ) : res.error();
  return false;
}

bool OrvPostgresConn::putCopyData( const QByteArray &data, QString *error )
{
  const std::unique_lock<QRecursiveMutex> locker = hold();
  if ( PQputCopyData( mConn, data.constData(), data.size() ) == 1 )
    return true;
  if ( error )
    *error = maskPassword( QString::fromUtf8( PQerrorMessage( mConn ) ).trimmed() );
  return false;
}

bool OrvPostgresConn::endCopy( QString *error, const QString &abortReason )
{
  const std::unique_lock<QRecursiveMutex> locker = hold();
  const QByteArray reason = abortReason.toUtf8();
  if ( PQputCopyEnd( mConn, abortReason.isEmpty() ? nullptr : reason.constData() ) != 1 )
  {
    if ( error )
      *error = maskPassword( QString::fromUtf8( PQerrorMessage( mConn ) ).trimmed() );
    return false;
  }
  // The COPY's own result, then null once it is all read.
  bool ok = true;
  while ( PGresult *r = PQgetResult( mConn ) )
  {
    OrvPostgresResult res( r );
    if ( !res.ok() )
    {
      if ( ok && error )
        *error = res.error();
      ok = false;
    }
  }
  return ok;
}

bool OrvPostgresConn::isOk() const
{
  return mConn && PQstatus( mConn ) == CONNECTION_OK;
}

bool OrvPostgresConn::isIdle() const
{
  return mConn && PQtransactionStatus( mConn ) == PQTRANS_IDLE;
}

void OrvPostgresConn::cancel()
{
  if ( PGcancel *c = PQgetCancel( mConn ) )
  {
    char buf[256];
    PQcancel( c, buf, sizeof buf );
    PQfreeCancel( c );
  }
}

int OrvPostgresConn::serverVersion() const
{
  return PQserverVersion( mConn );
}

QString OrvPostgresConn::quotedIdentifier( const QString &name )
{
  // As PQescapeIdentifier does it: double quotes around, each quote doubled.
  // A NUL would end the statement text early, so such a name quotes to
  // nothing and the statement built from it fails to parse.
  if ( name.contains( QChar( 0 ) ) )
    return QString();
  QString quoted = name;
  quoted.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
  return QLatin1Char( '"' ) + quoted + QLatin1Char( '"' );
}

QString OrvPostgresConn::quotedTableName( const QString &schema, const QString &table )
{
  if ( schema.isEmpty() )
    return quotedIdentifier( table );
  return quotedIdentifier( schema ) + QLatin1Char( '.' ) + quotedIdentifier( table );
}

QString OrvPostgresConn::maskPassword( const QString &text )
{
  // password=secret, password='se cret' or password = 'it''s' (libpq and URI forms).
  static const QRegularExpression re( QStringLiteral( "(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.|'')*'|[^\\s'&]+)" ),
                                      QRegularExpression::CaseInsensitiveOption );
  // postgresql://user:secret@host
  static const QRegularExpression url( QStringLiteral( "(postgres(?:ql)?://[^:/@\\s]*:)[^@\\s]*@" ) );
  QString masked = text;
  masked.replace( re, QStringLiteral( "\\1xxx" ) );
  masked.replace( url, QStringLiteral( "\\1xxx@" ) );
  return masked;
}
