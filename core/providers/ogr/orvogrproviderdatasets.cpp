#include "providers/ogr/orvogrproviderdatasets.h"

#include "providers/ogr/orvogrtransaction.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace
{
  struct SharedEntry
  {
    std::weak_ptr<OrvOgrSharedDataset> ds;
    //! When it was opened, on the clock of serial().
    quint64 opened = 0;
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
}

std::shared_ptr<OrvOgrSharedDataset> OrvOgrProviderDatasets::acquire( const QString &path, bool update, bool fresh )
{
  const bool file = !path.startsWith( QLatin1String( "/vsi" ) ) && QFileInfo( path ).isFile();
  const QString fileName = file ? sharedFileKey( path ) : QString();
  const QString key = ( update ? QStringLiteral( "w:" ) : QStringLiteral( "r:" ) ) + fileName;
  if ( file )
  {
    QMutexLocker locker( &sSharedMutex );
    const auto it = sharedEntries().constFind( key );
    if ( it != sharedEntries().constEnd() )
    {
      std::shared_ptr<OrvOgrSharedDataset> ds = it->ds.lock();
      if ( ds && ( !fresh || it->opened > fileChanges().value( fileName ) ) )
        return ds;
    }
  }
  auto ds = std::make_shared<OrvOgrSharedDataset>();
  ds->path = file ? fileName : path;
  ds->ds.reset( GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR | ( update ? GDAL_OF_UPDATE : GDAL_OF_READONLY ), nullptr, nullptr, nullptr ) );
  if ( !ds->ds )
    return nullptr;
  if ( file && sharedDriver( ds->ds.get() ) )
  {
    QMutexLocker locker( &sSharedMutex );
    sharedEntries()[key] = SharedEntry { ds, ++sSharedClock };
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
    QMutexLocker locker( &sSharedMutex );
    const auto it = sharedEntries().constFind( QStringLiteral( "w:" ) + sharedFileKey( path ) );
    if ( it != sharedEntries().constEnd() )
    {
      if ( std::shared_ptr<OrvOgrSharedDataset> ds = it->ds.lock() )
        return ds;
    }
  }
  return acquire( path, false, false );
}

void OrvOgrProviderDatasets::changed( const QString &path )
{
  const QString file = sharedFileKey( path );
  QMutexLocker locker( &sSharedMutex );
  fileChanges()[file] = ++sSharedClock;
}
