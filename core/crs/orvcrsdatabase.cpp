/*
 * Stores and finds CRS records in two SQLite files: a system database filled from PROJ's own, and
 * a user database. A lookup opens a short-lived connection, selects a single row and copies it
 * into the caller's record; lookups in the system database first make sure that it exists, which
 * may run a full sync(). sync() and addUserCrs() are the two writers, and each works in one
 * transaction, so a failed write is rolled back as a whole. Paths and kept records are shared
 * between threads, each group behind its own mutex.
 */
#include "crs/orvcrsdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <proj.h>
#include <sqlite3.h>

#include "runtime/orvconstants.h"
#include "runtime/orvsqlitebusywait.h"
#include "crs/orvprojcontext.h"

namespace
{
  // Guards the two paths and sCheckedSrsDb. It is not recursive, and srsDbFilePath() locks it, so
  // code holding it must not call that method.
  QMutex sPathMutex;
  QString sSrsDbPath;
  QString sUserDbPath;
  // The system database paths known to exist and hold the table.
  QString sCheckedSrsDb;

  // Records of the system database found by authority, by database path and
  // authority id: a server names the same few CRSs in every request, and a
  // lookup opens the database. Emptied when the database is synchronised.
  QMutex sRecordMutex;
  QHash<QString, OrvCrsRecord> sRecordsByAuthority;
  // When the table is full nothing is evicted: further records are read from the database on each
  // request until sync() empties the table.
  const int MAX_KEPT_RECORDS = 4096;

  QString dataDir()
  {
    QString base = QStandardPaths::writableLocation( QStandardPaths::GenericDataLocation );
    if ( base.isEmpty() )
      base = QDir::homePath() + QStringLiteral( "/.local/share" );
    return base + QStringLiteral( "/orvo" );
  }

  const char *kSchema =
    "CREATE TABLE IF NOT EXISTS tbl_srs ("
    " srs_id INTEGER PRIMARY KEY,"
    " description TEXT NOT NULL,"
    " projection_acronym TEXT NOT NULL DEFAULT '',"
    " ellipsoid_acronym TEXT NOT NULL DEFAULT '',"
    " parameters TEXT NOT NULL DEFAULT '',"
    " srid INTEGER NOT NULL DEFAULT 0,"
    " auth_name TEXT NOT NULL DEFAULT '',"
    " auth_id TEXT NOT NULL DEFAULT '',"
    " wkt TEXT NOT NULL DEFAULT '',"
    " is_geo INTEGER NOT NULL DEFAULT 0,"
    " deprecated INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS idx_srs_auth ON tbl_srs(auth_name, auth_id);"
    "CREATE INDEX IF NOT EXISTS idx_srs_srid ON tbl_srs(srid);"
    "CREATE INDEX IF NOT EXISTS idx_srs_parameters ON tbl_srs(parameters);";

  // The order matters: readRecord() reads these columns by position, and the INSERTs in sync() and
  // addUserCrs() bind them by position. A change here has to be made in all three.
  const char *kColumns =
    "srs_id, description, projection_acronym, ellipsoid_acronym, parameters, srid,"
    " auth_name, auth_id, wkt, is_geo, deprecated";

  //! An SQLite connection closed when it goes out of scope.
  class Db
  {
    public:
      // Opening for reading never creates anything: when the file is missing, handle() stays null
      // and statements on this connection report !ok(). Opening for writing creates the folder and
      // the file as needed.
      Db( const QString &path, bool writable )
      {
        if ( !writable && !QFileInfo::exists( path ) )
          return;
        if ( writable )
          QDir().mkpath( QFileInfo( path ).absolutePath() );
        const int flags = writable ? ( SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE ) : SQLITE_OPEN_READONLY;
        if ( sqlite3_open_v2( path.toUtf8().constData(), &mDb, flags | SQLITE_OPEN_FULLMUTEX, nullptr ) != SQLITE_OK )
        {
          // SQLite can hand back a connection even when opening fails, and it must still be
          // closed.
          sqlite3_close( mDb );
          mDb = nullptr;
          return;
        }
        OrvSqliteBusyWait::install( mDb, 5000 );
      }
      ~Db() { sqlite3_close( mDb ); }
      Db( const Db & ) = delete;
      Db &operator=( const Db & ) = delete;

      sqlite3 *handle() const { return mDb; }
      bool exec( const char *sql ) { return mDb && sqlite3_exec( mDb, sql, nullptr, nullptr, nullptr ) == SQLITE_OK; }

    private:
      sqlite3 *mDb = nullptr;
  };

  //! A prepared statement finalized when it goes out of scope.
  class Statement
  {
    public:
      // Declare a Statement after its Db, so that it is finalized first: sqlite3_close() refuses
      // to close a connection that still has open statements. Check ok() before binding or
      // stepping, as a null connection or bad SQL leaves no statement.
      Statement( const Db &db, const QByteArray &sql )
      {
        if ( db.handle() && sqlite3_prepare_v2( db.handle(), sql.constData(), -1, &mStmt, nullptr ) != SQLITE_OK )
        {
          sqlite3_finalize( mStmt );
          mStmt = nullptr;
        }
      }
      ~Statement() { sqlite3_finalize( mStmt ); }
      Statement( const Statement & ) = delete;
      Statement &operator=( const Statement & ) = delete;

      bool ok() const { return mStmt; }
      void bind( int i, const QString &value )
      {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is gone when
        // this method returns. Parameters count from 1, while the columns read by text() and
        // integer() count from 0.
        sqlite3_bind_text( mStmt, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT );
      }
      void bind( int i, qint64 value ) { sqlite3_bind_int64( mStmt, i, value ); }
      bool step() { return sqlite3_step( mStmt ) == SQLITE_ROW; }
      // Resets the statement and clears its bindings after the step, so that sync() can bind and
      // run the same prepared statement for the next row.
      bool run() { const int rc = sqlite3_step( mStmt ); sqlite3_reset( mStmt ); sqlite3_clear_bindings( mStmt ); return rc == SQLITE_DONE; }
      QString text( int i ) const { return QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( mStmt, i ) ) ); }
      qint64 integer( int i ) const { return sqlite3_column_int64( mStmt, i ); }

    private:
      sqlite3_stmt *mStmt = nullptr;
  };

  void readRecord( const Statement &q, OrvCrsRecord &r )
  {
    r.srsId = q.integer( 0 );
    r.description = q.text( 1 );
    r.projectionAcronym = q.text( 2 );
    r.ellipsoidAcronym = q.text( 3 );
    r.parameters = q.text( 4 );
    r.srid = q.integer( 5 );
    r.authName = q.text( 6 );
    r.authId = q.text( 7 );
    r.wkt = q.text( 8 );
    r.isGeo = q.integer( 9 ) != 0;
    r.deprecated = q.integer( 10 ) != 0;
  }

  // Asks for a row, not just the table: an empty table, as left by a build that got no further
  // than the schema, counts as missing and is built again.
  bool hasSrsTable( const QString &path )
  {
    Db db( path, false );
    Statement q( db, "SELECT 1 FROM tbl_srs LIMIT 1" );
    return q.ok() && q.step();
  }

  //! Makes sure the system database exists, building it on first use.
  QString ensuredSrsDb()
  {
    const QString path = OrvCrsDatabase::srsDbFilePath();
    {
      QMutexLocker locker( &sPathMutex );
      if ( sCheckedSrsDb == path )
        return path;
    }
    // Threads that arrive during a build wait here, then find the table filled and skip sync().
    // sPathMutex has to be free by now, because sync() locks it through srsDbFilePath().
    static QMutex buildMutex;
    QMutexLocker builder( &buildMutex );
    // Build once per path; a database that cannot be built is not retried
    // on every lookup (an explicit sync() still can).
    if ( !hasSrsTable( path ) )
      OrvCrsDatabase::sync();
    QMutexLocker locker( &sPathMutex );
    sCheckedSrsDb = path;
    return path;
  }

  // The where text goes into the SQL as it is, so it must be a fixed clause, with caller data
  // passed in values, one per question mark and in the same order. It may end in ORDER BY: LIMIT 1
  // follows it, so the order decides which of several matches is returned. On false, record is
  // unchanged.
  bool queryOne( const QString &path, const QByteArray &where, const QList<QVariant> &values, OrvCrsRecord &record )
  {
    Db db( path, false );
    Statement q( db, QByteArray( "SELECT " ) + kColumns + " FROM tbl_srs WHERE " + where + " LIMIT 1" );
    if ( !q.ok() )
      return false;
    int i = 1;
    for ( const QVariant &v : values )
    {
      if ( v.type() == QVariant::String )
        q.bind( i++, v.toString() );
      else
        q.bind( i++, v.toLongLong() );
    }
    if ( !q.step() )
      return false;
    readRecord( q, record );
    return true;
  }

  struct EllipsoidEntry
  {
    QString id;
    double a;
    double b;
  };

  // Built once, on first use, from PROJ's list, which gives the axes as text. For WGS 84,
  // "a=6378137.0" and "rf=298.257223563" give b = 6378137 * (1 - 1 / 298.257223563), about
  // 6356752.3142. An entry with neither "b=" nor "rf=" is kept as a sphere, with b equal to a.
  const QVector<EllipsoidEntry> &ellipsoids()
  {
    static const QVector<EllipsoidEntry> table = []
    {
      QVector<EllipsoidEntry> list;
      for ( const PJ_ELLPS *e = proj_list_ellps(); e && e->id; ++e )
      {
        const QString major = QString::fromLatin1( e->major );
        const QString ell = QString::fromLatin1( e->ell );
        if ( !major.startsWith( QLatin1String( "a=" ) ) )
          continue;
        const double a = major.mid( 2 ).toDouble();
        double b = a;
        if ( ell.startsWith( QLatin1String( "b=" ) ) )
          b = ell.mid( 2 ).toDouble();
        else if ( ell.startsWith( QLatin1String( "rf=" ) ) )
          b = a * ( 1.0 - 1.0 / ell.mid( 3 ).toDouble() );
        list.append( { QString::fromLatin1( e->id ), a, b } );
      }
      return list;
    }();
    return table;
  }

  // The key has to follow the start of the string or white space and be followed by "=". With key
  // "proj", "+proj=utm +zone=33" gives "utm"; a missing key gives an empty string.
  QString projParameter( const QString &proj, const QString &key )
  {
    const QRegularExpression re( QStringLiteral( "(?:^|\\s)\\+%1=(\\S+)" ).arg( key ) );
    const QRegularExpressionMatch m = re.match( proj );
    return m.hasMatch() ? m.captured( 1 ) : QString();
  }
}

QString OrvCrsDatabase::srsDbFilePath()
{
  QMutexLocker locker( &sPathMutex );
  if ( !sSrsDbPath.isEmpty() )
    return sSrsDbPath;
  // The database made at build time: installed under the prefix, else in
  // the build tree this library was built in; the user's own copy (built
  // from PROJ's database on first use) only when neither is there.
  for ( const QString &made : { QStringLiteral( ORVO_DATA_DIR "/resources/srs.db" ),
                                QStringLiteral( ORVO_BUILD_DATA_DIR "/resources/srs.db" ) } )
  {
    if ( QFileInfo::exists( made ) )
      return made;
  }
  return dataDir() + QStringLiteral( "/srs.db" );
}

// No cached state needs resetting here: a path other than sCheckedSrsDb is checked on the next
// lookup, and kept records have the path in their key.
void OrvCrsDatabase::setSrsDbFilePath( const QString &path )
{
  QMutexLocker locker( &sPathMutex );
  sSrsDbPath = path;
}

QString OrvCrsDatabase::userDbFilePath()
{
  QMutexLocker locker( &sPathMutex );
  if ( !sUserDbPath.isEmpty() )
    return sUserDbPath;
  return dataDir() + QStringLiteral( "/orvo.db" );
}

void OrvCrsDatabase::setUserDbFilePath( const QString &path )
{
  QMutexLocker locker( &sPathMutex );
  sUserDbPath = path;
}

QString OrvCrsDatabase::ellipsoidAcronym( double semiMajor, double semiMinor )
{
  for ( const EllipsoidEntry &e : ellipsoids() )
  {
    // The minor axis needs the tighter limit. WGS 84 and GRS 80 share a = 6378137 and their minor
    // axes differ by only about 0.000105, just over 1e-4; with a looser limit the first of them in
    // the table would match both.
    if ( std::fabs( e.a - semiMajor ) < 1e-3 && std::fabs( e.b - semiMinor ) < 1e-4 )
      return e.id;
  }
  return QString();
}

// Leaves the ids, the WKT and the deprecated flag of the record alone, and crs stays the caller's
// to destroy. The description is kept when PROJ has no name for the CRS.
void OrvCrsDatabase::describe( PJ_CONTEXT *ctx, PJ *crs, OrvCrsRecord &record )
{
  if ( const char *name = proj_get_name( crs ) )
    record.description = QString::fromUtf8( name );

  const char *options[] = { "USE_APPROX_TMERC=NO", nullptr };
  const char *proj = proj_as_proj_string( ctx, crs, PJ_PROJ_4, options );
  record.parameters = proj ? QString::fromUtf8( proj ).trimmed() : QString();
  // Lookups by PROJ string compare the whole text, so the marker PROJ adds is cut off:
  // "+proj=longlat +datum=WGS84 +no_defs +type=crs" is stored as "+proj=longlat +datum=WGS84
  // +no_defs".
  record.parameters.remove( QRegularExpression( QStringLiteral( "\\s*\\+type=crs\\b" ) ) );
  proj_errno_reset( crs );
  record.projectionAcronym = projParameter( record.parameters, QStringLiteral( "proj" ) );

  PJ_TYPE type = proj_get_type( crs );
  PJ *horizontal = nullptr;
  // A compound CRS joins a horizontal and a vertical one. The first part decides whether it is
  // geographic and which ellipsoid it has, so a geographic CRS with heights added still sets
  // isGeo.
  if ( type == PJ_TYPE_COMPOUND_CRS )
  {
    horizontal = proj_crs_get_sub_crs( ctx, crs, 0 );
    if ( horizontal )
      type = proj_get_type( horizontal );
  }
  record.isGeo = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;

  record.ellipsoidAcronym.clear();
  if ( PJ *ellipsoid = proj_get_ellipsoid( ctx, horizontal ? horizontal : crs ) )
  {
    double a = 0, b = 0, invf = 0;
    int computed = 0;
    if ( proj_ellipsoid_get_parameters( ctx, ellipsoid, &a, &b, &computed, &invf ) )
    {
      record.ellipsoidAcronym = ellipsoidAcronym( a, b );
      // An ellipsoid outside PROJ's list is named by its authority code, or else by its axes: a
      // sphere of radius 6400000 becomes "PARAMETER:6400000:6400000". Seventeen digits are enough
      // to read back exactly the same double.
      if ( record.ellipsoidAcronym.isEmpty() )
      {
        const char *auth = proj_get_id_auth_name( ellipsoid, 0 );
        const char *code = proj_get_id_code( ellipsoid, 0 );
        if ( auth && code )
          record.ellipsoidAcronym = QStringLiteral( "%1:%2" ).arg( QString::fromUtf8( auth ), QString::fromUtf8( code ) );
        else
          record.ellipsoidAcronym = QStringLiteral( "PARAMETER:%1:%2" ).arg( a, 0, 'g', 17 ).arg( b, 0, 'g', 17 );
      }
    }
    proj_destroy( ellipsoid );
  }
  proj_destroy( horizontal );
}

// Loads the known rows, walks PROJ's CRS list, and then skips, updates or inserts a row for each
// entry. Rows that PROJ no longer lists are left in place, so their ids stay taken.
int OrvCrsDatabase::sync()
{
  {
    QMutexLocker locker( &sRecordMutex );
    sRecordsByAuthority.clear();
  }
  const QString path = srsDbFilePath();
  Db db( path, true );
  if ( !db.handle() )
    return -1;
  // One writer at a time, also across processes: a second one waits here
  // for the first build to finish and then finds every row known.
  OrvSqliteBusyWait::install( db.handle(), 300000 );
  // IMMEDIATE takes the write lock before the known rows are read. No other writer can then add
  // rows or use up ids between that read and the commit.
  if ( !db.exec( kSchema ) || !db.exec( "BEGIN IMMEDIATE" ) )
    return -1;

  struct Known
  {
    qint64 id;
    QString description;
    QString parameters;
    bool deprecated;
  };
  QHash<QPair<QString, QString>, Known> known;
  qint64 maxId = 0;
  {
    Statement q( db, "SELECT srs_id, auth_name, auth_id, description, parameters, deprecated FROM tbl_srs" );
    if ( !q.ok() )
    {
      db.exec( "ROLLBACK" );
      return -1;
    }
    while ( q.step() )
    {
      const qint64 id = q.integer( 0 );
      known.insert( qMakePair( q.text( 1 ), q.text( 2 ) ), Known{ id, q.text( 3 ), q.text( 4 ), q.integer( 5 ) != 0 } );
      maxId = std::max( maxId, id );
    }
  }
  const bool fresh = known.isEmpty();

  PJ_CONTEXT *ctx = OrvProjContext::get();
  int count = 0;
  PROJ_CRS_INFO **list = proj_get_crs_info_list_from_database( ctx, nullptr, nullptr, &count );
  if ( !list )
  {
    db.exec( "ROLLBACK" );
    return -1;
  }
  Statement insert( db, QByteArray( "INSERT INTO tbl_srs (" ) + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?)" );
  Statement update( db, "UPDATE tbl_srs SET description=?, projection_acronym=?, ellipsoid_acronym=?,"
                    " parameters=?, is_geo=?, deprecated=? WHERE srs_id=?" );
  if ( !insert.ok() || !update.ok() )
  {
    db.exec( "ROLLBACK" );
    proj_crs_info_list_destroy( list );
    return -1;
  }

  int changed = 0;
  qint64 nextId = fresh ? 1 : maxId + 1;
  bool failed = false;
  for ( int i = 0; i < count && !failed; ++i )
  {
    const PROJ_CRS_INFO *info = list[i];
    const QString authName = QString::fromUtf8( info->auth_name );
    const QString code = QString::fromUtf8( info->code );
    const auto it = known.constFind( qMakePair( authName, code ) );
    const QString name = QString::fromUtf8( info->name );
    // Creating the PROJ object is the costly part, so a known row is passed over when its name and
    // deprecated flag agree. Rows with an empty PROJ string go on, to see whether PROJ can express
    // them by now.
    if ( it != known.constEnd() && it->description == name && it->deprecated == ( info->deprecated != 0 ) && !it->parameters.isEmpty() )
      continue;

    OrvCrsRecord r;
    PJ *crs = proj_create_from_database( ctx, info->auth_name, info->code, PJ_CATEGORY_CRS, 0, nullptr );
    if ( crs )
    {
      describe( ctx, crs, r );
      proj_destroy( crs );
    }
    // Replaces the name set by describe() with the one from the list, since the list name is what
    // the next sync() compares. When no CRS object could be made, the row is still stored, with an
    // empty PROJ string.
    r.description = name;
    r.deprecated = info->deprecated != 0;

    if ( it != known.constEnd() )
    {
      // Reached for rows whose PROJ string was empty: if it still is and nothing else changed, the
      // row is neither written nor counted.
      if ( it->description == r.description && it->parameters == r.parameters && it->deprecated == r.deprecated )
        continue;
      update.bind( 1, r.description );
      update.bind( 2, r.projectionAcronym );
      update.bind( 3, r.ellipsoidAcronym );
      update.bind( 4, r.parameters );
      update.bind( 5, qint64( r.isGeo ) );
      update.bind( 6, qint64( r.deprecated ) );
      update.bind( 7, it->id );
      failed = !update.run();
      ++changed;
      continue;
    }

    bool ok = false;
    const qint64 numeric = code.toLongLong( &ok );
    const bool isWgs84 = authName == QLatin1String( "EPSG" ) && code == QLatin1String( "4326" );
    qint64 id;
    if ( isWgs84 )
      id = GEOCRS_ID;
    else
    {
      // Steps over the id reserved for EPSG:4326, which may come later in the list. srs_id is the
      // primary key, so giving that id to another CRS would make one of the two inserts fail.
      if ( nextId == GEOCRS_ID )
        ++nextId;
      id = nextId++;
    }
    insert.bind( 1, id );
    insert.bind( 2, r.description );
    insert.bind( 3, r.projectionAcronym );
    insert.bind( 4, r.ellipsoidAcronym );
    insert.bind( 5, r.parameters );
    // Only numeric EPSG and ESRI codes serve as SRID: EPSG "32633" is stored as 32633, OGC "CRS84"
    // as 0. recordBySrid() refuses 0, so such rows are not found by SRID.
    insert.bind( 6, ok && ( authName == QLatin1String( "EPSG" ) || authName == QLatin1String( "ESRI" ) ) ? numeric : qint64( 0 ) );
    insert.bind( 7, authName );
    insert.bind( 8, code );
    insert.bind( 9, QString() );
    insert.bind( 10, qint64( r.isGeo ) );
    insert.bind( 11, qint64( r.deprecated ) );
    failed = !insert.run();
    ++changed;
  }
  proj_crs_info_list_destroy( list );

  // One failed row ends the loop and undoes the whole run, so that the database is never left
  // partly refreshed.
  if ( failed || !db.exec( "COMMIT" ) )
  {
    db.exec( "ROLLBACK" );
    return -1;
  }
  return changed;
}

bool OrvCrsDatabase::recordBySrsId( qint64 srsId, OrvCrsRecord &record )
{
  if ( srsId <= 0 )
    return false;
  // The id alone selects the database. The user database is not built on demand: until a first CRS
  // is saved there is no file, and the lookup returns false.
  const QString path = srsId >= USER_CRS_START_ID ? userDbFilePath() : ensuredSrsDb();
  return queryOne( path, "srs_id = ?", { srsId }, record );
}

bool OrvCrsDatabase::recordByAuthority( const QString &authName, const QString &code, OrvCrsRecord &record )
{
  if ( authName.compare( QLatin1String( "USER" ), Qt::CaseInsensitive ) == 0 )
  {
    bool ok = false;
    const qint64 id = code.toLongLong( &ok );
    // USER codes are srs ids. Those below the user range are refused, so that a system CRS cannot
    // be reached under the USER name.
    return ok && id >= USER_CRS_START_ID && recordBySrsId( id, record );
  }
  const QString path = ensuredSrsDb();
  // The authority is put in upper case, so "epsg" and "EPSG" share one entry; the code is used as
  // given. Only records that were found are kept, so an unknown id queries the database each time.
  const QString key = path + QLatin1Char( '\n' ) + authName.toUpper() + QLatin1Char( ':' ) + code;
  {
    QMutexLocker locker( &sRecordMutex );
    const auto it = sRecordsByAuthority.constFind( key );
    if ( it != sRecordsByAuthority.constEnd() )
    {
      record = it.value();
      return true;
    }
  }
  if ( !queryOne( path, "auth_name = ? AND auth_id = ?", { authName.toUpper(), code }, record ) )
    return false;
  QMutexLocker locker( &sRecordMutex );
  if ( sRecordsByAuthority.size() < MAX_KEPT_RECORDS )
    sRecordsByAuthority.insert( key, record );
  return true;
}

bool OrvCrsDatabase::recordBySrid( qint64 srid, OrvCrsRecord &record )
{
  if ( srid <= 0 )
    return false;
  // A comparison yields 0 or 1 in SQLite, so "auth_name <> 'EPSG'" sorts EPSG rows first. Among
  // equals, current rows come before deprecated ones, then the lowest id wins.
  return queryOne( ensuredSrsDb(), "srid = ? ORDER BY auth_name <> 'EPSG', deprecated, srs_id", { srid }, record );
}

bool OrvCrsDatabase::recordByParameters( const QString &parameters, OrvCrsRecord &record )
{
  const QString p = parameters.simplified();
  if ( p.isEmpty() )
    return false;
  // Many CRSs can share a PROJ string. Here being current counts before being EPSG, so a current
  // ESRI row beats a deprecated EPSG one. The cast compares codes as numbers: 4326 comes before
  // 32633, while as text it would come after.
  return queryOne( ensuredSrsDb(), "parameters = ? ORDER BY deprecated, auth_name <> 'EPSG', CAST(auth_id AS INTEGER), srs_id", { p }, record )
         || queryOne( userDbFilePath(), "parameters = ? ORDER BY srs_id", { p }, record );
}

bool OrvCrsDatabase::userRecordByParameters( const QString &parameters, OrvCrsRecord &record )
{
  const QString p = parameters.simplified();
  return !p.isEmpty() && queryOne( userDbFilePath(), "parameters = ? ORDER BY srs_id", { p }, record );
}

// Does not look for an equal CRS first: saving the same definition twice gives two rows, of which
// lookups by parameters return the one with the lower id. The record is changed only after the
// commit, so on failure it stays as passed in.
bool OrvCrsDatabase::addUserCrs( OrvCrsRecord &record )
{
  Db db( userDbFilePath(), true );
  if ( !db.handle() || !db.exec( kSchema ) || !db.exec( "BEGIN IMMEDIATE" ) )
    return false;
  qint64 id = USER_CRS_START_ID;
  {
    Statement q( db, "SELECT MAX(srs_id) FROM tbl_srs" );
    // On an empty table MAX gives one row holding NULL, which reads as 0; 0 + 1 is below the user
    // range, so id stays at USER_CRS_START_ID. The write lock taken above keeps two processes from
    // choosing the same id.
    if ( q.ok() && q.step() )
      id = std::max<qint64>( id, q.integer( 0 ) + 1 );
  }
  Statement insert( db, QByteArray( "INSERT INTO tbl_srs (" ) + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?,?)" );
  if ( !insert.ok() )
  {
    db.exec( "ROLLBACK" );
    return false;
  }
  insert.bind( 1, id );
  insert.bind( 2, record.description );
  insert.bind( 3, record.projectionAcronym );
  insert.bind( 4, record.ellipsoidAcronym );
  // Lookups simplify the white space of the string they search for, so it has to be stored in the
  // same form to match.
  insert.bind( 5, record.parameters.simplified() );
  insert.bind( 6, qint64( 0 ) );
  insert.bind( 7, QStringLiteral( "USER" ) );
  insert.bind( 8, QString::number( id ) );
  insert.bind( 9, record.wkt );
  insert.bind( 10, qint64( record.isGeo ) );
  insert.bind( 11, qint64( 0 ) );
  if ( !insert.run() || !db.exec( "COMMIT" ) )
  {
    db.exec( "ROLLBACK" );
    return false;
  }
  record.srsId = id;
  record.srid = 0;
  record.authName = QStringLiteral( "USER" );
  record.authId = QString::number( id );
  return true;
}
