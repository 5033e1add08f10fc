/*
 * Wraps one sqlite3_stmt from compiling to finalising, with Qt types for parameters and columns.
 * The order of use is prepare(), bind(), then step() or exec(), with columns read while a row is
 * current. mStmt is either null or a live statement that this object finalises. A statement that
 * failed to prepare can still be called: it reports failure or gives empty values, and mError
 * keeps the reason from prepare(), so a caller may check once, after exec().
 */
#include "providers/orvsqlitestatement.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

OrvSqliteStatement::OrvSqliteStatement( sqlite3 *db, const QString &sql )
{
  prepare( db, sql );
}

OrvSqliteStatement::~OrvSqliteStatement()
{
  finalize();
}

OrvSqliteStatement::OrvSqliteStatement( OrvSqliteStatement &&other ) noexcept
  : mDb( other.mDb )
  , mStmt( other.mStmt )
  , mError( other.mError )
{
  // The source keeps no statement, so its destructor has nothing to finalise and the handle is
  // finalised once.
  other.mStmt = nullptr;
}

OrvSqliteStatement &OrvSqliteStatement::operator=( OrvSqliteStatement &&other ) noexcept
{
  // Without this test a self-assignment would finalise the very statement it is about to keep.
  if ( this != &other )
  {
    finalize();
    mDb = other.mDb;
    mStmt = other.mStmt;
    mError = other.mError;
    other.mStmt = nullptr;
  }
  return *this;
}

void OrvSqliteStatement::finalize()
{
  if ( mStmt )
    sqlite3_finalize( mStmt );
  // Cleared so that a second call, as when the destructor follows a failed prepare(), does
  // nothing.
  mStmt = nullptr;
}

bool OrvSqliteStatement::prepare( sqlite3 *db, const QString &sql )
{
  finalize();
  mDb = db;
  mError.clear();
  if ( !db )
  {
    mError = QStringLiteral( "The database is not open" );
    return false;
  }
  // tail will point into this array, so it has to live until the second prepare below is done.
  const QByteArray text = sql.toUtf8();
  const char *tail = nullptr;
  if ( sqlite3_prepare_v2( db, text.constData(), text.size(), &mStmt, &tail ) != SQLITE_OK )
  {
    mError = QString::fromUtf8( sqlite3_errmsg( db ) );
    finalize();
    return false;
  }
  // Empty or comment-only SQL gives SQLITE_OK but no statement.
  if ( !mStmt )
  {
    mError = QStringLiteral( "No statement to run" );
    return false;
  }
  // Only one statement: anything after it but blanks and comments is refused.
  sqlite3_stmt *next = nullptr;
  const char *rest = tail;
  // For "SELECT 1; -- done" the rest compiles to nothing and is accepted. For "SELECT 1; SELECT 2"
  // next is set, and for "SELECT 1; junk" compiling fails; both go on to the refusal.
  if ( rest && *rest && sqlite3_prepare_v2( db, rest, -1, &next, &tail ) == SQLITE_OK && !next )
    return true;
  if ( next || ( rest && *rest ) )
  {
    // Finalising null does nothing, which covers a rest that did not compile.
    sqlite3_finalize( next );
    mError = QStringLiteral( "Only one statement may be given" );
    finalize();
    return false;
  }
  return true;
}

bool OrvSqliteStatement::bind( int index, const QVariant &value )
{
  if ( !mStmt )
    return false;
  int rc;
  // A null QString ends here as NULL; an empty one that is not null goes on and is stored as ''.
  if ( !value.isValid() || value.isNull() )
    rc = sqlite3_bind_null( mStmt, index );
  else
  {
    switch ( value.type() )
    {
      case QVariant::Bool:
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
        rc = sqlite3_bind_int64( mStmt, index, value.toLongLong() );
        break;
      case QVariant::ULongLong:
        // SQLite integers are signed 64-bit: 9223372036854775807 still fits and stays exact, while
        // anything larger goes in as a double and may be rounded.
        rc = value.toULongLong() > static_cast<qulonglong>( std::numeric_limits<qint64>::max() )
             ? sqlite3_bind_double( mStmt, index, value.toDouble() )
             : sqlite3_bind_int64( mStmt, index, value.toLongLong() );
        break;
      case QVariant::Double:
        rc = sqlite3_bind_double( mStmt, index, value.toDouble() );
        break;
      case QVariant::ByteArray:
        return bindBlob( index, value.toByteArray() );
      case QVariant::Date:
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, which is needed because the
        // temporary byte array is gone right after it.
        rc = sqlite3_bind_text( mStmt, index, value.toDate().toString( Qt::ISODate ).toUtf8().constData(), -1, SQLITE_TRANSIENT );
        break;
      case QVariant::Time:
        rc = sqlite3_bind_text( mStmt, index, value.toTime().toString( Qt::ISODateWithMs ).toUtf8().constData(), -1, SQLITE_TRANSIENT );
        break;
      case QVariant::DateTime:
        rc = sqlite3_bind_text( mStmt, index, value.toDateTime().toString( Qt::ISODateWithMs ).toUtf8().constData(), -1, SQLITE_TRANSIENT );
        break;
      default:
      {
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text( mStmt, index, text.constData(), text.size(), SQLITE_TRANSIENT );
        break;
      }
    }
  }
  if ( rc != SQLITE_OK )
  {
    mError = QString::fromUtf8( sqlite3_errstr( rc ) );
    return false;
  }
  return true;
}

bool OrvSqliteStatement::bindBlob( int index, const QByteArray &blob )
{
  if ( !mStmt )
    return false;
  // A null array binds NULL, an empty one that is not null a blob of zero bytes.
  const int rc = blob.isNull() ? sqlite3_bind_null( mStmt, index )
                 : sqlite3_bind_blob64( mStmt, index, blob.constData(), static_cast<sqlite3_uint64>( blob.size() ), SQLITE_TRANSIENT );
  if ( rc != SQLITE_OK )
  {
    mError = QString::fromUtf8( sqlite3_errstr( rc ) );
    return false;
  }
  return true;
}

bool OrvSqliteStatement::bindNull( int index )
{
  return mStmt && sqlite3_bind_null( mStmt, index ) == SQLITE_OK;
}

int OrvSqliteStatement::step()
{
  if ( !mStmt )
    return SQLITE_MISUSE;
  const int rc = sqlite3_step( mStmt );
  // The message is copied at once, since the next call on the connection may replace it.
  if ( rc != SQLITE_ROW && rc != SQLITE_DONE )
    mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
  return rc;
}

bool OrvSqliteStatement::exec()
{
  int rc;
  while ( ( rc = step() ) == SQLITE_ROW )
    ;
  // The outcome is already in rc and mError, so the reset cannot hide it. It also ends the
  // statement's hold on the database and lets it be bound and run again.
  reset();
  return rc == SQLITE_DONE;
}

void OrvSqliteStatement::reset()
{
  if ( mStmt )
    sqlite3_reset( mStmt );
}

int OrvSqliteStatement::columnCount() const
{
  return mStmt ? sqlite3_column_count( mStmt ) : 0;
}

QString OrvSqliteStatement::columnName( int column ) const
{
  return mStmt ? QString::fromUtf8( sqlite3_column_name( mStmt, column ) ) : QString();
}

int OrvSqliteStatement::columnType( int column ) const
{
  return mStmt ? sqlite3_column_type( mStmt, column ) : SQLITE_NULL;
}

bool OrvSqliteStatement::columnIsNull( int column ) const
{
  return columnType( column ) == SQLITE_NULL;
}

QVariant OrvSqliteStatement::columnValue( int column ) const
{
  // The type is read before the value, because sqlite3_column_type() is undefined once the value
  // has been converted.
  switch ( columnType( column ) )
  {
    case SQLITE_INTEGER:
      return QVariant( static_cast<qlonglong>( sqlite3_column_int64( mStmt, column ) ) );
    case SQLITE_FLOAT:
      return QVariant( sqlite3_column_double( mStmt, column ) );
    case SQLITE_TEXT:
      return QVariant( columnText( column ) );
    case SQLITE_BLOB:
      return QVariant( columnBlob( column ) );
    default:
      return QVariant();
  }
}

qint64 OrvSqliteStatement::columnInt64( int column ) const
{
  // NULL gives 0 as well; columnIsNull() tells the two apart.
  return mStmt ? sqlite3_column_int64( mStmt, column ) : 0;
}

double OrvSqliteStatement::columnDouble( int column ) const
{
  return mStmt ? sqlite3_column_double( mStmt, column ) : 0.0;
}

QString OrvSqliteStatement::columnText( int column ) const
{
  if ( !mStmt )
    return QString();
  // Text first, then size: sqlite3_column_text() may convert the value, and the byte count must be
  // that of the UTF-8 result.
  const unsigned char *text = sqlite3_column_text( mStmt, column );
  const int size = sqlite3_column_bytes( mStmt, column );
  return text ? QString::fromUtf8( reinterpret_cast<const char *>( text ), size ) : QString();
}

QByteArray OrvSqliteStatement::columnBlob( int column ) const
{
  if ( !mStmt )
    return QByteArray();
  const void *blob = sqlite3_column_blob( mStmt, column );
  const int size = sqlite3_column_bytes( mStmt, column );
  // SQLite gives a null pointer for a blob of zero bytes. The array returned for it is empty but
  // not null, so bindBlob() would write it back as a blob and not as NULL.
  return blob ? QByteArray( static_cast<const char *>( blob ), size ) : QByteArray( "" );
}
