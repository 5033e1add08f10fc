/*
 * Registers a GDAL virtual file system whose callbacks strip a prefix, pass the call to the real
 * file and note failed writes, flushes, truncations, closes and folder creations. The notes go to
 * one process-wide table keyed by watched start, because the callbacks have no link to the object
 * that watches. A watcher must exist before the driver writes, as a failure that matches no entry
 * is dropped. Buffered data may fail only on closing, so failure() is complete only after that.
 * orvSyncFiles() stands apart and pushes finished files to the disk.
 */
#include "providers/orvogrcheckedwrites.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <cpl_vsi.h>
#include <gdal.h>

namespace
{
  // No slash at the end: the names handed to the callbacks are then the
  // absolute real paths, which is what GDAL's own unlink of a plug-in's
  // file (it does not call the callback) needs.
  const char PREFIX[] = "/vsiorvochecked";

  //! Starts of the paths watched, each with the first failure seen in a file so named.
  struct Watch
  {
    std::mutex lock;
    // An empty text means watched with no failure so far.
    std::map<std::string, std::string> failures;
    // Counts the living watchers of a start, so that objects watching the same one share an entry
    // until the last of them goes.
    std::map<std::string, int> folders;
  };

  Watch &watch()
  {
    // Never deleted, so that callbacks that run during static destruction still find a live mutex
    // and maps.
    static Watch *w = new Watch;
    return *w;
  }

  //! The real path of a name given to our file system (with or without its prefix).
  std::string realPath( const char *name )
  {
    std::string path( name ? name : "" );
    // "/vsiorvochecked/data/a.shp" becomes "/data/a.shp"; a name left without a leading slash gets
    // one below.
    if ( path.compare( 0, sizeof( PREFIX ) - 1, PREFIX ) == 0 )
      path.erase( 0, sizeof( PREFIX ) - 1 );
    if ( path.empty() || path[0] != '/' )
      path.insert( 0, 1, '/' );
    return path;
  }

  void noteFailure( const std::string &path, const char *what, int error )
  {
    Watch &w = watch();
    std::lock_guard<std::mutex> guard( w.lock );
    for ( auto &entry : w.failures )
    {
      const std::string &start = entry.first;
      // Watches may overlap: a failure in "/d/a.shp" is noted for both "/d/" and "/d/a". A text
      // already set is kept, so the first cause survives the failures that follow from it.
      if ( entry.second.empty() && path.compare( 0, start.size(), start ) == 0 )
        entry.second = path + ": " + what + ": " + ( error ? std::strerror( error ) : "failed" );
    }
  }

  struct Handle
  {
    VSILFILE *fp;
    std::string path;
  };

  int statFile( void *, const char *name, VSIStatBufL *buf, int flags )
  {
    return VSIStatExL( realPath( name ).c_str(), buf, flags );
  }
  int unlinkFile( void *, const char *name ) { return VSIUnlink( realPath( name ).c_str() ); }
  int renameFile( void *, const char *from, const char *to )
  {
    return VSIRename( realPath( from ).c_str(), realPath( to ).c_str() );
  }
  int makeFolder( void *, const char *name, long mode )
  {
    const std::string path = realPath( name );
    // Cleared so that an error left by an earlier call is not reported as the cause; zero
    // afterwards reads as "failed".
    errno = 0;
    const int result = VSIMkdir( path.c_str(), mode );
    // A folder that already exists loses no data, so it is not noted, though the caller still gets
    // the result.
    if ( result != 0 && errno != EEXIST )
      noteFailure( path, "mkdir", errno );
    return result;
  }
  int removeFolder( void *, const char *name ) { return VSIRmdir( realPath( name ).c_str() ); }
  char **readFolder( void *, const char *name, int maxFiles ) { return VSIReadDirEx( realPath( name ).c_str(), maxFiles ); }

  void *openFile( void *, const char *name, const char *access )
  {
    const std::string path = realPath( name );
    VSILFILE *fp = VSIFOpenExL( path.c_str(), access, FALSE );
    if ( !fp )
      return nullptr;
    // The handle keeps the real path for later failure notes; closeFile() frees it.
    return new Handle { fp, path };
  }
  vsi_l_offset tellFile( void *h ) { return VSIFTellL( static_cast<Handle *>( h )->fp ); }
  int seekFile( void *h, vsi_l_offset offset, int whence ) { return VSIFSeekL( static_cast<Handle *>( h )->fp, offset, whence ); }
  size_t readFile( void *h, void *buffer, size_t size, size_t count )
  {
    return VSIFReadL( buffer, size, count, static_cast<Handle *>( h )->fp );
  }
  int eofFile( void *h ) { return VSIFEofL( static_cast<Handle *>( h )->fp ); }
  size_t writeFile( void *h, const void *buffer, size_t size, size_t count )
  {
    Handle *handle = static_cast<Handle *>( h );
    errno = 0;
    const size_t done = VSIFWriteL( buffer, size, count, handle->fp );
    // The count is in items, not bytes: 7 done of 10 is a failure. Items of size zero may answer 0
    // without anything being lost.
    if ( done != count && size != 0 )
      noteFailure( handle->path, "write", errno );
    return done;
  }
  //! Runs a step of the file that answers 0 on success, noting a failure.
  template<typename F>
  int checkedStep( Handle *handle, const char *what, F step )
  {
    errno = 0;
    const int result = step( handle->fp );
    if ( result != 0 )
      noteFailure( handle->path, what, errno );
    return result;
  }
  int flushFile( void *h )
  {
    return checkedStep( static_cast<Handle *>( h ), "write", []( VSILFILE *fp ) { return VSIFFlushL( fp ); } );
  }
  int truncateFile( void *h, vsi_l_offset size )
  {
    return checkedStep( static_cast<Handle *>( h ), "truncate", [size]( VSILFILE *fp ) { return VSIFTruncateL( fp, size ); } );
  }
  int closeFile( void *h )
  {
    Handle *handle = static_cast<Handle *>( h );
    // The step runs before the delete because noting a failure needs the handle's path. The handle
    // is freed even when closing fails, since it cannot be used again.
    const int result = checkedStep( handle, "close", []( VSILFILE *fp ) { return VSIFCloseL( fp ); } );
    delete handle;
    return result;
  }

  void install()
  {
    // Both the constructor and path() come here, possibly from several threads, and the handler is
    // registered for the whole process.
    static std::once_flag once;
    std::call_once( once, [] {
      VSIFilesystemPluginCallbacksStruct *cb = VSIAllocFilesystemPluginCallbacksStruct();
      cb->stat = statFile;
      cb->unlink = unlinkFile;
      cb->rename = renameFile;
      cb->mkdir = makeFolder;
      cb->rmdir = removeFolder;
      cb->read_dir = readFolder;
      cb->open = openFile;
      cb->tell = tellFile;
      cb->seek = seekFile;
      cb->read = readFile;
      cb->eof = eofFile;
      cb->write = writeFile;
      cb->flush = flushFile;
      cb->truncate = truncateFile;
      cb->close = closeFile;
      VSIInstallPluginHandler( PREFIX, cb );
      // GDAL's handler holds its own copy of the callbacks, so the struct can go.
      VSIFreeFilesystemPluginCallbacksStruct( cb );
    } );
  }
}

OrvOgrCheckedWrites::OrvOgrCheckedWrites( const QString &start )
  : mStart( start )
{
  install();
  Watch &w = watch();
  std::lock_guard<std::mutex> guard( w.lock );
  // Encoded as file name bytes, since noteFailure() compares it byte by byte with the paths the
  // callbacks receive.
  const std::string key = QFile::encodeName( mStart ).toStdString();
  // Only the first watcher of a start clears the text; a later one joins and also sees failures
  // noted before it came.
  if ( w.folders[key]++ == 0 )
    w.failures[key].clear();
}

OrvOgrCheckedWrites::~OrvOgrCheckedWrites()
{
  Watch &w = watch();
  std::lock_guard<std::mutex> guard( w.lock );
  const std::string key = QFile::encodeName( mStart ).toStdString();
  if ( --w.folders[key] == 0 )
  {
    w.folders.erase( key );
    w.failures.erase( key );
  }
}

QString OrvOgrCheckedWrites::path( const QString &path )
{
  install();
  // The path must be absolute and free of ".." because watched starts are matched as plain text:
  // "/tmp/b/../x.shp" gives "/vsiorvochecked/tmp/x.shp".
  return QString::fromLatin1( PREFIX ) + QDir::cleanPath( QDir( path ).absolutePath() );
}

bool OrvOgrCheckedWrites::suitsDriver( const char *driverName )
{
  GDALDriverH driver = GDALGetDriverByName( driverName );
  if ( !driver || !GDALGetMetadataItem( driver, GDAL_DCAP_VIRTUALIO, nullptr ) )
    return false;
  // SQLite looks at every write itself, and its journals want the real file.
  return std::strcmp( driverName, "GPKG" ) != 0 && std::strcmp( driverName, "SQLite" ) != 0;
}

QString OrvOgrCheckedWrites::failure() const
{
  Watch &w = watch();
  std::lock_guard<std::mutex> guard( w.lock );
  const auto it = w.failures.find( QFile::encodeName( mStart ).toStdString() );
  return it == w.failures.end() ? QString() : QFile::decodeName( QByteArray::fromStdString( it->second ) );
}

bool orvSyncFiles( const QStringList &paths, const QString &folder, QString *error )
{
  QStringList all = paths;
  // The folder comes last, so that its entries are synced after the contents they name.
  if ( !folder.isEmpty() )
    all << folder;
  for ( const QString &path : qAsConst( all ) )
  {
    // Reading access is enough for fsync and also works on a folder, which cannot be opened for
    // writing.
    const int fd = ::open( QFile::encodeName( path ).constData(), O_RDONLY | O_CLOEXEC );
    if ( fd < 0 )
    {
      if ( error )
        *error = QStringLiteral( "%1: %2" ).arg( path, QString::fromLocal8Bit( std::strerror( errno ) ) );
      return false;
    }
    // EINVAL means that this kind of file does not support syncing, which is not counted as a
    // failed write.
    const bool ok = ::fsync( fd ) == 0 || errno == EINVAL;
    // Saved at once because close() may overwrite errno before the message is built.
    const int saved = errno;
    ::close( fd );
    if ( !ok )
    {
      if ( error )
        *error = QStringLiteral( "%1: %2" ).arg( path, QString::fromLocal8Bit( std::strerror( saved ) ) );
      return false;
    }
  }
  return true;
}
