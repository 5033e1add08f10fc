/*
 * Runs SQL through SQLite's C interface: prepare() compiles the text and binds the values, and the
 * Statement it returns steps through the rows and finalizes itself. exec() and value() are built
 * on prepare(), and OrvAuthTransaction sends its BEGIN, COMMIT and ROLLBACK through exec(). A
 * failed prepare() gives a Statement without a handle, on which next() and exec() return false, so
 * a caller may use the result untested. Statements must be destroyed before their database, since
 * sqlite3_close() refuses a handle that still has some.
 */
#include "auth/orvauthdatabase.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>

#include "runtime/orvsqlitebusywait.h"

OrvAuthDatabase::Statement::Statement( sqlite3_stmt *stmt )
  : mStmt( stmt )
{
}

OrvAuthDatabase::Statement::~Statement()
{
  sqlite3_finalize( mStmt );
}

OrvAuthDatabase::Statement::Statement( Statement &&other ) noexcept
  : mStmt( other.mStmt )
  , mFailed( other.mFailed )
{
  // Leaves one owner of the handle: both destructors run, and finalizing null does nothing.
  other.mStmt = nullptr;
}

bool OrvAuthDatabase::Statement::next()
{
  if ( !mStmt || mFailed )
    return false;
  const int rc = sqlite3_step( mStmt );
  if ( rc == SQLITE_ROW )
    return true;
  // SQLITE_DONE is the normal end; other codes mark the statement failed, and it is not stepped
  // again. After a normal end, a further next() would make SQLite run the statement from the
  // start.
  mFailed = rc != SQLITE_DONE;
  return false;
}

bool OrvAuthDatabase::Statement::exec()
{
  while ( next() )
    ;
  return mStmt && !mFailed;
}

QString OrvAuthDatabase::Statement::text( int column ) const
{
  const unsigned char *t = sqlite3_column_text( mStmt, column );
  // The length is asked for after sqlite3_column_text(), which may convert the value and so change
  // it.
  return t ? QString::fromUtf8( reinterpret_cast<const char *>( t ), sqlite3_column_bytes( mStmt, column ) ) : QString();
}

qint64 OrvAuthDatabase::Statement::integer( int column ) const
{
  return sqlite3_column_int64( mStmt, column );
}

bool OrvAuthDatabase::Statement::isNull( int column ) const
{
  return sqlite3_column_type( mStmt, column ) == SQLITE_NULL;
}

OrvAuthDatabase::OrvAuthDatabase( const QString &path )
{
  // SQLite would create the file under the process's umask: it is made
  // private first, and SQLite gives its journals the file's mode.
  createPrivateFile( path );
  const int rc = sqlite3_open_v2( path.toUtf8().constData(), &mDb,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr );
  if ( rc != SQLITE_OK )
  {
    // A failed open usually still yields a handle, which carries the message and has to be closed
    // after it is read.
    mError = QString::fromUtf8( mDb ? sqlite3_errmsg( mDb ) : sqlite3_errstr( rc ) );
    sqlite3_close( mDb );
    mDb = nullptr;
    return;
  }
  OrvSqliteBusyWait::install( mDb, 5000 );
}

OrvAuthDatabase::~OrvAuthDatabase()
{
  sqlite3_close( mDb );
}

OrvAuthDatabase::Statement OrvAuthDatabase::prepare( const QString &sql, const QVariantList &values )
{
  sqlite3_stmt *stmt = nullptr;
  if ( !mDb || sqlite3_prepare_v2( mDb, sql.toUtf8().constData(), -1, &stmt, nullptr ) != SQLITE_OK )
  {
    mError = mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "database not open" );
    return Statement();
  }
  for ( int i = 0; i < values.size(); ++i )
  {
    const QVariant &v = values.at( i );
    int rc = SQLITE_OK;
    if ( v.isNull() )
      rc = sqlite3_bind_null( stmt, i + 1 );
    else if ( v.type() == QVariant::Int || v.type() == QVariant::LongLong || v.type() == QVariant::Bool )
      rc = sqlite3_bind_int64( stmt, i + 1, v.toLongLong() );
    else
    {
      const QByteArray text = v.toString().toUtf8();
      // SQLITE_TRANSIENT has SQLite copy the bytes, as text is gone at the end of this block.
      // Parameters count from 1, the list from 0.
      rc = sqlite3_bind_text( stmt, i + 1, text.constData(), text.size(), SQLITE_TRANSIENT );
    }
    if ( rc != SQLITE_OK )
    {
      sqlite3_finalize( stmt );
      return Statement();
    }
  }
  return Statement( stmt );
}

bool OrvAuthDatabase::exec( const QString &sql, const QVariantList &values )
{
  Statement stmt = prepare( sql, values );
  const bool ok = stmt.exec();
  if ( !ok && mDb )
  {
    mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
    // SQLite's words for a failed write ("disk I/O error") with the system's.
    if ( const int why = sqlite3_system_errno( mDb ) )
      mError += QStringLiteral( " (%1)" ).arg( QString::fromLocal8Bit( std::strerror( why ) ) );
  }
  return ok;
}

QVariant OrvAuthDatabase::value( const QString &sql, const QVariantList &values )
{
  Statement stmt = prepare( sql, values );
  if ( !stmt.next() || stmt.isNull( 0 ) )
    return QVariant();
  // Numbers come back as text too: a stored 42 gives "42".
  return stmt.text( 0 );
}

bool OrvAuthDatabase::createPrivateFile( const QString &path, bool *alreadyThere )
{
  const int fd = ::open( QFile::encodeName( path ).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600 );
  if ( alreadyThere )
    *alreadyThere = fd < 0 && errno == EEXIST;
  if ( fd < 0 )
    return false;
  ::close( fd );
  return true;
}

bool OrvAuthDatabase::backupTo( const QString &path, bool *alreadyThere )
{
  if ( alreadyThere )
    *alreadyThere = false;
  if ( !mDb || !createPrivateFile( path, alreadyThere ) )
    return false;
  sqlite3 *target = nullptr;
  if ( sqlite3_open_v2( path.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE, nullptr ) != SQLITE_OK )
  {
    sqlite3_close( target );
    return false;
  }
  sqlite3_backup *backup = sqlite3_backup_init( target, "main", mDb, "main" );
  bool ok = false;
  if ( backup )
  {
    ok = sqlite3_backup_step( backup, -1 ) == SQLITE_DONE;
    // The backup is finished even after a failed step, which frees it; hence the call stands left
    // of &&.
    ok = sqlite3_backup_finish( backup ) == SQLITE_OK && ok;
  }
  ok = sqlite3_close( target ) == SQLITE_OK && ok;
  if ( !ok )
    QFile::remove( path );
  return ok;
}

OrvAuthTransaction::OrvAuthTransaction( OrvAuthDatabase &db )
  : mDb( db )
{
  // IMMEDIATE takes the write lock at once. Inside a running transaction BEGIN fails, so mActive
  // stays false and the outer one is left alone.
  mActive = mDb.exec( QStringLiteral( "BEGIN IMMEDIATE" ) );
}

OrvAuthTransaction::~OrvAuthTransaction()
{
  if ( mActive )
    mDb.exec( QStringLiteral( "ROLLBACK" ) );
}

bool OrvAuthTransaction::commit()
{
  if ( !mActive )
    return false;
  // Cleared first so that the destructor does not roll back again; a failed COMMIT can leave the
  // transaction open, so it is ended below.
  mActive = false;
  if ( mDb.exec( QStringLiteral( "COMMIT" ) ) )
    return true;
  mDb.exec( QStringLiteral( "ROLLBACK" ) );
  return false;
}
