#include "providers/orvogrstageddataset.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

OrvOgrStagedDataset::~OrvOgrStagedDataset()
{
  discard();
}

QStringList OrvOgrStagedDataset::datasetFiles( const QString &path, bool shapefile )
{
  const QFileInfo info( path );
  if ( !shapefile )
    return info.exists() ? QStringList( info.fileName() ) : QStringList();
  // A shapefile is every file of its stem whose extension belongs to it.
  static const QStringList extensions { "shp", "shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "qpj", "shp.xml", "atx", "ind" };
  QStringList files;
  const QString stem = info.completeBaseName();
  const QDir dir = info.absoluteDir();
  for ( const QString &name : dir.entryList( QDir::Files | QDir::Hidden ) )
  {
    if ( !name.startsWith( stem + '.', Qt::CaseInsensitive ) )
      continue;
    const QString ext = name.mid( stem.size() + 1 );
    if ( extensions.contains( ext, Qt::CaseInsensitive ) )
      files << name;
  }
  return files;
}

bool OrvOgrStagedDataset::openInPlace( GDALDriverH driver, const QStringList &openOptions )
{
  const char *const drivers[] = { GDALGetDriverShortName( driver ), nullptr };
  const CPLStringList options( OrvOgrUtils::toCsl( openOptions ), TRUE );
  mDs.reset( GDALOpenEx( mTarget.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, options.List(), nullptr ) );
  if ( !mDs )
    return false;
  // Only a transaction of the file itself keeps what others wrote (a
  // copy of the file would not); an emulated one is no transaction.
  if ( !GDALDatasetTestCapability( mDs.get(), ODsCTransactions ) || GDALDatasetStartTransaction( mDs.get(), FALSE ) != OGRERR_NONE )
  {
    mDs.reset();
    return false;
  }
  mTransaction = true;
  mInPlace = true;
  return true;
}

bool OrvOgrStagedDataset::open( GDALDriverH driver, const QString &target, bool copyExisting,
                                const QStringList &datasourceOptions, QString *error, const QStringList &files,
                                const QStringList &openOptions )
{
  mTarget = QFileInfo( target ).absoluteFilePath();
  const bool shapefile = QString::fromUtf8( GDALGetDriverShortName( driver ) ) == QLatin1String( "ESRI Shapefile" );
  mFiles = files.isEmpty() ? datasetFiles( mTarget, shapefile ) : files;
  const QFileInfo info( mTarget );
  if ( !info.absoluteDir().exists() )
  {
    *error = QStringLiteral( "the folder of %1 does not exist" ).arg( mTarget );
    return false;
  }

  OrvOgrErrorTrap trap;
  const QStringList existing = copyExisting ? mFiles : QStringList();
  if ( !existing.isEmpty() && openInPlace( driver, openOptions ) )
    return true;

  mDir.reset( new QTemporaryDir( info.absolutePath() + QStringLiteral( "/.orvo-write-XXXXXX" ) ) );
  if ( !mDir->isValid() )
  {
    *error = QStringLiteral( "cannot write in the folder of %1: %2" ).arg( mTarget, mDir->errorString() );
    mDir.reset();
    return false;
  }
  mTempPath = mDir->filePath( info.fileName() );
  QString openPath = mTempPath;
  if ( writesInMemory( driver ) )
  {
    // Named after the temporary folder, which is ours alone while it lives.
    mMemoryDir = QStringLiteral( "/vsimem" ) + mDir->path();
    VSIMkdirRecursive( mMemoryDir.toUtf8().constData(), 0755 );
    openPath = mMemoryDir + '/' + info.fileName();
  }
  else if ( OrvOgrCheckedWrites::suitsDriver( GDALGetDriverShortName( driver ) ) )
  {
    mChecked.reset( new OrvOgrCheckedWrites( mDir->path() + '/' ) );
    openPath = OrvOgrCheckedWrites::path( mTempPath );
  }

  if ( !existing.isEmpty() )
  {
    for ( const QString &name : existing )
    {
      const QString from = info.absoluteDir().filePath( name );
      if ( !mMemoryDir.isEmpty() )
      {
        if ( CPLCopyFile( ( mMemoryDir + '/' + name ).toUtf8().constData(), QFile::encodeName( from ).constData() ) != 0 )
        {
          *error = QStringLiteral( "cannot copy %1 to write into it: %2" ).arg( name, trap.cause() );
          return false;
        }
        continue;
      }
      QFile file( from );
      if ( !file.copy( mDir->filePath( name ) ) )
      {
        *error = QStringLiteral( "cannot copy %1 to write into it: %2" ).arg( name, file.errorString() );
        return false;
      }
    }
    const char *const drivers[] = { GDALGetDriverShortName( driver ), nullptr };
    const CPLStringList options( OrvOgrUtils::toCsl( openOptions ), TRUE );
    mDs.reset( GDALOpenEx( openPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, options.List(), nullptr ) );
    if ( !mDs )
    {
      *error = QStringLiteral( "cannot open %1 for writing: %2" ).arg( mTarget, trap.cause() );
      return false;
    }
    return true;
  }
  char **options = OrvOgrUtils::toCsl( datasourceOptions );
  mDs.reset( GDALCreate( driver, openPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options ) );
  CSLDestroy( options );
  if ( !mDs )
  {
    const QString why = cause( trap );
    *error = QStringLiteral( "cannot create %1: %2" ).arg( mTarget, why.isEmpty() ? QStringLiteral( "the driver gave no reason" ) : why );
    return false;
  }
  // A driver may go on after a part of its set-up failed (a GeoPackage's
  // tables on a full disk): that is the cause of whatever fails next.
  mCreateFailure = trap.firstFailure();
  return true;
}

QString OrvOgrStagedDataset::writeFailure() const
{
  const QString written = mChecked ? mChecked->failure() : QString();
  return written.isEmpty() ? mCreateFailure : written;
}

QString OrvOgrStagedDataset::cause( const OrvOgrErrorTrap &trap ) const
{
  const QString first = writeFailure();
  return first.isEmpty() ? trap.cause() : first;
}

bool OrvOgrStagedDataset::writesInMemory( GDALDriverH driver )
{
  // Writers that read back what they wrote without looking at whether it
  // was written: DXF's reads its header back into a buffer of its own and
  // runs past it when the header did not reach the file, DGN's reads the
  // seed file it copied; both crash on a full disk. MVT's keeps its tiles
  // in a database beside the output and, on a full disk, finds it
  // "malformed" rather than full; MBTiles (the same tiles in one database)
  // then fails a feature without a reason. None of them writes to a disk.
  static const char *const drivers[] = { "DXF", "DGN", "MVT", "MBTiles" };
  const char *name = GDALGetDriverShortName( driver );
  return std::any_of( std::begin( drivers ), std::end( drivers ), [name]( const char *d ) { return std::strcmp( name, d ) == 0; } )
         && GDALGetMetadataItem( driver, GDAL_DCAP_VIRTUALIO, nullptr );
}

namespace
{
  //! Writes all of \a size bytes at \a data to the new file \a path; false with \a error (the system's reason).
  bool writeNewFile( const QString &path, const char *data, size_t size, QString *error )
  {
    const int fd = ::open( QFile::encodeName( path ).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 );
    bool ok = fd >= 0;
    while ( ok && size > 0 )
    {
      const ssize_t done = ::write( fd, data, size );
      if ( done < 0 && errno == EINTR )
        continue;
      ok = done > 0;
      if ( done == 0 )
        errno = ENOSPC;  // a regular file that takes nothing more is out of room
      if ( ok )
      {
        data += done;
        size -= static_cast<size_t>( done );
      }
    }
    int why = errno;
    if ( fd >= 0 && ::close( fd ) != 0 && ok )
    {
      why = errno;
      ok = false;
    }
    if ( !ok )
      *error = QString::fromLocal8Bit( std::strerror( why ) );
    return ok;
  }
}

bool OrvOgrStagedDataset::copyOutOfMemory( QString *error )
{
  const QDir targetDir = QFileInfo( mTarget ).absoluteDir();
  char **list = VSIReadDirRecursive( mMemoryDir.toUtf8().constData() );
  bool ok = true;
  for ( char **entry = list; ok && entry && *entry; ++entry )
  {
    const QString name = QString::fromUtf8( *entry );
    const QByteArray from = ( mMemoryDir + '/' + name ).toUtf8();
    VSIStatBufL stat;
    if ( VSIStatL( from.constData(), &stat ) != 0 )
      continue;
    const bool folder = VSI_ISDIR( stat.st_mode );
    QString why;
    errno = 0;
    ok = QDir( mDir->path() ).mkpath( folder ? name : QFileInfo( name ).path() );
    if ( !ok )
      why = QString::fromLocal8Bit( std::strerror( errno ? errno : EIO ) );
    else if ( !folder )
    {
      vsi_l_offset size = 0;
      const GByte *data = VSIGetMemFileBuffer( from.constData(), &size, FALSE );
      ok = writeNewFile( mDir->filePath( name ), reinterpret_cast<const char *>( data ), data ? static_cast<size_t>( size ) : 0, &why );
    }
    if ( !ok )
      *error = QStringLiteral( "cannot write %1: %2" ).arg( targetDir.filePath( name ), why );
  }
  CSLDestroy( list );
  dropMemoryFiles();
  return ok;
}

void OrvOgrStagedDataset::dropMemoryFiles()
{
  if ( mMemoryDir.isEmpty() )
    return;
  VSIRmdirRecursive( mMemoryDir.toUtf8().constData() );
  mMemoryDir.clear();
}

void OrvOgrStagedDataset::startTransaction()
{
  if ( mDs && !mTransaction && GDALDatasetTestCapability( mDs.get(), ODsCTransactions ) )
    mTransaction = GDALDatasetStartTransaction( mDs.get(), FALSE ) == OGRERR_NONE;
}

bool OrvOgrStagedDataset::commit( QString *error, const std::function<bool( const QString &, QString * )> &check )
{
  if ( !mDs || ( !mDir && !mInPlace ) )
  {
    *error = QStringLiteral( "nothing to write" );
    return false;
  }
  OrvOgrErrorTrap trap;
  if ( mTransaction && GDALDatasetCommitTransaction( mDs.get() ) != OGRERR_NONE )
  {
    const QString why = trap.cause();
    *error = QStringLiteral( "the write could not be committed: %1" ).arg( why.isEmpty() ? QStringLiteral( "the driver gave no reason" ) : why );
    discard();
    return false;
  }
  mTransaction = false;
  layer = nullptr;
  CPLErrorReset();
  mDs.reset();
  if ( mInPlace )
  {
    // Committed: what closing adds (statistics, an index) is not the data.
    mInPlace = false;
    return true;
  }
  const QString written = mChecked ? mChecked->failure() : QString();
  if ( CPLGetLastErrorType() >= CE_Failure || !written.isEmpty() )
  {
    *error = QStringLiteral( "the file could not be completed: %1" ).arg( written.isEmpty() ? trap.cause() : written );
    discard();
    return false;
  }
  if ( !mMemoryDir.isEmpty() && !copyOutOfMemory( error ) )
  {
    discard();
    return false;
  }
  if ( check && !check( mTempPath, error ) )
  {
    discard();
    return false;
  }
  // Every file written (in folders of a data set that is a folder too).
  QStringList files;
  QDirIterator it( mDir->path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories );
  while ( it.hasNext() )
    files << it.next();
  QString why;
  if ( !orvSyncFiles( files, mDir->path(), &why ) )
  {
    *error = QStringLiteral( "the file could not be written to the disk: %1" ).arg( why );
    discard();
    return false;
  }
  if ( !replaceFiles( error ) )
  {
    discard();
    return false;
  }
  mChecked.reset();
  mDir.reset();
  return true;
}

namespace
{
  bool moveFile( const QString &from, const QString &to, QString *error )
  {
    if ( std::rename( QFile::encodeName( from ).constData(), QFile::encodeName( to ).constData() ) == 0 )
      return true;
    if ( error )
      *error = QString::fromLocal8Bit( std::strerror( errno ) );
    return false;
  }

  /**
   * Keeps the file at \a from under the name \a to as well: a second link
   * to it, or a copy where the file system has no links. A file that may
   * not be linked (an immutable one) may not be replaced either.
   */
  bool keepFile( const QString &from, const QString &to, QString *error )
  {
    if ( ::link( QFile::encodeName( from ).constData(), QFile::encodeName( to ).constData() ) == 0 )
      return true;
    const int why = errno;
    if ( why != EPERM && why != EACCES && QFile::copy( from, to ) )
      return true;
    *error = QString::fromLocal8Bit( std::strerror( why ) );
    return false;
  }
}

bool OrvOgrStagedDataset::replaceFiles( QString *error )
{
  // Every old file is first kept in a folder of the temporary one; each new
  // file then replaces its old self in one step (a rename over it), so that
  // the target is never without a file; when any of them cannot, the kept
  // ones go back the same way, and the target is as it was. A data set
  // that is a folder has its old folder moved aside (a folder cannot be
  // replaced in one step) and back on a failure. Journals of an old
  // database file, which would be replayed into the new one, and old files
  // the new data set has not (a companion it dropped) go last.
  const QFileInfo info( mTarget );
  const QDir targetDir = info.absoluteDir();
  const QDir stage( mDir->path() );
  const QStringList written = stage.entryList( QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot );
  auto isFolder = [&]( const QString &name ) { return QFileInfo( stage.filePath( name ) ).isDir(); };
  QStringList old;
  QStringList gone;
  for ( const QString &name : written )
  {
    if ( !isFolder( name ) && QFileInfo::exists( targetDir.filePath( name ) ) )
      old << name;
  }
  for ( const QString &name : qAsConst( mFiles ) )
  {
    if ( !written.contains( name ) && QFileInfo::exists( targetDir.filePath( name ) ) && !QFileInfo( targetDir.filePath( name ) ).isDir() )
      gone << name;
  }
  for ( const char *suffix : { "-wal", "-shm", "-journal" } )
  {
    if ( QFileInfo::exists( mTarget + suffix ) )
      gone << info.fileName() + suffix;
  }
  if ( !stage.mkdir( QStringLiteral( ".old" ) ) )
  {
    *error = QStringLiteral( "cannot make room beside %1" ).arg( mTarget );
    return false;
  }
  const QDir kept( stage.filePath( QStringLiteral( ".old" ) ) );
  QString why;
  for ( const QString &name : old + gone )
  {
    if ( !keepFile( targetDir.filePath( name ), kept.filePath( name ), &why ) )
    {
      *error = QStringLiteral( "cannot replace %1: %2" ).arg( targetDir.filePath( name ), why );
      return false;
    }
  }
  QStringList movedIn;
  QStringList movedAside;
  auto undo = [&]() {
    for ( const QString &done : qAsConst( movedIn ) )
    {
      if ( old.contains( done ) )
        moveFile( kept.filePath( done ), targetDir.filePath( done ), nullptr );
      else
        moveFile( targetDir.filePath( done ), stage.filePath( done ), nullptr );
    }
    for ( const QString &done : qAsConst( movedAside ) )
      moveFile( kept.filePath( done ), targetDir.filePath( done ), nullptr );
  };
  for ( const QString &name : written )
  {
    if ( isFolder( name ) && QFileInfo::exists( targetDir.filePath( name ) ) )
    {
      if ( !moveFile( targetDir.filePath( name ), kept.filePath( name ), &why ) )
      {
        *error = QStringLiteral( "cannot replace %1: %2" ).arg( targetDir.filePath( name ), why );
        undo();
        return false;
      }
      movedAside << name;
    }
    if ( !moveFile( stage.filePath( name ), targetDir.filePath( name ), &why ) )
    {
      *error = QStringLiteral( "cannot move the new file to %1: %2" ).arg( targetDir.filePath( name ), why );
      undo();
      return false;
    }
    movedIn << name;
  }
  for ( const QString &name : qAsConst( gone ) )
    QFile::remove( targetDir.filePath( name ) );
  // The new names reach the disk too (the files themselves already did).
  orvSyncFiles( QStringList(), targetDir.absolutePath(), &why );
  return true;
}

void OrvOgrStagedDataset::discard()
{
  layer = nullptr;
  if ( mDs && mTransaction )
  {
    OrvOgrErrorTrap trap;
    GDALDatasetRollbackTransaction( mDs.get() );
  }
  mTransaction = false;
  mInPlace = false;
  {
    OrvOgrErrorTrap trap;
    mDs.reset();
  }
  dropMemoryFiles();
  mChecked.reset();
  mDir.reset();
}
