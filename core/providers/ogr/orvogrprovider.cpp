#include "providers/ogr/orvogrprovider.h"
#include "providers/ogr/orvogrfeatureiterator.h"
#include "providers/ogr/orvogrproviderdatasets.h"
#include "providers/orvogrstageddataset.h"
#include "providers/ogr/orvogrtransaction.h"
#include "providers/orvsqliteaggregate.h"
#include "providers/orvsqlitestatement.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <filesystem>
#include <map>

#include <sqlite3.h>

#include "auth/orvauthmanager.h"
#include "runtime/orvthreadwait.h"

namespace
{
  //! Holds the transaction's data set, when there is one, for a call.
  class TransactionLock
  {
    public:
      explicit TransactionLock( const std::shared_ptr<OrvOgrSharedDataset> &ds )
        : mDs( ds )
      {
        if ( mDs )
          OrvThreadWait::lock( mDs->mutex );
      }
      ~TransactionLock()
      {
        if ( mDs )
          mDs->mutex.unlock();
      }
      TransactionLock( const TransactionLock & ) = delete;
      TransactionLock &operator=( const TransactionLock & ) = delete;

    private:
      std::shared_ptr<OrvOgrSharedDataset> mDs;
  };

  /**
   * Whether the data set at \a path reads back whole: its layer \a name
   * holds \a count features, each read without an error. False with
   * \a error set otherwise.
   */
  /**
   * Whether \a subset stands as the WHERE clause of the query the driver
   * runs on \a layer, a table or view of the SQLite database of \a ds
   * (GeoPackage, SQLite): the query is prepared, not run, so no row of the
   * table is read. False when the layer is no such table (\a checked is
   * then false too), or with \a error set when the clause does not stand.
   */
  bool sqliteSubsetStands( GDALDatasetH ds, OGRLayerH layer, const QString &subset, bool &checked, QString *error )
  {
    checked = false;
    sqlite3 *db = OrvOgrUtils::sqliteHandle( ds );
    if ( !db )
      return false;
    const QString name = QString::fromUtf8( OGR_L_GetName( layer ) );
    if ( OrvOgrUtils::sqliteTableKind( db, name ).isEmpty() )
      return false;
    checked = true;
    // The GeoPackage driver names the table m in its queries; the SQLite driver names it not.
    const bool gpkg = qstrcmp( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ), "GPKG" ) == 0;
    OrvSqliteStatement query;
    if ( query.prepare( db, QStringLiteral( "SELECT 1 FROM %1%2 WHERE %3" )
                              .arg( OrvOgrUtils::quotedIdentifier( name ), gpkg ? QStringLiteral( " m" ) : QString(), subset ) ) )
      return true;
    *error = query.error();
    return false;
  }

  //! The number of features that reading \a layer through gives (a count some drivers keep can differ).
  GIntBig featuresRead( OGRLayerH layer )
  {
    GIntBig read = 0;
    OGR_L_ResetReading( layer );
    for ( OrvOgrFeatureH f( OGR_L_GetNextFeature( layer ) ); f.get(); f.reset( OGR_L_GetNextFeature( layer ) ) )
      ++read;
    OGR_L_ResetReading( layer );
    return read;
  }

  bool readsBackWhole( const QString &path, const QByteArray &name, GIntBig count, QString *error )
  {
    OrvOgrErrorTrap trap;
    CPLErrorReset();
    OrvOgrDatasetH ds( GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr ) );
    OGRLayerH layer = ds ? GDALDatasetGetLayerByName( ds.get(), name.constData() ) : nullptr;
    const GIntBig read = layer ? featuresRead( layer ) : 0;
    if ( layer && read == count && CPLGetLastErrorType() < CE_Failure )
      return true;
    *error = QObject::tr( "the written copy reads back %1 of %2 features%3" ).arg( read ).arg( count )
             .arg( trap.message().isEmpty() ? QString() : QStringLiteral( ": " ) + trap.message() );
    return false;
  }

  // Edits of one call, all or nothing: a transaction on the data set where
  // the driver has them. Without them the call checks what it can before it
  // writes.
  class EditTransaction
  {
    public:
      explicit EditTransaction( GDALDatasetH ds )
        : mDs( ds )
      {
        if ( GDALDatasetTestCapability( ds, ODsCTransactions ) )
          mActive = GDALDatasetStartTransaction( ds, FALSE ) == OGRERR_NONE;
      }
      ~EditTransaction()
      {
        if ( mActive )
          GDALDatasetRollbackTransaction( mDs );
      }
      bool commit()
      {
        if ( !mActive )
          return true;
        mActive = false;
        return GDALDatasetCommitTransaction( mDs ) == OGRERR_NONE;
      }
      bool active() const { return mActive; }

    private:
      GDALDatasetH mDs;
      bool mActive = false;
  };
}

OrvOgrProvider::OrvOgrProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
  , mUri( OrvOgrUri::parse( uri ) )
{
  OrvOgrUtils::registerDrivers();
  mValid = open();
  // Closed by exitOrvo() if it still lives then: its layer handle goes with the data set.
  OrvLibraryClosers::add( this, []( void *self ) { static_cast<OrvOgrProvider *>( self )->closeForExit(); } );

  QList<NativeType> types;
  types << NativeType( tr( "Whole number (integer)" ), QStringLiteral( "integer" ), QVariant::Int, 0, 11 )
        << NativeType( tr( "Whole number (integer 64 bit)" ), QStringLiteral( "integer64" ), QVariant::LongLong, 0, 21 )
        << NativeType( tr( "Decimal number (real)" ), QStringLiteral( "double" ), QVariant::Double, 0, 20, 0, 15 )
        << NativeType( tr( "Text (string)" ), QStringLiteral( "string" ), QVariant::String, 0, 65535 )
        << NativeType( tr( "Date" ), QStringLiteral( "date" ), QVariant::Date, 8, 8 );
  if ( mDriverName != QLatin1String( "ESRI Shapefile" ) )
  {
    types << NativeType( tr( "Time" ), QStringLiteral( "time" ), QVariant::Time )
          << NativeType( tr( "Date & Time" ), QStringLiteral( "datetime" ), QVariant::DateTime )
          << NativeType( tr( "Boolean" ), QStringLiteral( "bool" ), QVariant::Bool )
          << NativeType( tr( "Binary object (BLOB)" ), QStringLiteral( "binary" ), QVariant::ByteArray );
  }
  setNativeTypes( types );
}

OrvOgrProvider::~OrvOgrProvider()
{
  OrvLibraryClosers::remove( this );
  OrvOgrErrorTrap trap;
  mLayer = nullptr;
  mDs.reset();
}

void OrvOgrProvider::closeForExit()
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  OrvOgrErrorTrap trap;
  mLayer = nullptr;
  mDs.reset();
  mTransactionDs.reset();
  mValid = false;
}

bool OrvOgrProvider::open( bool fresh )
{
  OrvOgrErrorTrap trap;
  mLayer = nullptr;
  mDs.reset();
  if ( mUri.path.isEmpty() )
  {
    appendError( OrvErrorMessage( tr( "No data source given" ), QStringLiteral( "OGR" ) ) );
    return false;
  }
  // A connection string ("PG:... authcfg=ID") gets its credentials here,
  // for GDAL only: messages and the URI keep the configuration's id.
  QString expanded = mUri.path;
  if ( expanded.contains( QLatin1String( "authcfg=" ) ) && !OrvAuthManager::instance()->expandConnectionString( expanded, QStringLiteral( "ogr" ) ) )
  {
    appendError( OrvErrorMessage( tr( "The authentication configuration of %1 cannot be applied" ).arg( mUri.path ), QStringLiteral( "OGR" ) ) );
    return false;
  }
  // The layer of the URI in \a ds (whose mutex the caller holds), or null.
  const auto uriLayer = [this]( GDALDatasetH ds ) -> OGRLayerH {
    if ( !mUri.layerName.isEmpty() )
      return GDALDatasetGetLayerByName( ds, mUri.layerName.toUtf8().constData() );
    if ( mUri.layerId >= 0 )
      return GDALDatasetGetLayer( ds, mUri.layerId );
    if ( mUri.layerId == -1 )
      return GDALDatasetGetLayer( ds, 0 );
    return nullptr;
  };
  // For update where the file may be written; read-only otherwise. Layers
  // of one database file share the data set (and its catalogue and connection).
  const QFileInfo info( mUri.path );
  if ( info.exists() && info.isWritable() && ( !info.isDir() || QFileInfo( info.absoluteFilePath() ).isWritable() ) )
  {
    bool failed = false;
    bool tookReadOnly = false;
    {
      OrvOgrErrorTrap updateTrap;
      mDs = OrvOgrProviderDatasets::acquire( expanded, true, fresh, mOpenOptions );
      if ( mDs )
      {
        OrvThreadWait::Locker<QRecursiveMutex> locker( &mDs->mutex );
        uriLayer( ownDataset() );
      }
      failed = !updateTrap.firstFailure().isEmpty();
    }
    if ( mDs && failed )
    {
      // A driver may open for update only part of a data set (the tables
      // of an archive it cannot write): read-only, where that opens it whole.
      OrvOgrErrorTrap readTrap;
      std::shared_ptr<OrvOgrSharedDataset> readOnly = OrvOgrProviderDatasets::acquire( expanded, false, fresh, mOpenOptions );
      if ( readOnly )
      {
        OrvThreadWait::Locker<QRecursiveMutex> locker( &readOnly->mutex );
        if ( uriLayer( readOnly->ds.get() ) && readTrap.firstFailure().isEmpty() )
        {
          locker.unlock();
          mDs = readOnly;
          tookReadOnly = true;
        }
      }
    }
    mUpdate = bool( mDs ) && !tookReadOnly;
  }
  if ( !mDs )
  {
    CPLErrorReset();
    mDs = OrvOgrProviderDatasets::acquire( expanded, false, fresh, mOpenOptions );
    mUpdate = false;
  }
  if ( !mDs )
  {
    const QString why = trap.message();
    appendError( OrvErrorMessage( tr( "Cannot open %1: %2" ).arg( mUri.path, why.isEmpty() ? tr( "not a vector data source" ) : why ),
                                  QStringLiteral( "OGR" ) ) );
    return false;
  }
  // Held here: a failure below lets mDs go while the lock is held.
  const std::shared_ptr<OrvOgrSharedDataset> held = mDs;
  OrvThreadWait::Locker<QRecursiveMutex> dsLocker( &held->mutex );
  mDriverName = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( ownDataset() ) ) );
  mLayer = uriLayer( ownDataset() );
  if ( !mLayer )
  {
    appendError( OrvErrorMessage( tr( "%1 has no layer %2" ).arg( mUri.path, mUri.layerName.isEmpty() ? QString::number( mUri.layerId ) : mUri.layerName ),
                                  QStringLiteral( "OGR" ) ) );
    mDs.reset();
    return false;
  }
  QString why;
  if ( !mUri.subset.isEmpty() && !applySubset( mUri.subset, &why ) )
  {
    {
      appendError( OrvErrorMessage( tr( "Invalid subset string %1: %2" ).arg( mUri.subset, why ), QStringLiteral( "OGR" ) ) );
      mLayer = nullptr;
      mDs.reset();
      return false;
    }
  }
  loadLayerInfo();
  readDataFiles();
  mTimestamp = QDateTime::currentDateTime();
  return true;
}

bool OrvOgrProvider::reopenAfterRollback()
{
  const std::shared_ptr<OrvOgrSharedDataset> ds = mDs;
  OGRLayerH layer = mLayer;
  const QString driver = mDriverName;
  const bool update = mUpdate;
  const OrvError error = mError;
  mReopenPending = false;
  if ( open( true ) )
    return true;
  if ( !ds || !layer )
    return false;
  // The failure to open is no fault of the layer, which stays readable.
  mDs = ds;
  mLayer = layer;
  mDriverName = driver;
  mUpdate = update;
  mError = error;
  loadLayerInfo();
  mReopenPending = true;
  return true;
}

void OrvOgrProvider::loadLayerInfo()
{
  mFields = OrvOgrUtils::readFields( OGR_L_GetLayerDefn( mLayer ) );
  const QString type = mUri.geometryType.trimmed();
  mWkbType = type.isEmpty() ? OrvOgrUtils::fromOgrType( OGR_L_GetGeomType( mLayer ) ) : OrvWKBTypes::parseType( type );
  // A source that declares no single type has the type of its features,
  // where they are all of one kind; of mixed kinds it stays of none.
  mGeometryKinds.clear();
  if ( type.isEmpty() && mWkbType == OrvWKBTypes::Unknown )
  {
    mGeometryKinds = OrvOgrUtils::geometryKinds( mLayer );
    if ( mGeometryKinds.size() == 1 )
      mWkbType = mGeometryKinds.first().first;
  }
  mCrs = OrvOgrUtils::readCrs( OGR_L_GetSpatialRef( mLayer ) );
  mExtentValid = false;
}

QVector<int> OrvOgrProvider::ogrIndexes() const
{
  // The provider's fields are the layer's, in its order.
  QVector<int> idx( mFields.count() );
  for ( int i = 0; i < idx.size(); ++i )
    idx[i] = i;
  return idx;
}

OrvAbstractFeatureSource *OrvOgrProvider::featureSource() const
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  return mLayer ? new OrvOgrFeatureSource( this ) : nullptr;
}

QString OrvOgrProvider::storageType() const
{
  return mDriverName;
}

OrvFeatureIterator OrvOgrProvider::getFeatures( const OrvFeatureRequest &request )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mLayer )
    return OrvFeatureIterator();
  return OrvFeatureIterator( new OrvOgrFeatureIterator( new OrvOgrFeatureSource( this ), true, request ) );
}

Orvo::WkbType OrvOgrProvider::geometryType() const
{
  return OrvWKBTypes::toOldWkbType( mWkbType );
}

long OrvOgrProvider::featureCount() const
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mLayer )
    return -1;
  OrvOgrErrorTrap trap;
  if ( mUri.geometryType.isEmpty() )
  {
    TransactionLock tx( lockedDataset() );
    // The layer may carry another provider's filter (of the transaction, or of the shared data set).
    OGR_L_SetAttributeFilter( mLayer, mUri.subset.isEmpty() ? nullptr : mUri.subset.toUtf8().constData() );
    return static_cast<long>( OGR_L_GetFeatureCount( mLayer, TRUE ) );
  }
  // Counting one geometry type of a mixed layer takes a look at each feature.
  long count = 0;
  OrvOgrFeatureSource source( this );
  OrvFeatureIterator it = source.getFeatures( OrvFeatureRequest().setFlags( OrvFeatureRequest::SubsetOfAttributes ) );
  OrvFeature f;
  locker.unlock();
  while ( it.nextFeature( f ) )
    ++count;
  return count;
}

QString OrvOgrProvider::dataComment() const
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  TransactionLock tx( lockedDataset() );
  return mLayer ? QString::fromUtf8( GDALGetMetadataItem( mLayer, "DESCRIPTION", nullptr ) ) : QString();
}

OrvRectangle OrvOgrProvider::extent()
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mLayer )
    return OrvRectangle();
  if ( !mExtentValid )
  {
    TransactionLock tx( lockedDataset() );
    OrvOgrErrorTrap trap;
    OGREnvelope env;
    if ( mUri.subset.isEmpty() )
    {
      if ( OGR_L_GetExtent( mLayer, &env, TRUE ) == OGRERR_NONE )
        mExtent = OrvRectangle( env.MinX, env.MinY, env.MaxX, env.MaxY );
      else
        mExtent = OrvRectangle();
    }
    else
    {
      // Drivers that keep the extent of the whole layer (GeoPackage,
      // shapefile) answer it whatever the filter: the extent of a subset is
      // that of the features it lets through.
      OGR_L_SetAttributeFilter( mLayer, mUri.subset.toUtf8().constData() );
      OGR_L_ResetReading( mLayer );
      bool any = false;
      for ( OrvOgrFeatureH f( OGR_L_GetNextFeature( mLayer ) ); f.get(); f.reset( OGR_L_GetNextFeature( mLayer ) ) )
      {
        OGRGeometryH g = OGR_F_GetGeometryRef( f.get() );
        if ( !g || OGR_G_IsEmpty( g ) )
          continue;
        OGREnvelope e;
        OGR_G_GetEnvelope( g, &e );
        if ( any )
          env.Merge( e );
        else
          env = e;
        any = true;
      }
      OGR_L_ResetReading( mLayer );
      mExtent = any ? OrvRectangle( env.MinX, env.MinY, env.MaxX, env.MaxY ) : OrvRectangle();
    }
    mExtentValid = true;
  }
  return mExtent;
}

void OrvOgrProvider::updateExtents()
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  mExtentValid = false;
}

bool OrvOgrProvider::isSafeSubset( const QString &subset )
{
  int depth = 0;
  QChar quote;
  for ( int i = 0; i < subset.size(); ++i )
  {
    const QChar c = subset.at( i );
    if ( !quote.isNull() )
    {
      if ( c == quote )
      {
        if ( i + 1 < subset.size() && subset.at( i + 1 ) == quote )
          ++i; // a doubled quote stands for itself
        else
          quote = QChar();
      }
      continue;
    }
    if ( c == '\'' || c == '"' )
      quote = c;
    else if ( c.isLetter() && depth == 0 && ( i == 0 || !( subset.at( i - 1 ).isLetterOrNumber() || subset.at( i - 1 ) == '_' ) ) )
    {
      // A word that would end the clause and start another part of a query.
      int end = i;
      while ( end < subset.size() && ( subset.at( end ).isLetterOrNumber() || subset.at( end ) == '_' ) )
        ++end;
      static const QStringList clauses { "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "ORDER", "GROUP", "HAVING", "WINDOW" };
      if ( clauses.contains( subset.mid( i, end - i ), Qt::CaseInsensitive ) )
        return false;
      i = end - 1;
    }
    else if ( c == '(' )
      ++depth;
    else if ( c == ')' && --depth < 0 )
      return false;
    else if ( c == ';' || c == QChar( 0 ) )
      return false;
    else if ( ( c == '-' || c == '/' ) && i + 1 < subset.size() && subset.at( i + 1 ) == ( c == '-' ? '-' : '*' ) )
      return false;
  }
  return quote.isNull() && depth == 0;
}

bool OrvOgrProvider::applySubset( const QString &subset, QString *error )
{
  TransactionLock tx( lockedDataset() );
  if ( !isSafeSubset( subset ) )
  {
    *error = tr( "it is not one WHERE clause" );
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    return false;
  }
  OrvOgrErrorTrap trap;
  if ( OGR_L_SetAttributeFilter( mLayer, subset.isEmpty() ? nullptr : subset.toUtf8().constData() ) != OGRERR_NONE )
  {
    *error = trap.message();
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    return false;
  }
  // The clause of a SQLite database's table is checked as SQLite reads it.
  bool checked = false;
  const bool stands = !subset.isEmpty() && sqliteSubsetStands( ownDataset(), mLayer, subset, checked, error );
  if ( checked )
  {
    if ( !stands )
      OGR_L_SetAttributeFilter( mLayer, nullptr );
    return stands;
  }
  // Some drivers find a faulty clause only when they run it.
  OGR_L_ResetReading( mLayer );
  OrvOgrFeatureH probe( OGR_L_GetNextFeature( mLayer ) );
  OGR_L_ResetReading( mLayer );
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    *error = trap.message();
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    return false;
  }
  return true;
}

bool OrvOgrProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mLayer )
    return false;
  if ( subset == mUri.subset )
    return true;
  QString why;
  if ( !applySubset( subset, &why ) )
  {
    pushError( tr( "Invalid subset string %1: %2" ).arg( subset, why ) );
    applySubset( mUri.subset, &why );
    return false;
  }
  mUri.subset = subset;
  mExtentValid = false;
  locker.unlock();
  setDataSourceUri( mUri.toString() );
  clearMinMaxCache();
  emit dataChanged();
  return true;
}

QStringList OrvOgrProvider::subLayers() const
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  QStringList list;
  if ( !mDs )
    return list;
  TransactionLock tx( mDs );
  OrvOgrErrorTrap trap;
  for ( int i = 0; i < GDALDatasetGetLayerCount( ownDataset() ); ++i )
  {
    OGRLayerH l = GDALDatasetGetLayer( ownDataset(), i );
    // Other providers of the file set their filters again before they count.
    const bool own = mLayer && qstrcmp( OGR_L_GetName( l ), OGR_L_GetName( mLayer ) ) == 0;
    OGR_L_SetAttributeFilter( l, !own || mUri.subset.isEmpty() ? nullptr : mUri.subset.toUtf8().constData() );
    const OGRwkbGeometryType type = OGR_L_GetGeomType( l );
    const QString name = QString::fromUtf8( OGR_L_GetName( l ) );
    // A layer of no declared type lists the kinds its features hold, one
    // entry each (a layer of that kind opens with |geometrytype=).
    if ( type == wkbUnknown )
    {
      const QList<QPair<OrvWKBTypes::Type, qint64>> kinds = own && mUri.subset.isEmpty() && !mGeometryKinds.isEmpty()
          ? mGeometryKinds : OrvOgrUtils::geometryKinds( l );
      if ( kinds.size() > 1 )
      {
        for ( const auto &kind : kinds )
        {
          const QString typeName = OrvWKBTypes::displayString( kind.first );
          list << QStringLiteral( "%1:%2:%3:%4" ).arg( i ).arg( name ).arg( kind.second ).arg( typeName.isEmpty() ? QStringLiteral( "Unknown" ) : typeName );
        }
        continue;
      }
      if ( kinds.size() == 1 )
      {
        list << QStringLiteral( "%1:%2:%3:%4" ).arg( i ).arg( name ).arg( kinds.first().second ).arg( OrvWKBTypes::displayString( kinds.first().first ) );
        continue;
      }
    }
    const QString typeName = type == wkbNone ? QStringLiteral( "NoGeometry" )
                             : OrvWKBTypes::displayString( OrvOgrUtils::fromOgrType( type ) );
    list << QStringLiteral( "%1:%2:%3:%4" ).arg( i ).arg( name )
         .arg( OGR_L_GetFeatureCount( l, TRUE ) ).arg( typeName.isEmpty() ? QStringLiteral( "Unknown" ) : typeName );
  }
  return list;
}

uint OrvOgrProvider::subLayerCount() const
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  TransactionLock tx( mDs );
  return mDs ? static_cast<uint>( GDALDatasetGetLayerCount( ownDataset() ) ) : 0;
}

QString OrvOgrProvider::name() const
{
  return providerKey();
}

QString OrvOgrProvider::description() const
{
  return providerDescription();
}

QString OrvOgrProvider::providerKey()
{
  return QStringLiteral( "ogr" );
}

QString OrvOgrProvider::providerDescription()
{
  return QStringLiteral( "OGR data provider" );
}

void OrvOgrProvider::reloadData()
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  clearErrors();
  if ( mDs )
    OrvOgrProviderDatasets::changed( mDs->path );
  mValid = open( true );
  locker.unlock();
  clearMinMaxCache();
  emit dataChanged();
}

QByteArray OrvOgrProvider::outsideDataStamp() const
{
  QStringList files;
  {
    OrvThreadWait::Locker<QMutex> locker( &mMutex );
    files = mDataFiles;
  }
  QByteArray stamp;
  for ( const QString &file : qAsConst( files ) )
  {
    // To the nanosecond: a write of the same size soon after is told apart.
    std::error_code error;
    const std::filesystem::path p( file.toStdString() );
    const auto size = std::filesystem::file_size( p, error );
    if ( error )
    {
      stamp += ';';
      continue;
    }
    const auto time = std::filesystem::last_write_time( p, error );
    if ( error )
    {
      stamp += ';';
      continue;
    }
    stamp += QByteArray::number( static_cast<qulonglong>( size ) ) + ':'
             + QByteArray::number( static_cast<qlonglong>( time.time_since_epoch().count() ) ) + ';';
  }
  return stamp;
}

void OrvOgrProvider::readDataFiles()
{
  // Every file of the data set (a shapefile's tables and index, sidecars),
  // and the SQLite journals that hold a database file's recent writes.
  mDataFiles.clear();
  char **list = mDs ? GDALGetFileList( ownDataset() ) : nullptr;
  for ( char **f = list; f && *f; ++f )
    mDataFiles << QString::fromUtf8( *f );
  CSLDestroy( list );
  if ( mDataFiles.isEmpty() )
    mDataFiles << mUri.path;
  for ( const QString &sidecar : { mUri.path + QStringLiteral( "-wal" ), mUri.path + QStringLiteral( "-journal" ) } )
  {
    if ( !mDataFiles.contains( sidecar ) )
      mDataFiles << sidecar;
  }
}

int OrvOgrProvider::capabilities() const
{
  if ( !mLayer )
    return NoCapabilities;
  TransactionLock tx( lockedDataset() );
  int caps = SelectAtId | SelectGeometryAtId;
  caps |= OGR_L_TestCapability( mLayer, OLCRandomRead ) ? RandomSelectGeometryAtId : SequentialSelectGeometryAtId;
  const bool shapefile = mDriverName == QLatin1String( "ESRI Shapefile" );
  if ( shapefile )
    caps |= SelectEncoding;
  if ( OGR_L_TestCapability( mLayer, OLCCurveGeometries ) )
    caps |= CircularGeometries;
  if ( !mUpdate )
    return caps;
  if ( OGR_L_TestCapability( mLayer, OLCSequentialWrite ) )
    caps |= AddFeatures;
  if ( OGR_L_TestCapability( mLayer, OLCDeleteFeature ) )
    caps |= DeleteFeatures;
  if ( OGR_L_TestCapability( mLayer, OLCRandomWrite ) )
    caps |= ChangeAttributeValues | ChangeGeometries | ChangeFeatures;
  if ( OGR_L_TestCapability( mLayer, OLCCreateField ) )
    caps |= AddAttributes;
  if ( OGR_L_TestCapability( mLayer, OLCDeleteField ) )
    caps |= DeleteAttributes;
  if ( OGR_L_TestCapability( mLayer, OLCAlterFieldDefn ) )
    caps |= RenameAttributes;
  // Transactions of a file that the layers of it share: GeoPackages and SQLite databases.
  if ( ( mDriverName == QLatin1String( "GPKG" ) || mDriverName == QLatin1String( "SQLite" ) )
       && GDALDatasetTestCapability( ownDataset(), ODsCTransactions ) )
    caps |= TransactionSupport;
  if ( shapefile || mDriverName == QLatin1String( "GPKG" ) )
    caps |= CreateSpatialIndex | CreateAttributeIndex;
  else if ( mDriverName == QLatin1String( "SQLite" ) )
    caps |= CreateAttributeIndex;
  return caps;
}

void OrvOgrProvider::setEncoding( const QString &e )
{
  // OGR hands every driver's text out as UTF-8; a shapefile's is read and
  // written in the encoding set (in place of the one its .cpg names) from
  // the next read on. Other drivers keep the setting for callers who ask.
  OrvVectorDataProvider::setEncoding( e );
  if ( !QTextCodec::codecForName( e.toLatin1() ) )
    return;
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  const QStringList options { QStringLiteral( "ENCODING=" ) + encoding() };
  if ( mDriverName != QLatin1String( "ESRI Shapefile" ) || !mLayer || options == mOpenOptions )
    return;
  const QStringList before = mOpenOptions;
  mOpenOptions = options;
  if ( !open( true ) )
  {
    // The file stays readable as it was.
    mOpenOptions = before;
    mValid = open( true );
  }
  locker.unlock();
  clearMinMaxCache();
  emit dataChanged();
}

bool OrvOgrProvider::canEdit( int capability, const QString &what )
{
  if ( !mLayer )
  {
    pushError( tr( "%1: the data source is not open" ).arg( what ) );
    return false;
  }
  if ( !( capabilities() & capability ) )
  {
    pushError( tr( "%1: %2 does not allow it (%3)" ).arg( what, mUri.path, mUpdate ? mDriverName : tr( "opened read-only" ) ) );
    return false;
  }
  return true;
}

GDALDatasetH OrvOgrProvider::ownDataset() const
{
  return mDs ? mDs->ds.get() : nullptr;
}

std::shared_ptr<OrvOgrSharedDataset> OrvOgrProvider::lockedDataset() const
{
  return mTransactionDs ? mTransactionDs : mDs;
}

bool OrvOgrProvider::otherCommitRefused( QString *error ) const
{
  if ( !mDs || !mDs->committer || mDs->committer == this )
    return true;
  *error = tr( "another layer of %1 is committing its edits" ).arg( mUri.path );
  return false;
}

GDALDatasetH OrvOgrProvider::dataset() const
{
  if ( mTransactionDs )
    return mTransactionDs->ds.get();
  return mStaged ? mStaged->dataset() : ownDataset();
}

QString OrvOgrProvider::stagedTarget( QStringList *files ) const
{
  // The data set's files that lie in the folder of the layer's file: a
  // layer of a folder of shapefiles is its own shapefile.
  const QFileInfo info( mUri.path );
  QString target = info.absoluteFilePath();
  if ( info.isDir() )
  {
    if ( mDriverName != QLatin1String( "ESRI Shapefile" ) )
      return QString();
    target = QDir( target ).filePath( QString::fromUtf8( OGR_L_GetName( mOwnLayer ? mOwnLayer : mLayer ) ) + QStringLiteral( ".shp" ) );
  }
  const QFileInfo targetInfo( target );
  if ( !targetInfo.isFile() )
    return QString();
  const QDir folder = targetInfo.absoluteDir();
  files->clear();
  char **list = GDALGetFileList( ownDataset() );
  for ( char **f = list; f && *f; ++f )
  {
    const QFileInfo file( QString::fromUtf8( *f ) );
    if ( file.absoluteDir() == folder && ( !info.isDir() || file.completeBaseName() == targetInfo.completeBaseName() ) )
      *files << file.fileName();
  }
  CSLDestroy( list );
  if ( !files->contains( targetInfo.fileName() ) )
    *files << targetInfo.fileName();
  return target;
}

bool OrvOgrProvider::beginEditCommit( QString &error )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  // The file as it now is, where a refused commit could not read it again.
  if ( mReopenPending && !mTransactionDs && mCommitMode == CommitMode::None )
    mValid = reopenAfterRollback();
  // In a transaction of the file, or read-only: each call as it comes.
  if ( mTransactionDs || !mLayer || !mUpdate || mCommitMode != CommitMode::None )
    return true;
  OrvOgrErrorTrap trap;
  TransactionLock tx( mDs );
  if ( !otherCommitRefused( &error ) )
    return false;
  if ( GDALDatasetTestCapability( ownDataset(), ODsCTransactions ) )
  {
    if ( GDALDatasetStartTransaction( ownDataset(), FALSE ) != OGRERR_NONE )
    {
      error = tr( "cannot begin a transaction on %1: %2" ).arg( mUri.path, trap.message() );
      return false;
    }
    mCommitMode = CommitMode::Transaction;
    mDs->committer = this;
    return true;
  }
  QStringList files;
  const QString target = stagedTarget( &files );
  if ( target.isEmpty() )
    return true;
  std::unique_ptr<OrvOgrStagedDataset> staged( new OrvOgrStagedDataset );
  QString why;
  if ( !staged->open( GDALGetDatasetDriver( ownDataset() ), target, true, QStringList(), &why, files, mOpenOptions ) )
  {
    error = tr( "cannot make a copy of %1 to write: %2" ).arg( mUri.path, why );
    return false;
  }
  OGRLayerH layer = GDALDatasetGetLayerByName( staged->dataset(), OGR_L_GetName( mLayer ) );
  if ( !layer )
  {
    error = tr( "the copy of %1 has no layer %2" ).arg( mUri.path, QString::fromUtf8( OGR_L_GetName( mLayer ) ) );
    return false;
  }
  if ( !mUri.subset.isEmpty() )
    OGR_L_SetAttributeFilter( layer, mUri.subset.toUtf8().constData() );
  mOwnLayer = mLayer;
  mLayer = layer;
  mStaged = std::move( staged );
  mCommitMode = CommitMode::Copy;
  return true;
}

bool OrvOgrProvider::endEditCommit( bool keep, QString &error )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  const CommitMode mode = mCommitMode;
  mCommitMode = CommitMode::None;
  if ( mode == CommitMode::None )
    return true;
  OrvOgrErrorTrap trap;
  bool kept = keep;
  // Not keeping what was asked not to be kept is no failure; a rollback that fails is.
  bool rolledBack = true;
  if ( mode == CommitMode::Transaction )
  {
    TransactionLock tx( mDs );
    mDs->committer = nullptr;
    // SQLite ends a transaction itself when a write fails for want of room
    // or on an I/O error, unknown to GDAL; its handle tells whether one runs.
    sqlite3 *db = mDriverName == QLatin1String( "GPKG" ) || mDriverName == QLatin1String( "SQLite" )
                  ? OrvOgrUtils::sqliteHandle( ownDataset() ) : nullptr;
    if ( keep && GDALDatasetCommitTransaction( ownDataset() ) != OGRERR_NONE )
    {
      const QString why = trap.message();
      error = why.isEmpty() ? tr( "the transaction could not be committed" ) : why;
      kept = false;
      // GDAL has ended its transaction; one SQLite kept open goes back here.
      if ( db && !sqlite3_get_autocommit( db ) )
        sqlite3_exec( db, "ROLLBACK", nullptr, nullptr, nullptr );
    }
    if ( kept )
      OGR_L_SyncToDisk( mLayer );
    else
    {
      // GDAL takes back its own part of the transaction (what its layers
      // counted) only through a ROLLBACK that succeeds: one SQLite ended
      // already is begun again, empty, for GDAL to end.
      if ( !keep && db && sqlite3_get_autocommit( db ) )
        sqlite3_exec( db, "BEGIN", nullptr, nullptr, nullptr );
      if ( GDALDatasetRollbackTransaction( ownDataset() ) != OGRERR_NONE && !keep && !( db && sqlite3_get_autocommit( db ) ) )
      {
        const QString why = trap.message();
        error = why.isEmpty() ? tr( "the transaction could not be rolled back" ) : why;
        rolledBack = false;
      }
      // The layer as the file has it again: its fields too.
      OrvOgrProviderDatasets::changed( mDs->path );
      mValid = reopenAfterRollback();
    }
  }
  else
  {
    std::unique_ptr<OrvOgrStagedDataset> staged = std::move( mStaged );
    OGRLayerH copy = mLayer;
    mLayer = mOwnLayer;
    mOwnLayer = nullptr;
    if ( keep )
    {
      // What the copy must hold once closed: every feature it has now.
      OGR_L_SetAttributeFilter( copy, nullptr );
      const GIntBig count = featuresRead( copy );
      const QByteArray name( OGR_L_GetName( copy ) );
      // The provider lets go of the old files before they are replaced.
      mLayer = nullptr;
      mDs.reset();
      kept = staged->commit( &error, [&]( const QString &path, QString *why ) { return readsBackWhole( path, name, count, why ); } );
      OrvOgrProviderDatasets::changed( mUri.path );
      mValid = open( true );
    }
    else
    {
      staged->discard();
      loadLayerInfo();
    }
  }
  mExtentValid = false;
  clearMinMaxCache();
  locker.unlock();
  emit dataChanged();
  return keep ? kept : rolledBack;
}

OrvTransaction *OrvOgrProvider::transaction() const
{
  return mTransaction.data();
}

void OrvOgrProvider::setTransaction( OrvTransaction *transaction )
{
  OrvOgrTransaction *t = qobject_cast<OrvOgrTransaction *>( transaction );
  std::shared_ptr<OrvOgrSharedDataset> ds = t ? t->dataset() : nullptr;
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  // Only a transaction of the layer's own file.
  if ( ds && ( !mLayer || ds->path != OrvOgrTransaction::filePath( mUri.path ) ) )
    ds.reset();
  if ( ds )
  {
    OrvThreadWait::Locker<QRecursiveMutex> txLocker( &ds->mutex );
    OrvOgrErrorTrap trap;
    OGRLayerH layer = GDALDatasetGetLayerByName( ds->ds.get(), OGR_L_GetName( mLayer ) );
    if ( layer )
    {
      mTransaction = t;
      mTransactionDs = ds;
      mLayer = layer;
      QString why;
      applySubset( mUri.subset, &why );
      loadLayerInfo();
    }
  }
  else if ( mTransactionDs )
  {
    // Out of the transaction: the file is read afresh, as it was committed or rolled back.
    mTransaction = nullptr;
    mTransactionDs.reset();
    mValid = open( true );
  }
  mExtentValid = false;
  locker.unlock();
  clearMinMaxCache();
  emit dataChanged();
}

template <typename F>
bool OrvOgrProvider::edit( const QString &what, F edit )
{
  OrvOgrErrorTrap trap;
  if ( mCommitMode != CommitMode::None )
  {
    // Part of a commit: its end keeps or takes back every call at once.
    TransactionLock tx( mDs );
    QString error;
    if ( !edit( &error ) )
    {
      pushError( tr( "%1 failed: %2" ).arg( what, error.isEmpty() ? trap.message() : error ) );
      return false;
    }
    mExtentValid = false;
    clearMinMaxCache();
    return true;
  }
  if ( mTransactionDs )
  {
    // A savepoint of the transaction: a refused call leaves the others' edits in place.
    TransactionLock tx( lockedDataset() );
    GDALDatasetH ds = mTransactionDs->ds.get();
    QString error;
    bool ok = OrvOgrTransaction::run( ds, QStringLiteral( "SAVEPOINT orvo_edit" ), &error ) && edit( &error )
              && OrvOgrTransaction::run( ds, QStringLiteral( "RELEASE SAVEPOINT orvo_edit" ), &error );
    if ( !ok )
    {
      OrvOgrTransaction::run( ds, QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_edit" ) );
      OrvOgrTransaction::run( ds, QStringLiteral( "RELEASE SAVEPOINT orvo_edit" ) );
      pushError( tr( "%1 failed: %2" ).arg( what, error.isEmpty() ? trap.message() : error ) );
      return false;
    }
    mExtentValid = false;
    clearMinMaxCache();
    return true;
  }
  TransactionLock tx( mDs );
  QString error;
  if ( !otherCommitRefused( &error ) )
  {
    pushError( tr( "%1 failed: %2" ).arg( what, error ) );
    return false;
  }
  EditTransaction transaction( ownDataset() );
  bool ok = edit( &error );
  if ( ok && !transaction.commit() )
  {
    ok = false;
    error = trap.message();
  }
  if ( !ok )
  {
    pushError( tr( "%1 failed: %2" ).arg( what, error.isEmpty() ? trap.message() : error ) );
    return false;
  }
  OGR_L_SyncToDisk( mLayer );
  mExtentValid = false;
  clearMinMaxCache();
  return true;
}

OGRFeatureH OrvOgrProvider::toOgrFeature( const OrvFeature &f, QString *error ) const
{
  OrvOgrFeatureH out( OGR_F_Create( OGR_L_GetLayerDefn( mLayer ) ) );
  const OrvAttributes attrs = f.attributes();
  for ( int i = 0; i < std::min( attrs.size(), mFields.count() ); ++i )
  {
    if ( !OrvOgrUtils::writeValue( out.get(), i, attrs.at( i ), error ) )
      return nullptr;
  }
  if ( const OrvGeometry *g = f.constGeometry() )
  {
    if ( !g->isEmpty() )
    {
      OGRGeometryH og = OrvOgrUtils::createGeometry( *g, error );
      if ( !og )
        return nullptr;
      OGR_F_SetGeometryDirectly( out.get(), og );
    }
  }
  return out.release();
}

bool OrvOgrProvider::addFeatures( OrvFeatureList &flist )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( AddFeatures, tr( "Adding features" ) ) )
    return false;
  QList<OrvFeatureId> ids;
  const bool ok = edit( tr( "Adding features" ), [&]( QString * error )
  {
    for ( const OrvFeature &f : flist )
    {
      OrvOgrFeatureH of( toOgrFeature( f, error ) );
      if ( !of )
        return false;
      if ( OrvOgrUtils::storeFeature( mDriverName, mLayer, of.get(), false, error ) != OGRERR_NONE )
      {
        if ( error && !error->isEmpty() )
          *error = tr( "Feature %1: %2" ).arg( f.id() ).arg( *error );
        return false;
      }
      ids << OGR_F_GetFID( of.get() );
    }
    return true;
  } );
  if ( !ok )
    return false;
  for ( int i = 0; i < flist.size(); ++i )
  {
    flist[i].setFeatureId( ids.at( i ) );
    flist[i].setValid( true );
  }
  locker.unlock();
  emit dataChanged();
  return true;
}

bool OrvOgrProvider::deleteFeatures( const OrvFeatureIds &id )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( DeleteFeatures, tr( "Deleting features" ) ) )
    return false;
  QList<OrvFeatureId> ids( id.constBegin(), id.constEnd() );
  std::sort( ids.begin(), ids.end() );
  const bool ok = edit( tr( "Deleting features" ), [&]( QString * error )
  {
    for ( OrvFeatureId fid : ids )
    {
      if ( OGR_L_DeleteFeature( mLayer, fid ) != OGRERR_NONE )
      {
        const QString why = CPLGetLastErrorType() >= CE_Failure ? QString::fromUtf8( CPLGetLastErrorMsg() ) : QString();
        *error = why.isEmpty() ? tr( "feature %1 could not be deleted" ).arg( fid )
                 : tr( "feature %1 could not be deleted: %2" ).arg( fid ).arg( why );
        return false;
      }
    }
    return true;
  } );
  locker.unlock();
  if ( ok )
    emit dataChanged();
  return ok;
}

template <typename F>
bool OrvOgrProvider::editFields( const QString &what, OrvThreadWait::Locker<QMutex> &locker, F body )
{
  const bool ok = edit( what, body );
  {
    TransactionLock tx( lockedDataset() );
    loadLayerInfo();
  }
  locker.unlock();
  if ( ok )
    emit dataChanged();
  return ok;
}

bool OrvOgrProvider::addAttributes( const QList<OrvField> &attributes )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( AddAttributes, tr( "Adding fields" ) ) )
    return false;
  return editFields( tr( "Adding fields" ), locker, [&]( QString * error )
  {
    for ( const OrvField &field : attributes )
    {
      OrvOgrFieldDefnH fd( OrvOgrUtils::createFieldDefn( field ) );
      if ( !fd )
      {
        *error = tr( "type of field %1 not supported" ).arg( field.name() );
        return false;
      }
      if ( OGR_L_CreateField( mLayer, fd.get(), TRUE ) != OGRERR_NONE )
        return false;
    }
    return true;
  } );
}

bool OrvOgrProvider::deleteAttributes( const OrvAttributeIds &attributes )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( DeleteAttributes, tr( "Deleting fields" ) ) )
    return false;
  QList<int> indexes( attributes.constBegin(), attributes.constEnd() );
  std::sort( indexes.begin(), indexes.end(), std::greater<int>() );
  for ( int i : indexes )
  {
    if ( i < 0 || i >= mFields.count() )
    {
      pushError( tr( "Deleting fields failed: no field %1" ).arg( i ) );
      return false;
    }
  }
  return editFields( tr( "Deleting fields" ), locker, [&]( QString * )
  {
    for ( int i : indexes )
    {
      if ( OGR_L_DeleteField( mLayer, i ) != OGRERR_NONE )
        return false;
    }
    return true;
  } );
}

bool OrvOgrProvider::renameAttributes( const OrvFieldNameMap &renamedAttributes )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( RenameAttributes, tr( "Renaming fields" ) ) )
    return false;
  for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
  {
    if ( it.key() < 0 || it.key() >= mFields.count() || it.value().isEmpty() )
    {
      pushError( tr( "Renaming fields failed: no field %1 or no new name" ).arg( it.key() ) );
      return false;
    }
  }
  return editFields( tr( "Renaming fields" ), locker, [&]( QString * )
  {
    for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
    {
      OrvOgrFieldDefnH fd( OGR_Fld_Create( it.value().toUtf8().constData(), OFTString ) );
      if ( OGR_L_AlterFieldDefn( mLayer, it.key(), fd.get(), ALTER_NAME_FLAG ) != OGRERR_NONE )
        return false;
    }
    return true;
  } );
}

bool OrvOgrProvider::changeAttributeValues( const OrvChangedAttributesMap &attr_map )
{
  return changeFeatures( attr_map, OrvGeometryMap() );
}

bool OrvOgrProvider::changeGeometryValues( const OrvGeometryMap &geometry_map )
{
  return changeFeatures( OrvChangedAttributesMap(), geometry_map );
}

bool OrvOgrProvider::changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( attr_map.isEmpty() && geometry_map.isEmpty() )
    return true;
  if ( !attr_map.isEmpty() && !canEdit( ChangeAttributeValues, tr( "Changing attribute values" ) ) )
    return false;
  if ( !geometry_map.isEmpty() && !canEdit( ChangeGeometries, tr( "Changing geometries" ) ) )
    return false;
  if ( geometry_map.isEmpty() )
  {
    bool handled = false;
    const bool ok = updateValuesInPlace( attr_map, &handled );
    if ( handled )
    {
      locker.unlock();
      if ( ok )
        emit dataChanged();
      return ok;
    }
  }
  QSet<OrvFeatureId> ids;
  for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
    ids << it.key();
  for ( auto it = geometry_map.constBegin(); it != geometry_map.constEnd(); ++it )
    ids << it.key();
  QList<OrvFeatureId> sorted( ids.constBegin(), ids.constEnd() );
  std::sort( sorted.begin(), sorted.end() );

  // Every changed feature is built first, so that a value that does not fit
  // refuses the call before anything is written (drivers without
  // transactions too).
  std::vector<OrvOgrFeatureH> changed;
  QString error;
  for ( OrvFeatureId fid : sorted )
  {
    TransactionLock tx( lockedDataset() );
    CPLErrorReset();
    OrvOgrFeatureH f( OGR_L_GetFeature( mLayer, fid ) );
    if ( !f )
    {
      // A read that failed (the file locked) is no missing feature.
      const bool failed = CPLGetLastErrorType() >= CE_Failure;
      pushError( failed ? tr( "Changing features failed: feature %1 could not be read: %2" ).arg( fid ).arg( QString::fromUtf8( CPLGetLastErrorMsg() ) )
                 : tr( "Changing features failed: no feature %1" ).arg( fid ) );
      return false;
    }
    const OrvAttributeMap attrs = attr_map.value( fid );
    for ( auto a = attrs.constBegin(); a != attrs.constEnd(); ++a )
    {
      if ( a.key() < 0 || a.key() >= mFields.count() )
      {
        pushError( tr( "Changing features failed: no field %1" ).arg( a.key() ) );
        return false;
      }
      if ( !OrvOgrUtils::writeValue( f.get(), a.key(), a.value(), &error ) )
      {
        pushError( tr( "Changing feature %1 failed: %2" ).arg( fid ).arg( error ) );
        return false;
      }
    }
    auto g = geometry_map.constFind( fid );
    if ( g != geometry_map.constEnd() )
    {
      OGRGeometryH og = g->isEmpty() ? nullptr : OrvOgrUtils::createGeometry( *g, &error );
      if ( !g->isEmpty() && !og )
      {
        pushError( tr( "Changing feature %1 failed: %2" ).arg( fid ).arg( error ) );
        return false;
      }
      OGR_F_SetGeometryDirectly( f.get(), og );
    }
    changed.push_back( std::move( f ) );
  }
  const bool ok = edit( tr( "Changing features" ), [&]( QString * error )
  {
    for ( const OrvOgrFeatureH &f : changed )
    {
      if ( OrvOgrUtils::storeFeature( mDriverName, mLayer, f.get(), true, error ) != OGRERR_NONE )
      {
        if ( error && !error->isEmpty() )
          *error = tr( "Feature %1: %2" ).arg( OGR_F_GetFID( f.get() ) ).arg( *error );
        return false;
      }
    }
    return true;
  } );
  locker.unlock();
  if ( ok )
    emit dataChanged();
  return ok;
}

bool OrvOgrProvider::updateValuesInPlace( const OrvChangedAttributesMap &attr_map, bool *handled )
{
  // A GeoPackage row rewritten whole (OGR's SetFeature) rewrites its
  // geometry too, which moves its entry of the spatial index; an UPDATE of
  // the changed columns alone leaves geometry and index untouched. Taken for
  // columns whose values SQLite stores as they are (numbers and text).
  *handled = false;
  if ( mDriverName != QLatin1String( "GPKG" ) || attr_map.isEmpty() )
    return false;
  sqlite3 *db = OrvOgrUtils::sqliteHandle( dataset() );
  const QString fidColumn = QString::fromUtf8( OGR_L_GetFIDColumn( mLayer ) );
  if ( !db || fidColumn.isEmpty() )
    return false;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( mLayer );
  for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
  {
    for ( auto a = it->constBegin(); a != it->constEnd(); ++a )
    {
      if ( a.key() < 0 || a.key() >= mFields.count() || a.key() >= OGR_FD_GetFieldCount( defn ) )
        return false; // the general path tells of it
      OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, a.key() );
      const OGRFieldType type = OGR_Fld_GetType( fd );
      if ( type != OFTInteger && type != OFTInteger64 && type != OFTReal && type != OFTString )
        return false;
      if ( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ).compare( fidColumn, Qt::CaseInsensitive ) == 0 )
        return false;
    }
  }
  *handled = true;

  // Every value is converted first, as the general path does, so that one
  // that does not fit refuses the call before anything is written.
  struct Value
  {
    OrvFeatureId fid;
    int field;
    OGRFieldType type;
    bool null;
    qint64 i;
    double d;
    QByteArray text;
  };
  std::vector<Value> values;
  OrvOgrFeatureH scratch( OGR_F_Create( defn ) );
  QString error;
  for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
  {
    for ( auto a = it->constBegin(); a != it->constEnd(); ++a )
    {
      if ( !OrvOgrUtils::writeValue( scratch.get(), a.key(), a.value(), &error ) )
      {
        pushError( tr( "Changing feature %1 failed: %2" ).arg( it.key() ).arg( error ) );
        return false;
      }
      Value v { it.key(), a.key(), OGR_Fld_GetType( OGR_FD_GetFieldDefn( defn, a.key() ) ), !OGR_F_IsFieldSetAndNotNull( scratch.get(), a.key() ), 0, 0.0, QByteArray() };
      if ( !v.null )
      {
        if ( v.type == OFTReal )
          v.d = OGR_F_GetFieldAsDouble( scratch.get(), a.key() );
        else if ( v.type == OFTString )
          v.text = QByteArray( OGR_F_GetFieldAsString( scratch.get(), a.key() ) );
        else
          v.i = OGR_F_GetFieldAsInteger64( scratch.get(), a.key() );
      }
      values.push_back( std::move( v ) );
    }
  }

  const QString table = OrvOgrUtils::quotedIdentifier( QString::fromUtf8( OGR_L_GetName( mLayer ) ) );
  const QString where = QStringLiteral( " WHERE %1=?2" ).arg( OrvOgrUtils::quotedIdentifier( fidColumn ) );
  const bool ok = edit( tr( "Changing features" ), [&]( QString *error )
  {
    std::map<int, OrvSqliteStatement> statements;
    for ( const Value &v : values )
    {
      OrvSqliteStatement &stmt = statements[v.field];
      if ( !stmt.isValid() )
      {
        const QString column = OrvOgrUtils::quotedIdentifier( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, v.field ) ) ) );
        if ( !stmt.prepare( db, QStringLiteral( "UPDATE %1 SET %2=?1" ).arg( table, column ) + where ) )
        {
          *error = stmt.error();
          return false;
        }
      }
      sqlite3_stmt *h = stmt.handle();
      int rc;
      if ( v.null )
        rc = sqlite3_bind_null( h, 1 );
      else if ( v.type == OFTReal )
        rc = sqlite3_bind_double( h, 1, v.d );
      else if ( v.type == OFTString )
        rc = sqlite3_bind_text( h, 1, v.text.constData(), v.text.size(), SQLITE_STATIC );
      else
        rc = sqlite3_bind_int64( h, 1, v.i );
      if ( rc == SQLITE_OK )
        rc = sqlite3_bind_int64( h, 2, v.fid );
      if ( rc != SQLITE_OK || !stmt.exec() )
      {
        *error = stmt.error().isEmpty() ? QString::fromUtf8( sqlite3_errmsg( db ) ) : stmt.error();
        return false;
      }
      if ( sqlite3_changes( db ) != 1 )
      {
        *error = tr( "no feature %1" ).arg( v.fid );
        return false;
      }
    }
    // What OGR notes of a changed table.
    OrvSqliteStatement contents( db, QStringLiteral( "UPDATE gpkg_contents SET last_change = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE lower(table_name) = lower(?1)" ) );
    if ( contents.isValid() )
    {
      contents.bind( 1, QString::fromUtf8( OGR_L_GetName( mLayer ) ) );
      contents.exec();
    }
    return true;
  } );
  return ok;
}

bool OrvOgrProvider::createSpatialIndex()
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( CreateSpatialIndex, tr( "Creating a spatial index" ) ) )
    return false;
  OrvOgrErrorTrap trap;
  const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
  QString sql;
  if ( mDriverName == QLatin1String( "GPKG" ) )
  {
    QString table = layerName, column = QString::fromUtf8( OGR_L_GetGeometryColumn( mLayer ) );
    table.replace( '\'', QLatin1String( "''" ) );
    column.replace( '\'', QLatin1String( "''" ) );
    sql = QStringLiteral( "SELECT CreateSpatialIndex('%1', '%2')" ).arg( table, column );
  }
  else
    sql = QStringLiteral( "CREATE SPATIAL INDEX ON %1" ).arg( OrvOgrUtils::quotedIdentifier( layerName ) );
  TransactionLock tx( lockedDataset() );
  OGRLayerH result = GDALDatasetExecuteSQL( dataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( result )
    GDALDatasetReleaseResultSet( dataset(), result );
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    // GeoPackage layers made by GDAL have their index already.
    if ( mDriverName == QLatin1String( "GPKG" ) && trap.message().contains( QLatin1String( "already" ) ) )
      return true;
    pushError( tr( "Creating a spatial index failed: %1" ).arg( trap.message() ) );
    return false;
  }
  return true;
}

bool OrvOgrProvider::createAttributeIndex( int field )
{
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !canEdit( CreateAttributeIndex, tr( "Creating an attribute index" ) ) )
    return false;
  if ( field < 0 || field >= mFields.count() )
  {
    pushError( tr( "Creating an attribute index failed: no field %1" ).arg( field ) );
    return false;
  }
  OrvOgrErrorTrap trap;
  const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
  const QString fieldName = mFields.at( field ).name();
  QString sql;
  if ( mDriverName == QLatin1String( "ESRI Shapefile" ) )
    sql = QStringLiteral( "CREATE INDEX ON %1 USING %2" ).arg( OrvOgrUtils::quotedIdentifier( layerName ),
          OrvOgrUtils::quotedIdentifier( fieldName ) );
  else
    sql = QStringLiteral( "CREATE INDEX IF NOT EXISTS %1 ON %2(%3)" )
          .arg( OrvOgrUtils::quotedIdentifier( QStringLiteral( "idx_%1_%2" ).arg( layerName, fieldName ) ),
                OrvOgrUtils::quotedIdentifier( layerName ), OrvOgrUtils::quotedIdentifier( fieldName ) );
  TransactionLock tx( lockedDataset() );
  OGRLayerH result = GDALDatasetExecuteSQL( dataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( result )
    GDALDatasetReleaseResultSet( dataset(), result );
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    pushError( tr( "Creating an attribute index failed: %1" ).arg( trap.message() ) );
    return false;
  }
  return true;
}

QVariant OrvOgrProvider::aggregate( OrvAggregateCalculator::Aggregate aggregate, int index,
                                    const OrvAggregateCalculator::AggregateParameters &parameters, OrvExpressionContext *context, bool &ok )
{
  Q_UNUSED( context )
  ok = false;
  // GeoPackage's own SQL, where its answer is the exact one: no filter
  // expression (it is not SQL), no geometry type picked out of a mixed layer.
  if ( !parameters.filter.isEmpty() || !mUri.geometryType.isEmpty() || mDriverName != QLatin1String( "GPKG" ) )
    return QVariant();
  OrvThreadWait::Locker<QMutex> locker( &mMutex );
  if ( !mLayer || index < 0 || index >= mFields.count() )
    return QVariant();
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( mLayer );
  const int ogrIndex = ogrIndexes().value( index, -1 );
  if ( ogrIndex < 0 || ogrIndex >= OGR_FD_GetFieldCount( defn ) )
    return QVariant();
  OrvSqliteAggregate::ResultKind kind;
  const QString expr = OrvSqliteAggregate::expression( aggregate,
                       OrvSqliteAggregate::quotedIdentifier( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, ogrIndex ) ) ) ),
                       mFields.at( index ).type(), kind );
  if ( expr.isEmpty() )
    return QVariant();
  QString sql = QStringLiteral( "SELECT %1 FROM %2" ).arg( expr, OrvSqliteAggregate::quotedIdentifier( QString::fromUtf8( OGR_L_GetName( mLayer ) ) ) );
  // The subset string was checked to stand as one WHERE clause (isSafeSubset).
  if ( !mUri.subset.isEmpty() )
    sql += QStringLiteral( " WHERE (%1)" ).arg( mUri.subset );

  OrvOgrErrorTrap trap;
  TransactionLock tx( lockedDataset() );
  OGRLayerH result = GDALDatasetExecuteSQL( dataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( !result )
    return QVariant();
  QVariant value;
  bool read = false;
  if ( OGRFeatureH f = OGR_L_GetNextFeature( result ) )
  {
    if ( OGR_F_GetFieldCount( f ) == 1 )
    {
      read = true;
      if ( OGR_F_IsFieldSetAndNotNull( f, 0 ) )
      {
        if ( kind == OrvSqliteAggregate::Integer )
          value = static_cast<qlonglong>( OGR_F_GetFieldAsInteger64( f, 0 ) );
        else if ( kind == OrvSqliteAggregate::Length )
          value = static_cast<int>( OGR_F_GetFieldAsInteger64( f, 0 ) );
        else
          value = OGR_F_GetFieldAsDouble( f, 0 );
      }
    }
    OGR_F_Destroy( f );
  }
  GDALDatasetReleaseResultSet( dataset(), result );
  ok = read && trap.message().isEmpty();
  return ok ? value : QVariant();
}
