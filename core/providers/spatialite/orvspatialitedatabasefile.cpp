/*
 * Shares one object per database file and open mode, holding a catalogue connection, an index of
 * tables and views, and a pool of read-only connections. acquire() finds or opens the object
 * through a map of weak pointers, so it lives only while someone holds it; existing() looks
 * without opening. findTable() brings the index up to date before searching it. The map, the index
 * and the pool are guarded by separate mutexes.
 */
#include "providers/spatialite/orvspatialitedatabasefile.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QMutexLocker>

#include <sqlite3.h>

#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "runtime/orvthreadwait.h"

namespace
{
  // Limits the idle readers kept, not those lent out: a fifth one coming back to a full pool is
  // let go.
  const size_t kPoolSize = 4;

  // Guards files(). acquire() holds it while opening too, so two callers cannot both open the same
  // file and register it twice.
  QMutex sFilesMutex;

  //! Entries by open mode, file and the file's identity on disk.
  QHash<QString, std::weak_ptr<OrvSpatialiteDatabaseFile>> &files()
  {
    static QHash<QString, std::weak_ptr<OrvSpatialiteDatabaseFile>> map;
    return map;
  }

  //! The file at \a path as the system knows it now; empty when there is none.
  QString fileIdentity( const QString &path )
  {
    struct stat st;
    if ( ::stat( QFile::encodeName( path ).constData(), &st ) != 0 )
      return QString();
    return QStringLiteral( "%1:%2" ).arg( static_cast<qulonglong>( st.st_dev ) ).arg( static_cast<qulonglong>( st.st_ino ) );
  }

  QString fileKey( const QString &path, bool writable )
  {
    const QString identity = fileIdentity( path );
    if ( identity.isEmpty() )
      return QString();
    // The mode prefix keeps read-only and writable objects apart. The canonical path makes
    // symbolic links to a file share its entry, while the identity stops a new file at an old path
    // from matching the former one.
    return ( writable ? QStringLiteral( "w:" ) : QStringLiteral( "r:" ) ) + identity + ':' + QFileInfo( path ).canonicalFilePath();
  }
}

OrvSpatialiteDatabaseFile::~OrvSpatialiteDatabaseFile() = default;

std::shared_ptr<OrvSpatialiteDatabaseFile> OrvSpatialiteDatabaseFile::acquire( const QString &path, bool writable, QString *error )
{
  const QString key = fileKey( path, writable );
  QMutexLocker locker( &sFilesMutex );
  if ( !key.isEmpty() )
  {
    // An entry whose last holder has gone locks to null, and the file is opened anew.
    if ( std::shared_ptr<OrvSpatialiteDatabaseFile> file = files().value( key ).lock() )
      return file;
  }
  std::shared_ptr<OrvSpatialiteDatabaseFile> file( new OrvSpatialiteDatabaseFile );
  file->mPath = path;
  file->mCatalogue.reset( new OrvSqliteDatabase );
  if ( !file->mCatalogue->open( path, writable ? OrvSqliteDatabase::ReadWrite : OrvSqliteDatabase::ReadOnly, true, error ) )
    return nullptr;
  // Entries of files that went are dropped as others come.
  for ( auto it = files().begin(); it != files().end(); )
    it = it->expired() ? files().erase( it ) : std::next( it );
  // A file that had no identity when the key was made, such as one not there yet, is returned
  // without being registered.
  if ( !key.isEmpty() )
    files().insert( key, file );
  return file;
}

std::shared_ptr<OrvSpatialiteDatabaseFile> OrvSpatialiteDatabaseFile::existing( const QString &path )
{
  // The writable object is tried first, so it wins when the file is open in both modes.
  for ( bool writable : { true, false } )
  {
    const QString key = fileKey( path, writable );
    if ( key.isEmpty() )
      return nullptr;
    QMutexLocker locker( &sFilesMutex );
    if ( std::shared_ptr<OrvSpatialiteDatabaseFile> file = files().value( key ).lock() )
      return file;
  }
  return nullptr;
}

bool OrvSpatialiteDatabaseFile::isReadOnly() const
{
  return mCatalogue->isReadOnly();
}

QString OrvSpatialiteDatabaseFile::foldedName( const QString &name )
{
  QString folded = name;
  // Only A to Z are folded, as SQLite ignores case in names for ASCII letters alone; full Unicode
  // lowering would merge names that it keeps apart.
  for ( QChar &c : folded )
  {
    if ( c >= QLatin1Char( 'A' ) && c <= QLatin1Char( 'Z' ) )
      c = QChar( c.unicode() + ( 'a' - 'A' ) );
  }
  return folded;
}

bool OrvSpatialiteDatabaseFile::refreshTables()
{
  // The schema version changes with every change of the schema, whichever
  // connection or program made it: a version as read before keeps the list.
  OrvSqliteStatement version( mCatalogue->handle(), QStringLiteral( "PRAGMA schema_version" ) );
  if ( !version.isValid() || version.step() != SQLITE_ROW )
    return false;
  const qint64 current = version.columnInt64( 0 );
  if ( current == mSchemaVersion )
    return true;
  OrvSqliteStatement list( mCatalogue->handle(), QStringLiteral( "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')" ) );
  if ( !list.isValid() )
    return false;
  mTables.clear();
  int rc;
  while ( ( rc = list.step() ) == SQLITE_ROW )
  {
    Table table;
    table.name = list.columnText( 0 );
    table.view = list.columnText( 1 ) == QLatin1String( "view" );
    mTables.insert( foldedName( table.name ), table );
  }
  if ( rc != SQLITE_DONE )
  {
    // A partly read list would hide tables, so it is dropped, and the version is reset to make the
    // next call read again.
    mTables.clear();
    mSchemaVersion = -1;
    return false;
  }
  mSchemaVersion = current;
  return true;
}

bool OrvSpatialiteDatabaseFile::findTable( const QString &name, QString *actualName, bool *isView, bool exact )
{
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mMutex );
  if ( !refreshTables() )
    return false;
  // Asking for "roads" finds a table "Roads", unless exact is set. The lock stays held to the end
  // because the iterator points into mTables.
  const auto it = mTables.constFind( foldedName( name ) );
  if ( it == mTables.constEnd() || ( exact && it->name != name ) )
    return false;
  if ( actualName )
    *actualName = it->name;
  if ( isView )
    *isView = it->view;
  return true;
}

std::shared_ptr<OrvSqliteDatabase> OrvSpatialiteDatabaseFile::takeReader( QString *error )
{
  {
    QMutexLocker locker( &mPoolMutex );
    if ( !mPool.empty() )
    {
      std::shared_ptr<OrvSqliteDatabase> db = std::move( mPool.back() );
      mPool.pop_back();
      return db;
    }
  }
  auto db = std::make_shared<OrvSqliteDatabase>();
  if ( !db->open( mPath, OrvSqliteDatabase::ReadOnly, true, error ) )
    return nullptr;
  // Done once, on opening. Readers from the pool are not restricted again, so only those that came
  // from takeReader() may be given back.
  db->restrictToQueries();
  return db;
}

void OrvSpatialiteDatabaseFile::returnReader( std::shared_ptr<OrvSqliteDatabase> db )
{
  // Another holder may still be reading on the connection, so it is not pooled for a second user.
  // Callers must move their pointer in: a copy they keep raises the count, and the reader is never
  // reused.
  if ( !db || db.use_count() > 1 )
    return;
  QMutexLocker locker( &mPoolMutex );
  if ( mPool.size() < kPoolSize )
    mPool.push_back( std::move( db ) );
}
