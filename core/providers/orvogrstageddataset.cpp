#include "providers/orvogrstageddataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

bool OrvOgrStagedDataset::open( GDALDriverH driver, const QString &target, bool copyExisting,
                                const QStringList &datasourceOptions, QString *error, const QStringList &files )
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
  mDir.reset( new QTemporaryDir( info.absolutePath() + QStringLiteral( "/.orvo-write-XXXXXX" ) ) );
  if ( !mDir->isValid() )
  {
    *error = QStringLiteral( "cannot write in the folder of %1: %2" ).arg( mTarget, mDir->errorString() );
    mDir.reset();
    return false;
  }
  mTempPath = mDir->filePath( info.fileName() );

  OrvOgrErrorTrap trap;
  const QStringList existing = copyExisting ? mFiles : QStringList();
  if ( !existing.isEmpty() )
  {
    for ( const QString &name : existing )
    {
      if ( !QFile::copy( info.absoluteDir().filePath( name ), mDir->filePath( name ) ) )
      {
        *error = QStringLiteral( "cannot copy %1 to write into it" ).arg( name );
        return false;
      }
    }
    const char *const drivers[] = { GDALGetDriverShortName( driver ), nullptr };
    mDs.reset( GDALOpenEx( mTempPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr ) );
    if ( !mDs )
    {
      *error = QStringLiteral( "cannot open %1 for writing: %2" ).arg( mTarget, trap.message() );
      return false;
    }
    return true;
  }
  char **options = OrvOgrUtils::toCsl( datasourceOptions );
  mDs.reset( GDALCreate( driver, mTempPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options ) );
  CSLDestroy( options );
  if ( !mDs )
  {
    *error = QStringLiteral( "cannot create %1: %2" ).arg( mTarget, trap.message() );
    return false;
  }
  return true;
}

void OrvOgrStagedDataset::startTransaction()
{
  if ( mDs && GDALDatasetTestCapability( mDs.get(), ODsCTransactions ) )
    mTransaction = GDALDatasetStartTransaction( mDs.get(), FALSE ) == OGRERR_NONE;
}

bool OrvOgrStagedDataset::commit( QString *error, const std::function<bool( const QString &, QString * )> &check )
{
  if ( !mDs || !mDir )
  {
    *error = QStringLiteral( "nothing to write" );
    return false;
  }
  OrvOgrErrorTrap trap;
  if ( mTransaction && GDALDatasetCommitTransaction( mDs.get() ) != OGRERR_NONE )
  {
    *error = QStringLiteral( "the write could not be committed: %1" ).arg( trap.message() );
    discard();
    return false;
  }
  mTransaction = false;
  layer = nullptr;
  CPLErrorReset();
  mDs.reset();
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    *error = QStringLiteral( "the file could not be completed: %1" ).arg( trap.message() );
    discard();
    return false;
  }
  if ( check && !check( mTempPath, error ) )
  {
    discard();
    return false;
  }

  // Journals of the old file would be replayed into the new one: they go
  // first. Then each new file replaces the old one in one step (a rename
  // over it), so that the target is never without its file, and last the
  // old files that the new data set has not (a companion it dropped) go.
  const QFileInfo info( mTarget );
  QDir targetDir = info.absoluteDir();
  for ( const char *suffix : { "-wal", "-shm", "-journal" } )
  {
    if ( QFileInfo::exists( mTarget + suffix ) && !targetDir.remove( info.fileName() + suffix ) )
    {
      *error = QStringLiteral( "cannot replace %1" ).arg( mTarget + suffix );
      discard();
      return false;
    }
  }
  const QStringList written = QDir( mDir->path() ).entryList( QDir::Files | QDir::Hidden );
  for ( const QString &name : written )
  {
    if ( std::rename( QFile::encodeName( mDir->filePath( name ) ).constData(),
                      QFile::encodeName( targetDir.filePath( name ) ).constData() ) != 0 )
    {
      *error = QStringLiteral( "cannot move the new file to %1" ).arg( targetDir.filePath( name ) );
      discard();
      return false;
    }
  }
  for ( const QString &name : qAsConst( mFiles ) )
  {
    if ( !written.contains( name ) )
      targetDir.remove( name );
  }
  mDir.reset();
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
  {
    OrvOgrErrorTrap trap;
    mDs.reset();
  }
  mDir.reset();
}
