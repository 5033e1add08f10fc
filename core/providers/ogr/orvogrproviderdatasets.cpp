#include "providers/ogr/orvogrproviderdatasets.h"

#include "providers/ogr/orvogrtransaction.h"
#include "runtime/orvthreadwait.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sqlite3.h>
#include <sys/stat.h>

namespace
{
  //! Which file a path names: a file replaced at the path is another one.
  struct FileIdentity
  {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==( const FileIdentity &o ) const { return device == o.device && inode == o.inode; }
  };

  FileIdentity identityOf( const QString &path )
  {
    FileIdentity id;
    struct stat st;
    if ( ::stat( path.toUtf8().constData(), &st ) == 0 )
    {
      id.device = st.st_dev;
      id.inode = st.st_ino;
    }
    return id;
  }

  /**
   * SQLite's count of the commits other connections made to the file of
   * \a ds, as its own connection last saw it (PRAGMA data_version: it
   * changes when another connection, in this process or another, committed
   * since the last time it was asked); -1 when it cannot be told. The
   * caller holds the data set's mutex.
   */
  qint64 dataVersion( GDALDatasetH ds )
  {
    sqlite3 *db = OrvOgrUtils::sqliteHandle( ds );
    if ( !db )
      return -1;
    sqlite3_stmt *stmt = nullptr;
    qint64 version = -1;
    if ( sqlite3_prepare_v2( db, "PRAGMA data_version", -1, &stmt, nullptr ) == SQLITE_OK && sqlite3_step( stmt ) == SQLITE_ROW )
      version = sqlite3_column_int64( stmt, 0 );
    sqlite3_finalize( stmt );
    return version;
  }

  struct SharedEntry
  {
    std::weak_ptr<OrvOgrSharedDataset> ds;
    //! When it was opened, on the clock of serial().
    quint64 opened = 0;
    //! The file it was opened on.
    FileIdentity identity;
    //! The file's data version when its catalogue was read (see dataVersion()).
    qint64 dataVersion = -1;
  };

  QMutex sSharedMutex;
  quint64 sSharedClock = 0;

  //! Shared data sets by open mode and file.
  QHash<QString, SharedEntry> &sharedEntries()
  {
    static QHash<QString, SharedEntry> map;
    return map;
  }

  //! When each file was last marked changed.
  QHash<QString, quint64> &fileChanges()
  {
    static QHash<QString, quint64> map;
    return map;
  }

  QString sharedFileKey( const QString &path )
  {
    const QFileInfo info( path );
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  }

  bool sharedDriver( GDALDatasetH ds )
  {
    const QByteArray name( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ) );
    return name == "GPKG" || name == "SQLite";
  }

  /**
   * The shared data set of \a key when it still shows the file \a fileName
   * now holds: the same file (not one that replaced it at its path), with
   * no commit of another connection since its catalogue was read, and
   * (with \a fresh) opened since the file was last marked changed.
   */
  std::shared_ptr<OrvOgrSharedDataset> currentShared( const QString &key, const QString &fileName, bool fresh )
  {
    std::shared_ptr<OrvOgrSharedDataset> ds;
    FileIdentity identity;
    qint64 version = -1;
    {
      QMutexLocker locker( &sSharedMutex );
      const auto it = sharedEntries().constFind( key );
      if ( it == sharedEntries().constEnd() )
        return nullptr;
      ds = it->ds.lock();
      if ( !ds || ( fresh && it->opened <= fileChanges().value( fileName ) ) )
        return nullptr;
      identity = it->identity;
      version = it->dataVersion;
    }
    if ( !( identityOf( fileName ) == identity ) )
      return nullptr;
    OrvThreadWait::Locker<QRecursiveMutex> dsLocker( &ds->mutex );
    // A version that cannot be read (the file locked by a writer) is one
    // whose commit has not ended: the data set still shows the file.
    const qint64 now = dataVersion( ds->ds.get() );
    return now == version || now < 0 ? ds : nullptr;
  }
}

std::shared_ptr<OrvOgrSharedDataset> OrvOgrProviderDatasets::acquire( const QString &path, bool update, bool fresh,
                                                                     const QStringList &openOptions )
{
  const bool file = openOptions.isEmpty() && !path.startsWith( QLatin1String( "/vsi" ) ) && QFileInfo( path ).isFile();
  const QString fileName = file ? sharedFileKey( path ) : QString();
  const QString key = ( update ? QStringLiteral( "w:" ) : QStringLiteral( "r:" ) ) + fileName;
  if ( file )
  {
    if ( std::shared_ptr<OrvOgrSharedDataset> ds = currentShared( key, fileName, fresh ) )
      return ds;
  }
  // Taken before the file is opened: a file put in its place meanwhile
  // makes the data set look older than it is, never newer.
  const FileIdentity identity = file ? identityOf( fileName ) : FileIdentity();
  auto ds = std::make_shared<OrvOgrSharedDataset>();
  ds->path = file ? fileName : path;
  ds->ds.reset( OrvOgrUtils::openWaitingAside( path, GDAL_OF_VECTOR | ( update ? GDAL_OF_UPDATE : GDAL_OF_READONLY ), nullptr, openOptions ) );
  if ( !ds->ds )
    return nullptr;
  if ( file && sharedDriver( ds->ds.get() ) )
  {
    const qint64 version = dataVersion( ds->ds.get() );
    QMutexLocker locker( &sSharedMutex );
    sharedEntries()[key] = SharedEntry { ds, ++sSharedClock, identity, version };
    // Entries of data sets that are gone.
    for ( auto it = sharedEntries().begin(); it != sharedEntries().end(); )
      it = it->ds.expired() ? sharedEntries().erase( it ) : std::next( it );
  }
  return ds;
}

std::shared_ptr<OrvOgrSharedDataset> OrvOgrProviderDatasets::forReading( const QString &path )
{
  if ( QFileInfo( path ).isFile() )
  {
    const QString fileName = sharedFileKey( path );
    if ( std::shared_ptr<OrvOgrSharedDataset> ds = currentShared( QStringLiteral( "w:" ) + fileName, fileName, false ) )
      return ds;
  }
  return acquire( path, false, false );
}

void OrvOgrProviderDatasets::changed( const QString &path )
{
  const QString file = sharedFileKey( path );
  QMutexLocker locker( &sSharedMutex );
  fileChanges()[file] = ++sSharedClock;
}
