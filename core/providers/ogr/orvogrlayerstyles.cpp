#include "providers/ogr/orvogrlayerstyles.h"

#include "providers/ogr/orvogrproviderdatasets.h"
#include "providers/ogr/orvogrtransaction.h"
#include "providers/ogr/orvogruri.h"
#include "providers/orvogrutils.h"
#include "providers/orvsqlitelayerstyles.h"
#include "runtime/orvthreadwait.h"

namespace
{
  // The database file and the layer's table a URI names; false with
  // error set when the file is not a SQLite database or lacks the layer.
  bool resolve( const QString &uri, QString &path, OrvLayerStyleTarget &target, QString &error,
                std::shared_ptr<OrvOgrSharedDataset> *kept = nullptr )
  {
    const OrvOgrUri parts = OrvOgrUri::parse( uri );
    path = parts.path;
    // The data set the file's layers share: its catalogue is read once, not for each layer.
    const std::shared_ptr<OrvOgrSharedDataset> shared = OrvOgrProviderDatasets::forReading( parts.path );
    if ( !shared )
    {
      error = QStringLiteral( "Cannot open %1" ).arg( parts.path );
      return false;
    }
    OrvThreadWait::Locker<QRecursiveMutex> locker( &shared->mutex );
    GDALDatasetH ds = shared->ds.get();
    const QString driver = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ) );
    if ( driver != QLatin1String( "GPKG" ) && driver != QLatin1String( "SQLite" ) )
    {
      error = QStringLiteral( "The %1 format cannot store styles" ).arg( driver );
      return false;
    }
    OGRLayerH layer = nullptr;
    if ( !parts.layerName.isEmpty() )
      layer = GDALDatasetGetLayerByName( ds, parts.layerName.toUtf8().constData() );
    else
      layer = GDALDatasetGetLayer( ds, parts.layerId >= 0 ? parts.layerId : 0 );
    if ( !layer )
    {
      error = QStringLiteral( "No such layer in %1" ).arg( parts.path );
      return false;
    }
    target = OrvLayerStyleTarget();
    target.table = QString::fromUtf8( OGR_L_GetName( layer ) );
    target.geometryColumn = QString::fromUtf8( OGR_L_GetGeometryColumn( layer ) );
    if ( kept )
      *kept = shared;
    return true;
  }
}

bool OrvOgrLayerStyles::save( const QString &uri, const OrvLayerStyleRecord &style, QString &error )
{
  QString path;
  OrvLayerStyleTarget target;
  return resolve( uri, path, target, error ) && OrvSqliteLayerStyles::save( path, target, style, error );
}

QString OrvOgrLayerStyles::loadDefault( const QString &uri, QString &error )
{
  QString path;
  OrvLayerStyleTarget target;
  std::shared_ptr<OrvOgrSharedDataset> shared;
  if ( !resolve( uri, path, target, error, &shared ) )
    return QString();
  // Through the connection the file's layers share: a connection of its own
  // would read the schema of every table of the file again for each layer.
  OrvThreadWait::Locker<QRecursiveMutex> locker( &shared->mutex );
  if ( sqlite3 *db = OrvOgrUtils::sqliteHandle( shared->ds.get() ) )
    return OrvSqliteLayerStyles::loadDefault( db, target );
  locker.unlock();
  return OrvSqliteLayerStyles::loadDefault( path, target, error );
}

int OrvOgrLayerStyles::list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error )
{
  QString path;
  OrvLayerStyleTarget target;
  return resolve( uri, path, target, error ) ? OrvSqliteLayerStyles::list( path, target, ids, names, descriptions, error ) : -1;
}

QString OrvOgrLayerStyles::byId( const QString &uri, const QString &id, QString &error )
{
  QString path;
  OrvLayerStyleTarget target;
  return resolve( uri, path, target, error ) ? OrvSqliteLayerStyles::byId( path, id, error ) : QString();
}
