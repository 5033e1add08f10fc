#include "providers/orvsqlitedatabase.h"

#include <mutex>

#include <QFileInfo>
#include <QList>

#include <sqlite3.h>
#include <spatialite.h>

#include "runtime/orvsqlitebusywait.h"

namespace
{
  // SQLite keeps memory statistics under one lock for the whole process:
  // every allocation of every connection takes it, and connections reading
  // side by side on several threads (render jobs drawing GeoPackage layers)
  // queue on it. Turned off while the library loads, before SQLite starts
  // (later it refuses the change, which does no harm).
  const int MEMORY_STATISTICS_OFF = sqlite3_config( SQLITE_CONFIG_MEMSTATUS, 0 );

  bool fileFunction( const char *name )
  {
    if ( !name )
      return false;
    const QByteArray n = QByteArray( name ).toLower();
    static const QList<QByteArray> names = { "load_extension", "blobfromfile", "blobtofile", "xb_loadxml",
                                             "xb_storexml", "readfile", "writefile", "edit", "fts3_tokenizer",
                                             "sqlproc_execute", "sqlproc_executeloop"
                                           };
    return n.startsWith( "import" ) || n.startsWith( "export" ) || names.contains( n );
  }

  int queryGuard( void *, int action, const char *, const char *arg2, const char *, const char * )
  {
    switch ( action )
    {
      case SQLITE_ATTACH:
      case SQLITE_DETACH:
      case SQLITE_PRAGMA:
        return SQLITE_DENY;
      case SQLITE_FUNCTION:
        return fileFunction( arg2 ) ? SQLITE_DENY : SQLITE_OK;
      default:
        return SQLITE_OK;
    }
  }
}

struct OrvSqliteDatabase::Guard
{
  //! Nesting of UserQuery scopes; changed with the connection's mutex held.
  int depth = 0;
  sqlite3_stmt *queryOnly = nullptr;
  sqlite3_stmt *writable = nullptr;

  ~Guard()
  {
    sqlite3_finalize( queryOnly );
    sqlite3_finalize( writable );
  }

  static int authorize( void *guard, int action, const char *arg1, const char *arg2, const char *arg3, const char *arg4 )
  {
    if ( static_cast<Guard *>( guard )->depth == 0 )
      return SQLITE_OK;
    return queryGuard( nullptr, action, arg1, arg2, arg3, arg4 );
  }
};

bool OrvSqliteDatabase::guardUserQueries( QString *error )
{
  if ( !mDb )
    return false;
  if ( mGuard )
    return true;
  std::unique_ptr<Guard> guard( new Guard );
  if ( sqlite3_prepare_v2( mDb, "PRAGMA query_only = 1", -1, &guard->queryOnly, nullptr ) != SQLITE_OK
       || sqlite3_prepare_v2( mDb, "PRAGMA query_only = 0", -1, &guard->writable, nullptr ) != SQLITE_OK )
  {
    if ( error )
      *error = errorMessage();
    return false;
  }
  mGuard = std::move( guard );
  sqlite3_set_authorizer( mDb, Guard::authorize, mGuard.get() );
  return true;
}

OrvSqliteDatabase::UserQuery::UserQuery( OrvSqliteDatabase *db )
{
  if ( !db || !db->mDb || !db->mGuard )
    return;
  mDb = db;
  sqlite3_mutex_enter( sqlite3_db_mutex( mDb->mDb ) );
  Guard *guard = mDb->mGuard.get();
  // The pragma runs before the scope counts: it is ours, not the user's.
  if ( guard->depth == 0 )
  {
    sqlite3_step( guard->queryOnly );
    sqlite3_reset( guard->queryOnly );
  }
  ++guard->depth;
}

OrvSqliteDatabase::UserQuery::~UserQuery()
{
  if ( !mDb )
    return;
  Guard *guard = mDb->mGuard.get();
  if ( --guard->depth == 0 )
  {
    sqlite3_step( guard->writable );
    sqlite3_reset( guard->writable );
  }
  sqlite3_mutex_leave( sqlite3_db_mutex( mDb->mDb ) );
}

void OrvSqliteDatabase::restrictToQueries()
{
  if ( !mDb )
    return;
  sqlite3_limit( mDb, SQLITE_LIMIT_ATTACHED, 0 );
  sqlite3_set_authorizer( mDb, queryGuard, nullptr );
}

OrvSqliteDatabase::OrvSqliteDatabase() = default;

OrvSqliteDatabase::~OrvSqliteDatabase()
{
  close();
}

bool OrvSqliteDatabase::open( const QString &path, OpenMode mode, bool spatialite, QString *error )
{
  close();
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch ( mode )
  {
    case ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Create:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  if ( path != QLatin1String( ":memory:" ) && mode != Create && !QFileInfo::exists( path ) )
  {
    if ( error )
      *error = QStringLiteral( "No such database file: %1" ).arg( path );
    return false;
  }
  // The path is a plain file name: URI file names are off for this call.
  int rc = sqlite3_open_v2( path.toUtf8().constData(), &mDb, flags, nullptr );
  if ( rc != SQLITE_OK && mode == ReadWrite && mDb )
  {
    sqlite3_close( mDb );
    mDb = nullptr;
    rc = sqlite3_open_v2( path.toUtf8().constData(), &mDb, SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY, nullptr );
  }
  if ( rc != SQLITE_OK )
  {
    if ( error )
      *error = QStringLiteral( "Cannot open %1: %2" ).arg( path, mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "out of memory" ) );
    close();
    return false;
  }
  sqlite3_extended_result_codes( mDb, 1 );
  OrvSqliteBusyWait::install( mDb, 5000 );
  // No statement of ours or of a user's may load code or write through the schema.
  sqlite3_db_config( mDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr );
  sqlite3_db_config( mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr );

  // Reading the schema tells a file that is not a database.
  char *msg = nullptr;
  rc = sqlite3_exec( mDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg );
  if ( rc != SQLITE_OK )
  {
    if ( error )
      *error = QStringLiteral( "Cannot read %1: %2" ).arg( path, QString::fromUtf8( msg ? msg : sqlite3_errmsg( mDb ) ) );
    sqlite3_free( msg );
    close();
    return false;
  }
  if ( spatialite )
  {
    static std::once_flag initialised;
    std::call_once( initialised, [] { spatialite_initialize(); } );
    mSpatialiteCache = spatialite_alloc_connection();
    spatialite_init_ex( mDb, mSpatialiteCache, 0 );
  }
  // Last: SpatiaLite's set-up sets a busy timeout of its own.
  OrvSqliteBusyWait::install( mDb, 5000 );
  return true;
}

void OrvSqliteDatabase::close()
{
  mGuard.reset();
  if ( mDb )
    sqlite3_close_v2( mDb );
  mDb = nullptr;
  if ( mSpatialiteCache )
    spatialite_cleanup_ex( mSpatialiteCache );
  mSpatialiteCache = nullptr;
}

bool OrvSqliteDatabase::isReadOnly() const
{
  return !mDb || sqlite3_db_readonly( mDb, "main" ) != 0;
}

bool OrvSqliteDatabase::exec( const QString &sql, QString *error )
{
  if ( !mDb )
  {
    if ( error )
      *error = QStringLiteral( "The database is not open" );
    return false;
  }
  char *msg = nullptr;
  if ( sqlite3_exec( mDb, sql.toUtf8().constData(), nullptr, nullptr, &msg ) != SQLITE_OK )
  {
    if ( error )
      *error = QString::fromUtf8( msg ? msg : sqlite3_errmsg( mDb ) );
    sqlite3_free( msg );
    return false;
  }
  return true;
}

QString OrvSqliteDatabase::errorMessage() const
{
  return mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "The database is not open" );
}

QString OrvSqliteDatabase::quotedIdentifier( const QString &name )
{
  QString quoted = name;
  quoted.replace( '"', QLatin1String( "\"\"" ) );
  return '"' + quoted + '"';
}
