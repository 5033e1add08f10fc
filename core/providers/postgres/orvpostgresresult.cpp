/*
 * Wraps a libpq result so that its status, messages and cell values come out as Qt types. The
 * constructor takes over the pointer, a move hands it on and leaves null behind, and the
 * destructor clears it, so a result is cleared once.
 */
#include "providers/postgres/orvpostgresresult.h"

OrvPostgresResult::OrvPostgresResult( PGresult *res, const QString &fallbackError )
  : mRes( res )
  , mFallbackError( fallbackError )
{
}

OrvPostgresResult::OrvPostgresResult( OrvPostgresResult &&other ) noexcept
  : mRes( other.mRes )
  , mFallbackError( std::move( other.mFallbackError ) )
{
  other.mRes = nullptr;
}

OrvPostgresResult &OrvPostgresResult::operator=( OrvPostgresResult &&other ) noexcept
{
  // Without this test, moving an object onto itself would clear the result and then keep the dead
  // pointer.
  if ( this != &other )
  {
    if ( mRes )
      PQclear( mRes );
    mRes = other.mRes;
    mFallbackError = std::move( other.mFallbackError );
    other.mRes = nullptr;
  }
  return *this;
}

OrvPostgresResult::~OrvPostgresResult()
{
  if ( mRes )
    PQclear( mRes );
}

bool OrvPostgresResult::ok() const
{
  // A null result counts as PGRES_FATAL_ERROR and fails here.
  const ExecStatusType s = status();
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_SINGLE_TUPLE;
}

QString OrvPostgresResult::error() const
{
  if ( !mRes )
    return mFallbackError.isEmpty() ? QStringLiteral( "no answer from the server" ) : mFallbackError;
  return QString::fromUtf8( PQresultErrorMessage( mRes ) ).trimmed();
}

QString OrvPostgresResult::sqlState() const
{
  if ( !mRes )
    return QString();
  const char *s = PQresultErrorField( mRes, PG_DIAG_SQLSTATE );
  return s ? QString::fromLatin1( s ) : QString();
}

QString OrvPostgresResult::text( int row, int col ) const
{
  if ( PQgetisnull( mRes, row, col ) )
    return QString();
  // SQL NULL gives a null string and empty text a non-null empty one; key conditions depend on the
  // difference.
  return QString::fromUtf8( PQgetvalue( mRes, row, col ), PQgetlength( mRes, row, col ) );
}

QByteArray OrvPostgresResult::bytes( int row, int col ) const
{
  if ( PQgetisnull( mRes, row, col ) )
    return QByteArray();
  return QByteArray( PQgetvalue( mRes, row, col ), PQgetlength( mRes, row, col ) );
}

QString OrvPostgresResult::columnName( int col ) const
{
  return QString::fromUtf8( PQfname( mRes, col ) );
}

qint64 OrvPostgresResult::affectedRows() const
{
  if ( !mRes )
    return 0;
  // Commands without a row count give an empty string, which converts to 0.
  return QByteArray( PQcmdTuples( mRes ) ).toLongLong();
}
