#include "providers/ogr/orvogrdatasetpool.h"

#include "providers/orvgdalthreadoptions.h"
#include "providers/orvogrutils.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <list>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cpl_conv.h>

namespace
{
  // At most this many data sets are kept, over all files.
  const int MAX_KEPT = 8;

  // The most memory, in megabytes, SQLite's page cache of a data set takes
  // (it holds only pages read, so never more than the file).
  const char *const SQLITE_CACHE_MB = "64";

  //! What tells a version of a file from another: its identity, size,
  //! modification and change times and, for a SQLite database, the counters
  //! of its header. A writer may set the modification time back (as copies
  //! that keep times leave it); the change time it cannot, and SQLite counts
  //! every transaction that changes the file and every change of its schema.
  struct FileStamp
  {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    QByteArray counters;

    bool operator==( const FileStamp &o ) const
    {
      return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
             changed == o.changed && counters == o.counters;
    }
  };

  //! The counters of a SQLite database's header: its file change counter and its schema cookie; empty for other files.
  QByteArray sqliteCounters( const QByteArray &path )
  {
    static const char MAGIC[] = "SQLite format 3";
    const int fd = ::open( path.constData(), O_RDONLY | O_CLOEXEC );
    if ( fd < 0 )
      return QByteArray();
    char head[44];
    const ssize_t got = ::pread( fd, head, sizeof( head ), 0 );
    ::close( fd );
    if ( got != static_cast<ssize_t>( sizeof( head ) ) || std::memcmp( head, MAGIC, sizeof( MAGIC ) ) != 0 )
      return QByteArray();
    // At 24 the file change counter, at 40 the schema cookie.
    return QByteArray( head + 24, 4 ) + QByteArray( head + 40, 4 );
  }

  //! The stamp of \a path; \a database: with the counters of a SQLite header, where it has one.
  FileStamp stampOf( const QByteArray &path, bool database )
  {
    FileStamp s;
    struct stat st;
    if ( ::stat( path.constData(), &st ) == 0 )
    {
      s.device = st.st_dev;
      s.inode = st.st_ino;
      s.size = st.st_size;
      s.modified = static_cast<qint64>( st.st_mtim.tv_sec ) * 1000000000 + st.st_mtim.tv_nsec;
      s.changed = static_cast<qint64>( st.st_ctim.tv_sec ) * 1000000000 + st.st_ctim.tv_nsec;
      if ( database && S_ISREG( st.st_mode ) && st.st_size >= 100 )
        s.counters = sqliteCounters( path );
    }
    return s;
  }

  //! The files a data set of \a path may read, there or not: the file, a
  //! SQLite write-ahead log or journal, a shapefile's table, index, code
  //! page, projection and spatial indexes.
  QStringList filesOf( const QString &path )
  {
    QStringList files { path, path + QStringLiteral( "-wal" ), path + QStringLiteral( "-journal" ) };
    if ( path.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) )
    {
      const QString base = path.left( path.size() - 4 );
      for ( const char *ext : { "dbf", "shx", "cpg", "prj", "qix", "sbn", "sbx" } )
      {
        const QString lower = QString::fromLatin1( ext );
        files << base + '.' + lower << base + '.' + lower.toUpper();
      }
    }
    return files;
  }

  //! The stamps of \a files, the first of them the data set's own file.
  QVector<FileStamp> stampsOf( const QStringList &files )
  {
    QVector<FileStamp> stamps;
    stamps.reserve( files.size() );
    for ( const QString &file : files )
      stamps << stampOf( file.toUtf8(), stamps.isEmpty() );
    return stamps;
  }

  //! Adds to \a files, with their stamps to \a stamps, the files \a ds reads that are not among them.
  void addFilesOfDataset( GDALDatasetH ds, QStringList &files, QVector<FileStamp> &stamps )
  {
    char **list = GDALGetFileList( ds );
    for ( char **f = list; f && *f; ++f )
    {
      const QString file = QString::fromUtf8( *f );
      if ( !files.contains( file ) && QFileInfo( file ).isFile() )
      {
        files << file;
        stamps << stampOf( file.toUtf8(), false );
      }
    }
    CSLDestroy( list );
  }

  // At most this many notes are kept of a data set.
  const int MAX_NOTES = 16;

  //! What readers noted about a data set, the latest first.
  using Notes = QList<QPair<QString, QByteArray>>;

  //! A data set handed out: the files it reads with their stamps taken when it was opened, and its notes.
  struct Opened
  {
    QStringList files;
    QVector<FileStamp> stamps;
    Notes notes;
  };

  struct Kept
  {
    QString path;
    QByteArray driver;
    QStringList options;
    //! The layer last read through the data set.
    QString layer;
    Opened opened;
    OrvOgrDatasetH ds;
  };

  QMutex sMutex;
  //! Kept data sets, the most recently given back first.
  std::list<Kept> &kept()
  {
    static std::list<Kept> list;
    return list;
  }

  //! The data sets handed out.
  QHash<GDALDatasetH, Opened> &handedOut()
  {
    static QHash<GDALDatasetH, Opened> opened;
    return opened;
  }

  bool isLocalFile( const QString &path )
  {
    return !path.startsWith( QLatin1String( "/vsi" ) ) && QFileInfo( path ).isFile();
  }
}

GDALDatasetH OrvOgrDatasetPool::take( const QString &path, const QByteArray &driver, const QString &layer,
                                      const QStringList &openOptions )
{
  const bool local = isLocalFile( path );
  // Taken before the file is opened: a write meanwhile makes the data set
  // look older than it is, never newer.
  QStringList files = local ? filesOf( path ) : QStringList();
  QVector<FileStamp> now = stampsOf( files );
  if ( local )
  {
    // Versions of the file that are gone are closed, outside the lock.
    std::list<Kept> stale;
    {
      QMutexLocker locker( &sMutex );
      std::list<Kept> &list = kept();
      auto chosen = list.end();
      for ( auto it = list.begin(); it != list.end(); )
      {
        auto next = std::next( it );
        if ( it->path == path && it->driver == driver && it->options == openOptions )
        {
          // A data set found to read more files than the usual ones looks at those too.
          const bool current = it->opened.files == files ? it->opened.stamps == now
                                                         : it->opened.stamps == stampsOf( it->opened.files );
          if ( current && it->ds )
          {
            // The most recent one, or better one whose cache holds the layer's pages.
            if ( chosen == list.end() || ( chosen->layer != layer && it->layer == layer ) )
              chosen = it;
          }
          else
          {
            stale.splice( stale.end(), list, it );
          }
        }
        it = next;
      }
      if ( chosen != list.end() )
      {
        GDALDatasetH ds = chosen->ds.release();
        handedOut().insert( ds, std::move( chosen->opened ) );
        list.erase( chosen );
        locker.unlock();
        OrvOgrErrorTrap trap;
        stale.clear();
        return ds;
      }
    }
    OrvOgrErrorTrap trap;
    stale.clear();
  }
  const char *const drivers[] = { driver.constData(), nullptr };
  // A cache size the user gave GDAL stands.
  std::unique_ptr<OrvGdalThreadOptions> cache;
  if ( !CPLGetConfigOption( "OGR_SQLITE_CACHE", nullptr ) )
    cache.reset( new OrvGdalThreadOptions( "OGR_SQLITE_CACHE", SQLITE_CACHE_MB ) );
  GDALDatasetH ds = OrvOgrUtils::openWaitingAside( path, GDAL_OF_VECTOR | GDAL_OF_READONLY, driver.isEmpty() ? nullptr : drivers, openOptions );
  if ( ds && local )
  {
    // The files it reads beyond the usual ones are stamped once it is open.
    addFilesOfDataset( ds, files, now );
    QMutexLocker locker( &sMutex );
    handedOut().insert( ds, Opened { files, now, Notes() } );
  }
  return ds;
}

void OrvOgrDatasetPool::give( const QString &path, const QByteArray &driver, GDALDatasetH ds, const QString &layer,
                              const QStringList &openOptions )
{
  if ( !ds )
    return;
  OrvOgrDatasetH closed;
  {
    QMutexLocker locker( &sMutex );
    const auto opened = handedOut().find( ds );
    if ( opened == handedOut().end() )
    {
      closed.reset( ds );
    }
    else
    {
      std::list<Kept> &list = kept();
      list.push_front( Kept { path, driver, openOptions, layer, std::move( opened.value() ), OrvOgrDatasetH() } );
      // Tracked for closing at exit from where it is kept.
      list.front().ds.reset( ds );
      handedOut().erase( opened );
      if ( static_cast<int>( list.size() ) > MAX_KEPT )
      {
        closed = std::move( list.back().ds );
        list.pop_back();
      }
    }
  }
  OrvOgrErrorTrap trap;
  closed.reset();
}

QByteArray OrvOgrDatasetPool::note( GDALDatasetH ds, const QString &key )
{
  QMutexLocker locker( &sMutex );
  const auto opened = handedOut().constFind( ds );
  if ( opened == handedOut().constEnd() )
    return QByteArray();
  for ( const QPair<QString, QByteArray> &n : opened->notes )
  {
    if ( n.first == key )
      return n.second;
  }
  return QByteArray();
}

void OrvOgrDatasetPool::setNote( GDALDatasetH ds, const QString &key, const QByteArray &value )
{
  QMutexLocker locker( &sMutex );
  const auto opened = handedOut().find( ds );
  if ( opened == handedOut().end() )
    return;
  Notes &notes = opened->notes;
  for ( int i = 0; i < notes.size(); ++i )
  {
    if ( notes.at( i ).first == key )
    {
      notes.removeAt( i );
      break;
    }
  }
  notes.prepend( qMakePair( key, value ) );
  while ( notes.size() > MAX_NOTES )
    notes.removeLast();
}
