/*
 * Moves layers into a local database file and later replays their logged edits on the sources.
 * Going offline has two stages: the layers are first copied into a temporary file that gets its
 * log tables and its final name, and then the registry layers are swapped one by one. Coming back
 * reads the log kept by OrvOfflineEditingLog, applies it to a newly opened source layer in one
 * edit session, and swaps the layers again after the commit. The custom properties set on a copy
 * link the two directions: without them a copy can neither log its edits nor find its source.
 */
#include "editing/orvofflineediting.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>

#include "providers/orvdatasourceuri.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "editing/orvofflineeditinglog.h"
#include "providers/orvogrutils.h"
#include "layers/orvproject.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // The project entry and the title suffix are written when going offline and looked up again by
  // isOfflineProject() and synchronize(), so both sides must keep using the same strings.
  const QString sScope = QStringLiteral( "OfflineEditing" );
  const QString sDbKey = QStringLiteral( "/OfflineDbPath" );
  const QString sOfflineSuffix = QStringLiteral( " (offline)" );

  //! \a wanted, or with a number added, so that it is none of \a taken (compared without case).
  QString uniqueName( const QString &wanted, const QSet<QString> &taken )
  {
    // Only the candidate is folded to lower case, so the set must already hold lower-case names.
    // With "roads" and "roads_2" taken, "Roads" becomes "Roads_3".
    QString name = wanted;
    for ( int i = 2; taken.contains( name.toLower() ); ++i )
      name = QStringLiteral( "%1_%2" ).arg( wanted ).arg( i );
    return name;
  }

  //! The fields of \a layer that the copy stores: its own, not joined or computed ones.
  QList<int> storedFields( const OrvVectorLayer *layer )
  {
    // Returns indexes into the layer's fields, in ascending order. For an own, a joined and
    // another own field the result is 0, 2; the position in this list is the field's number in the
    // copied table.
    QList<int> out;
    const OrvFields fields = layer->fields();
    for ( int i = 0; i < fields.count(); ++i )
    {
      const OrvFields::FieldOrigin origin = fields.fieldOrigin( i );
      if ( origin == OrvFields::OriginProvider || origin == OrvFields::OriginEdit )
        out << i;
    }
    return out;
  }

  void copyStyle( OrvVectorLayer *from, OrvVectorLayer *to )
  {
    // Styling never stops a swap: an export error skips the import, and an import error is not
    // passed on.
    QDomDocument doc;
    QString error;
    from->exportNamedStyle( doc, error );
    if ( error.isEmpty() )
      to->importNamedStyle( doc, error );
  }

  //! Makes layers added to the registry (a project read, say) log their offline edits.
  void watchRegistry()
  {
    // One watcher serves any number of OrvOfflineEditing objects. It is a child of the registry,
    // so the QPointer turns null when the registry is destroyed, and the next call connects to the
    // new one.
    static QPointer<QObject> sWatcher;
    OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
    if ( !sWatcher )
    {
      sWatcher = new QObject( registry );
      QObject::connect( registry, &OrvMapLayerRegistry::layerWasAdded, sWatcher, []( OrvMapLayer * layer )
      {
        OrvOfflineEditingLog::attach( qobject_cast<OrvVectorLayer *>( layer ) );
      } );
    }
    // Covers layers registered before the watcher existed. Repeating this is harmless, because
    // attach() ignores null, layers that are not offline, and layers that already have a log.
    for ( OrvMapLayer *layer : registry->mapLayers() )
      OrvOfflineEditingLog::attach( qobject_cast<OrvVectorLayer *>( layer ) );
  }
}

// Carries the names chosen for one copied layer from copyLayer() to offlineLayer(). The layer is
// not owned; geometryColumn stays empty for a layer without geometry.
struct OrvOfflineEditing::Copy
{
  OrvVectorLayer *layer = nullptr;
  QString table;
  QString keyColumn;
  QString geometryColumn;
};

OrvOfflineEditing::OrvOfflineEditing()
{
  watchRegistry();
}

OrvOfflineEditing::~OrvOfflineEditing() = default;

bool OrvOfflineEditing::writesBack( const QString &providerKey )
{
  // A memory layer's source names no data: opened again, it is empty.
  return providerKey != QLatin1String( "memory" );
}

bool OrvOfflineEditing::isOfflineProject() const
{
  // The answer comes from the project entry, not from the layers: it is set once a layer has been
  // swapped, and synchronize() removes it when no offline layer is left.
  return !OrvProject::instance()->readEntry( sScope, sDbKey ).isEmpty();
}

// The started and stopped signals stay paired: the checks that return without them come before
// progressStarted(), and both later returns emit progressStopped().
bool OrvOfflineEditing::convertToOfflineProject( const QString &offlineDataPath, const QString &offlineDbFile, const QStringList &layerIds,
    bool onlySelected )
{
  const QString title = tr( "Offline editing" );
  if ( layerIds.isEmpty() )
  {
    emit warning( title, tr( "No layers to take offline" ) );
    return false;
  }
  const QFileInfo target( QDir( offlineDataPath ).filePath( offlineDbFile ) );
  // The folder tested is the target's own, so a file name such as "a/b.gpkg" needs the subfolder
  // "a" to exist already.
  if ( offlineDbFile.isEmpty() || !target.dir().exists() )
  {
    emit warning( title, tr( "No folder %1 for the offline database" ).arg( offlineDataPath ) );
    return false;
  }
  if ( target.exists() )
  {
    emit warning( title, tr( "%1 exists already: the offline database must be a new file" ).arg( target.filePath() ) );
    return false;
  }
  // Only the last suffix counts, in any case: "trip.v2.GPKG" is a GeoPackage. The same flag later
  // picks the table options and the provider, so it must not change in between.
  const bool geopackage = target.suffix().compare( QLatin1String( "gpkg" ), Qt::CaseInsensitive ) == 0;

  // The layers that can go offline; the others are named in warnings.
  QList<OrvVectorLayer *> layers;
  // A layer that fails a test is skipped with a warning and the rest go on. The null test must
  // stay first because the later ones use the pointer. An id given twice is dropped silently, so
  // its layer is copied once.
  for ( const QString &id : layerIds )
  {
    OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( id ) );
    if ( !layer || !layer->isValid() || !layer->dataProvider() )
      emit warning( title, tr( "No valid vector layer %1" ).arg( id ) );
    else if ( OrvOfflineEditingLog::isOfflineLayer( layer ) )
      emit warning( title, tr( "%1 is offline already" ).arg( layer->name() ) );
    else if ( layer->isEditable() && layer->isModified() )
      emit warning( title, tr( "%1 has edits that are not committed: commit or roll them back first" ).arg( layer->name() ) );
    else if ( !writesBack( layer->providerType() ) )
      emit warning( title, tr( "%1 cannot be taken offline: its rows live only in this process, so its edits could not be written back" ).arg( layer->name() ) );
    else if ( !layers.contains( layer ) )
      layers << layer;
  }
  if ( layers.isEmpty() )
    return false;

  emit progressStarted();
  OrvOgrUtils::registerDrivers();
  // The temporary file sits in the target's folder so that the final rename stays within one file
  // system, and the UUID keeps two runs from sharing a name.
  const QString tempPath = QDir( target.absolutePath() ).filePath(
                             QStringLiteral( ".%1.%2.part" ).arg( target.fileName(), QUuid::createUuid().toString( QUuid::Id128 ) ) );
  QList<Copy> copies;
  QString error;
  bool ok = true;
  {
    // This block makes sure the data set is closed before the file is opened through SQLite,
    // renamed or removed below. The trap is declared before the data set, so it outlives it and
    // still covers the closing.
    OrvOgrErrorTrap trap;
    GDALDriverH driver = GDALGetDriverByName( geopackage ? "GPKG" : "SQLite" );
    char **options = geopackage ? nullptr : CSLSetNameValue( nullptr, "SPATIALITE", "YES" );
    // A missing driver ends in the same null data set as a failed creation, so one test below
    // handles both.
    OrvOgrDatasetH ds( driver ? GDALCreate( driver, tempPath.toUtf8().constData(), 0, 0, 0, GDT_Unknown, options ) : nullptr );
    CSLDestroy( options );
    if ( !ds )
    {
      ok = false;
      error = tr( "Cannot create %1: %2" ).arg( tempPath, trap.message() );
    }
    QSet<QString> tables;
    for ( int i = 0; ok && i < layers.size(); ++i )
    {
      emit layerProgressUpdated( i + 1, layers.size() );
      Copy copy;
      copy.layer = layers.at( i );
      // SQLite compares table names without case, so layers "Roads" and "roads" must become the
      // tables "Roads" and "roads_2".
      copy.table = uniqueName( copy.layer->name().isEmpty() ? QStringLiteral( "layer" ) : copy.layer->name(), tables );
      tables << copy.table.toLower();
      // The first layer that fails ends the loop and, through ok, the whole conversion: a file
      // with some of the layers is never put in place.
      ok = copyLayer( ds.get(), geopackage, copy.layer, onlySelected, copy, error );
      if ( ok )
        copies << copy;
    }
    if ( ok )
    {
      // Closing the data set writes what GDAL keeps back.
      CPLErrorReset();
      ds.reset();
      // The error state was reset just before the close, so what is seen here was raised by
      // closing. Warnings rank below CE_Failure and pass.
      if ( CPLGetLastErrorType() >= CE_Failure )
      {
        ok = false;
        error = QString::fromUtf8( CPLGetLastErrorMsg() );
      }
    }
  }
  if ( ok )
  {
    // The log tables go in after GDAL has let go of the file and before the rename, so a database
    // under its final name can already take logged edits.
    OrvSqliteDatabase db;
    ok = db.open( tempPath, OrvSqliteDatabase::ReadWrite, false, &error ) && OrvOfflineEditingLog::createTables( db, error );
  }
  // QFile::rename() does not overwrite, so a file that has appeared at the target since the check
  // above makes this step fail instead of being lost.
  if ( ok && !QFile::rename( tempPath, target.filePath() ) )
  {
    ok = false;
    error = tr( "Cannot move the offline database to %1" ).arg( target.filePath() );
  }
  if ( !ok )
  {
    // Nothing in the registry or the project has been changed up to here, so removing the
    // temporary file and its SQLite journal undoes the attempt.
    QFile::remove( tempPath );
    QFile::remove( tempPath + QStringLiteral( "-journal" ) );
    emit warning( title, tr( "The layers could not be taken offline: %1" ).arg( error ) );
    emit progressStopped();
    return false;
  }

  // The copies take the places of their layers.
  const QString path = target.absoluteFilePath();
  int converted = 0;
  // From here on failures count per layer: a copy that cannot be opened leaves its layer online,
  // while its table stays in the file.
  for ( const Copy &copy : qAsConst( copies ) )
  {
    OrvVectorLayer *offline = offlineLayer( path, geopackage, copy, error );
    if ( !offline )
    {
      emit warning( title, tr( "%1 stays online: %2" ).arg( copy.layer->name(), error ) );
      continue;
    }
    // The copy is registered before its original is removed. copy.layer must not be used after the
    // removal.
    OrvMapLayerRegistry::instance()->addMapLayer( offline );
    OrvMapLayerRegistry::instance()->removeMapLayer( copy.layer->id() );
    ++converted;
  }
  if ( converted )
  {
    OrvProject *project = OrvProject::instance();
    // A second conversion replaces this path with that of the newer database. Earlier copies still
    // work, because each keeps its own path in DatabaseProperty.
    project->writeEntry( sScope, sDbKey, path );
    // The test keeps a second conversion from adding the suffix twice.
    if ( !project->title().endsWith( sOfflineSuffix ) )
      project->setTitle( project->title() + sOfflineSuffix );
  }
  emit progressStopped();
  return converted > 0;
}

// Creates the table and its fields, then copies the features in one transaction. The caller sets
// copy.table beforehand; the key and geometry column names are filled in here. dataset is a
// GDALDatasetH, passed as void * because the header does not include GDAL.
bool OrvOfflineEditing::copyLayer( void *dataset, bool geopackage, OrvVectorLayer *layer, bool onlySelected, Copy &copy, QString &error )
{
  GDALDatasetH ds = static_cast<GDALDatasetH>( dataset );
  const OrvFields fields = layer->fields();
  const QList<int> stored = storedFields( layer );
  QSet<QString> names;
  for ( int i : stored )
    names << fields.at( i ).name().toLower();
  // The key must not clash with a stored field, nor the geometry column with either. A layer with
  // the fields "FID" and "geom" gets the key "fid_2" and the geometry column "geom_2".
  copy.keyColumn = uniqueName( QStringLiteral( "fid" ), names );
  names << copy.keyColumn.toLower();
  const OrvWKBTypes::Type wkbType = layer->dataProvider()->wkbType();
  const bool spatial = wkbType != OrvWKBTypes::NoGeometry;
  copy.geometryColumn = spatial ? uniqueName( QStringLiteral( "geom" ), names ) : QString();

  OrvOgrErrorTrap trap;
  QStringList options { QStringLiteral( "FID=%1" ).arg( copy.keyColumn ) };
  if ( spatial )
    options << QStringLiteral( "GEOMETRY_NAME=%1" ).arg( copy.geometryColumn ) << QStringLiteral( "SPATIAL_INDEX=YES" );
  // The SQLite driver would otherwise change names to a plainer form. offlineLayer() opens the
  // table by the exact name, and synchronizeLayer() matches fields by name.
  if ( !geopackage )
    options << QStringLiteral( "LAUNDER=NO" );
  char **layerOptions = OrvOgrUtils::toCsl( options );
  // A layer without a valid CRS gets a null reference here, and its table is created without one.
  OrvOgrSpatialReferenceH srs( spatial && layer->crs().isValid() ? OrvOgrUtils::createSpatialReference( layer->crs() ) : nullptr );
  OGRwkbGeometryType type = spatial ? OrvOgrUtils::toOgrType( wkbType ) : wkbNone;
  // wkbUnknown lets the table take geometries of differing types when the provider declares none.
  if ( spatial && wkbType == OrvWKBTypes::Unknown )
    type = wkbUnknown;
  OGRLayerH out = GDALDatasetCreateLayer( ds, copy.table.toUtf8().constData(), srs.get(), type, layerOptions );
  CSLDestroy( layerOptions );
  if ( !out )
  {
    error = tr( "Cannot create the table %1: %2" ).arg( copy.table, trap.message() );
    return false;
  }
  // The fields are created in the order of the stored list, which the feature loop relies on when
  // it writes by position.
  for ( int i : stored )
  {
    OrvOgrFieldDefnH defn( OrvOgrUtils::createFieldDefn( fields.at( i ) ) );
    // A field with no OGR counterpart becomes a text field instead of stopping the copy.
    if ( !defn )
      defn.reset( OGR_Fld_Create( fields.at( i ).name().toUtf8().constData(), OFTString ) );
    if ( OGR_L_CreateField( out, defn.get(), TRUE ) != OGRERR_NONE )
    {
      error = tr( "Cannot create the field %1 of %2: %3" ).arg( fields.at( i ).name(), copy.table, trap.message() );
      return false;
    }
  }

  OrvFeatureRequest request;
  if ( onlySelected )
    request.setFilterFids( layer->selectedFeaturesIds() );
  const long total = onlySelected ? layer->selectedFeaturesIds().size() : layer->featureCount();
  // The count is only for the progress display; a negative one is shown as 0.
  emit progressModeSet( CopyFeatures, static_cast<int>( std::max( 0L, total ) ) );

  // One transaction spares a commit per feature and lets a failure drop the layer's rows together.
  // FALSE refuses the slow emulation GDAL offers for drivers without real transactions.
  if ( GDALDatasetStartTransaction( ds, FALSE ) != OGRERR_NONE )
  {
    error = tr( "Cannot begin writing %1: %2" ).arg( copy.table, trap.message() );
    return false;
  }
  // Taken after the fields were created, so that each new feature has a slot for every stored
  // field.
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( out );
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature f;
  int count = 0;
  while ( it.nextFeature( f ) )
  {
    OrvOgrFeatureH of( OGR_F_Create( defn ) );
    // The copy keeps the feature's id: edits are sent back by it.
    OGR_F_SetFID( of.get(), f.id() );
    const OrvAttributes attrs = f.attributes();
    // j numbers the table's fields and stored.at( j ) the layer's: with the stored list 0, 2,
    // table field 1 takes attribute 2.
    for ( int j = 0; j < stored.size(); ++j )
    {
      if ( !OrvOgrUtils::writeValue( of.get(), j, attrs.value( stored.at( j ) ), &error ) )
      {
        error = tr( "Feature %1 of %2: %3" ).arg( f.id() ).arg( layer->name(), error );
        GDALDatasetRollbackTransaction( ds );
        return false;
      }
    }
    // A missing or empty geometry is left unset, so the row is written without one.
    if ( spatial && f.constGeometry() && !f.constGeometry()->isEmpty() )
    {
      OGRGeometryH g = OrvOgrUtils::createGeometry( *f.constGeometry(), &error );
      if ( !g )
      {
        error = tr( "Feature %1 of %2: %3" ).arg( f.id() ).arg( layer->name(), error );
        GDALDatasetRollbackTransaction( ds );
        return false;
      }
      // The feature takes ownership of the geometry here, so it must not be destroyed separately.
      OGR_F_SetGeometryDirectly( of.get(), g );
    }
    QString refused;
    if ( OrvOgrUtils::storeFeature( OrvOgrUtils::driverName( ds ), out, of.get(), false, &refused ) != OGRERR_NONE )
    {
      error = tr( "Feature %1 of %2 could not be written: %3" ).arg( f.id() ).arg( layer->name(), refused.isEmpty() ? trap.message() : refused );
      GDALDatasetRollbackTransaction( ds );
      return false;
    }
    // Progress is sent for every hundredth feature, and the exact count after the loop: 250
    // features give 100, 200 and 250.
    if ( ++count % 100 == 0 )
      emit progressUpdated( count );
  }
  if ( !it.readError().isEmpty() )
  {
    // A copy of part of the layer would pass for all of it.
    error = tr( "Reading the features of %1 failed: %2" ).arg( layer->name(), it.readError() );
    GDALDatasetRollbackTransaction( ds );
    return false;
  }
  emit progressUpdated( count );
  if ( GDALDatasetCommitTransaction( ds ) != OGRERR_NONE )
  {
    error = tr( "Cannot write %1: %2" ).arg( copy.table, trap.message() );
    return false;
  }
  return true;
}

// Opens the table through the file's final path, so it can run only after the rename. The caller
// owns the returned layer; on failure the unique_ptr frees it.
OrvVectorLayer *OrvOfflineEditing::offlineLayer( const QString &path, bool geopackage, const Copy &copy, QString &error )
{
  OrvVectorLayer *remote = copy.layer;
  std::unique_ptr<OrvVectorLayer> offline;
  if ( geopackage )
    offline.reset( new OrvVectorLayer( QStringLiteral( "%1|layername=%2" ).arg( path, copy.table ), remote->name() + sOfflineSuffix,
                                       QStringLiteral( "ogr" ) ) );
  else
  {
    OrvDataSourceURI uri;
    uri.setDatabase( path );
    uri.setDataSource( QString(), copy.table, copy.geometryColumn, QString(), copy.keyColumn );
    offline.reset( new OrvVectorLayer( uri.uri(), remote->name() + sOfflineSuffix, QStringLiteral( "spatialite" ) ) );
  }
  if ( !offline->isValid() )
  {
    error = tr( "the offline copy cannot be read" );
    return nullptr;
  }
  // The style is applied first, so the offline properties set below have the last word whatever it
  // brings along.
  copyStyle( remote, offline.get() );
  offline->setCustomProperty( OrvOfflineEditingLog::IsOfflineProperty, true );
  // synchronizeLayer() reopens the source from these three values alone; the original layer object
  // is gone from the registry by then.
  offline->setCustomProperty( OrvOfflineEditingLog::RemoteSourceProperty, remote->source() );
  offline->setCustomProperty( OrvOfflineEditingLog::RemoteProviderProperty, remote->providerType() );
  offline->setCustomProperty( OrvOfflineEditingLog::RemoteNameProperty, remote->name() );
  offline->setCustomProperty( OrvOfflineEditingLog::DatabaseProperty, path );
  offline->setCustomProperty( OrvOfflineEditingLog::TableProperty, copy.table );
  // A GeoPackage keeps its key column out of the fields; SpatiaLite shows it.
  offline->setCustomProperty( OrvOfflineEditingLog::KeyColumnProperty, geopackage ? QString() : copy.keyColumn );
  // Must follow the properties: attach() tests the offline flag, and the log reads its database,
  // key column and table once, when it is made.
  OrvOfflineEditingLog::attach( offline.get() );
  return offline.release();
}

void OrvOfflineEditing::synchronize()
{
  emit progressStarted();
  // The offline layers are collected first because synchronizeLayer() adds and removes registry
  // layers, which must not happen while walking through them.
  QList<OrvVectorLayer *> offline;
  for ( OrvMapLayer *layer : OrvMapLayerRegistry::instance()->mapLayers() )
  {
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( layer );
    if ( OrvOfflineEditingLog::isOfflineLayer( vl ) )
      offline << vl;
  }
  int left = offline.size();
  for ( int i = 0; i < offline.size(); ++i )
  {
    emit layerProgressUpdated( i + 1, offline.size() );
    if ( synchronizeLayer( offline.at( i ) ) )
      --left;
  }
  // One layer that stays offline keeps the project marked as offline. With no offline layers at
  // all the count starts at 0, and the mark is cleared too.
  if ( left == 0 )
  {
    OrvProject *project = OrvProject::instance();
    project->removeEntry( sScope, sDbKey );
    // Cuts exactly the suffix: "Survey (offline)" has 16 characters, the suffix 10, so the 6 of
    // "Survey" remain.
    if ( project->title().endsWith( sOfflineSuffix ) )
      project->setTitle( project->title().left( project->title().size() - sOfflineSuffix.size() ) );
  }
  emit progressStopped();
}

// Reads the whole log first, then queues new fields, added features, deletions, value changes and
// geometry changes on the source, commits, empties the log and swaps the layers. After true,
// offline has left the registry and must not be used; after false it is still there with its log.
bool OrvOfflineEditing::synchronizeLayer( OrvVectorLayer *offline )
{
  const QString title = tr( "Offline editing" );
  const QString name = offline->customProperty( OrvOfflineEditingLog::RemoteNameProperty ).toString();
  // The log listens to committed edits only, so pending ones would be missing from what is sent
  // and lost with the copy.
  if ( offline->isEditable() && offline->isModified() )
  {
    emit warning( title, tr( "%1 has edits that are not committed: commit or roll them back first" ).arg( offline->name() ) );
    return false;
  }
  const QString remoteProvider = offline->customProperty( OrvOfflineEditingLog::RemoteProviderProperty ).toString();
  if ( !writesBack( remoteProvider ) )
  {
    emit warning( title, tr( "%1 cannot be written back to its source, whose rows lived only in the process that took it offline: "
                             "it stays offline" ).arg( offline->name() ) );
    return false;
  }
  // attach() returns nothing, so the log is fetched as the layer's direct child, whether it was
  // made just now or earlier.
  OrvOfflineEditingLog::attach( offline );
  OrvOfflineEditingLog *log = offline->findChild<OrvOfflineEditingLog *>( QString(), Qt::FindDirectChildrenOnly );
  // A separate layer that is not in the registry yet; until release() below, each early return
  // frees it.
  std::unique_ptr<OrvVectorLayer> remote( new OrvVectorLayer( offline->customProperty( OrvOfflineEditingLog::RemoteSourceProperty ).toString(), name,
                                          remoteProvider ) );
  if ( !log || !remote->isValid() )
  {
    emit warning( title, tr( "The source of %1 cannot be opened: its edits stay offline" ).arg( offline->name() ) );
    return false;
  }

  // Each read has its own flag because a failed one returns an empty or partial list, which would
  // otherwise pass for a layer with few or no edits.
  bool ok[5] = { false, false, false, false, false };
  const QList<OrvField> addedFields = log->addedFields( &ok[0] );
  const QList<OrvFeatureId> added = log->addedFeatures( &ok[1] );
  const QList<OrvFeatureId> removed = log->removedFeatures( &ok[2] );
  const QList<OrvOfflineEditingLog::AttributeChange> changes = log->attributeChanges( &ok[3] );
  const QList<OrvOfflineEditingLog::GeometryChange> geometries = log->geometryChanges( &ok[4] );
  if ( !ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] )
  {
    emit warning( title, tr( "The edit log of %1 cannot be read: its edits stay offline" ).arg( offline->name() ) );
    return false;
  }
  if ( !remote->startEditing() )
  {
    emit warning( title, tr( "%1 cannot be edited: its edits stay offline" ).arg( name ) );
    return false;
  }

  // Any edit the source refuses keeps all of them offline: the log is
  // emptied only when every one of them was committed.
  auto refuse = [&]( const QString &message ) {
    emit warning( title, tr( "%1: the edits of %2 stay offline" ).arg( message, name ) );
    remote->rollBack();
    return false;
  };

  emit progressModeSet( AddFields, addedFields.size() );
  int step = 0;
  // Fields go first, since added features and value changes look their fields up in the source by
  // name.
  for ( const OrvField &field : addedFields )
  {
    // A field the source already has under that name is used as it is, not added again.
    if ( remote->fields().indexFromName( field.name() ) < 0 && !remote->addAttribute( field ) )
      return refuse( tr( "The field %1 cannot be added to %2" ).arg( field.name(), name ) );
    emit progressUpdated( ++step );
  }

  // Features that are still in the source: what was removed there meanwhile is left alone.
  OrvFeatureIds wanted;
  for ( OrvFeatureId fid : removed )
    wanted << fid;
  for ( const auto &c : changes )
    wanted << c.fid;
  for ( const auto &g : geometries )
    wanted << g.fid;
  OrvFeatureIds present;
  if ( !wanted.isEmpty() )
  {
    // Only the ids matter here, so neither geometries nor attributes are requested.
    OrvFeatureIterator it = remote->getFeatures( OrvFeatureRequest().setFilterFids( wanted ).setFlags( OrvFeatureRequest::NoGeometry )
                            .setSubsetOfAttributes( OrvAttributeList() ) );
    OrvFeature f;
    while ( it.nextFeature( f ) )
      present << f.id();
    // Features not read would be taken for removed in the source.
    if ( !it.readError().isEmpty() )
      return refuse( tr( "Reading %1 failed (%2)" ).arg( name, it.readError() ) );
  }
  // Counts edits, not features: two value changes and one geometry change of a feature gone from
  // the source make 3.
  int missing = 0;

  const QString keyColumn = offline->customProperty( OrvOfflineEditingLog::KeyColumnProperty ).toString();
  emit progressModeSet( AddFeatures, added.size() );
  if ( !added.isEmpty() )
  {
    const OrvFields offlineFields = offline->fields();
    // Read after the new fields were added, so their values travel with the features.
    const OrvFields remoteFields = remote->fields();
    OrvFeatureList features;
    OrvFeatureIds ids;
    for ( OrvFeatureId fid : added )
      ids << fid;
    // The log holds just the ids of added features; their values and geometries come from the copy
    // as they are now, later changes included.
    OrvFeatureIterator it = offline->getFeatures( OrvFeatureRequest().setFilterFids( ids ) );
    OrvFeature f;
    step = 0;
    while ( it.nextFeature( f ) )
    {
      OrvFeature out( remoteFields );
      for ( int j = 0; j < remoteFields.count(); ++j )
      {
        // Values are matched by name, and a source field without a partner stays unset. The copy's
        // key column is left out because its numbers mean nothing in the source.
        const int k = offlineFields.indexFromName( remoteFields.at( j ).name() );
        if ( k >= 0 && offlineFields.at( k ).name() != keyColumn )
          out.setAttribute( j, f.attribute( k ) );
      }
      if ( f.constGeometry() )
        out.setGeometry( *f.constGeometry() );
      features << out;
      emit progressUpdated( ++step );
    }
    if ( !it.readError().isEmpty() )
      return refuse( tr( "Reading the offline copy of %1 failed (%2)" ).arg( name, it.readError() ) );
    if ( !remote->addFeatures( features, false ) )
    {
      emit warning( title, tr( "The features added to %1 cannot be sent: its edits stay offline" ).arg( name ) );
      remote->rollBack();
      return false;
    }
  }

  emit progressModeSet( RemoveFeatures, removed.size() );
  step = 0;
  for ( OrvFeatureId fid : removed )
  {
    // A feature already deleted in the source needs no deletion, so it is counted and not treated
    // as a refusal.
    if ( !present.contains( fid ) )
      ++missing;
    else if ( !remote->deleteFeature( fid ) )
      return refuse( tr( "The feature %1 of %2 cannot be deleted" ).arg( fid ).arg( name ) );
    emit progressUpdated( ++step );
  }

  emit progressModeSet( UpdateFeatures, changes.size() );
  step = 0;
  // Changes are replayed in the order they were logged, so a field set to "A" and later to "B"
  // ends as "B".
  for ( const auto &c : changes )
  {
    // Looked up by name because positions can differ: a SpatiaLite copy shows its key as an
    // additional field.
    const int index = remote->fields().indexFromName( c.field );
    QVariant value = c.value;
    if ( !present.contains( c.fid ) )
      ++missing;
    else if ( index < 0 || !remote->fields().at( index ).convertCompatible( value ) )
      return refuse( tr( "The value %1 of %2 does not fit the field %3 of %4" ).arg( c.value.toString() ).arg( c.fid ).arg( c.field, name ) );
    else if ( !remote->changeAttributeValue( c.fid, index, value ) )
      return refuse( tr( "The field %1 of the feature %2 of %3 cannot be changed" ).arg( c.field ).arg( c.fid ).arg( name ) );
    emit progressUpdated( ++step );
  }

  emit progressModeSet( UpdateGeometries, geometries.size() );
  step = 0;
  for ( const auto &g : geometries )
  {
    if ( present.contains( g.fid ) )
    {
      // changeGeometry() takes a pointer it may write through, while the logged change is const,
      // hence the local copy.
      OrvGeometry geometry = g.geometry;
      if ( !remote->changeGeometry( g.fid, &geometry ) )
        return refuse( tr( "The geometry of the feature %1 of %2 cannot be changed" ).arg( g.fid ).arg( name ) );
    }
    else
      ++missing;
    emit progressUpdated( ++step );
  }
  if ( missing )
    emit warning( title, tr( "%1 edits of %2 were for features that are no longer in the source" ).arg( missing ).arg( name ) );

  // After a refused commit the log is untouched, so the next synchronize() can send the same edits
  // again.
  if ( !remote->commitChanges() )
  {
    emit warning( title, tr( "The source of %1 refused its edits, which stay offline: %2" )
                  .arg( name, remote->commitErrors().join( QLatin1Char( '\n' ) ) ) );
    remote->rollBack();
    return false;
  }
  QString error;
  // The source has the edits by now, so a failure only warns. Returning false would keep the layer
  // offline, and the next synchronize() would send them a second time.
  if ( !log->clear( error ) )
    emit warning( title, tr( "The edits of %1 were sent, but its log could not be emptied: %2" ).arg( name, error ) );

  // Brings styling done while offline back to the source layer before it is shown in place of the
  // copy.
  copyStyle( offline, remote.get() );
  OrvMapLayerRegistry::instance()->addMapLayer( remote.release() );
  OrvMapLayerRegistry::instance()->removeMapLayer( offline->id() );
  return true;
}
