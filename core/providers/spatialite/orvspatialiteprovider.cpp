/*
 * Serves one SpatiaLite table or view as a vector layer: it reads the metadata and columns,
 * answers counts, extents, aggregates and feature requests, and writes edits back. What describes
 * the table sits in an OrvSpatialiteSource; a change is made on a clone that then replaces it
 * under a mutex, so a reader holding the old one keeps a consistent picture. Reads of rows borrow
 * connections from the source, while writes use the attached transaction's connection or the
 * provider's own. Feature and field edits first call checkWritable, then work in an
 * OrvSqliteTransaction, and after the commit drop cached values or read the columns again.
 */
#include "providers/spatialite/orvspatialiteprovider.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "providers/orvdatasourceuri.h"
#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/spatialite/orvspatialitedatabasefile.h"
#include "providers/spatialite/orvspatialitefeatureiterator.h"
#include "providers/spatialite/orvspatialitesource.h"
#include "providers/spatialite/orvspatialitetransaction.h"
#include "providers/spatialite/orvspatialitetypes.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqliteaggregate.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"
#include "runtime/orvthreadwait.h"

namespace
{
  /**
   * The statement \a sql, with %1 its condition on \a nameColumn, of a
   * SpatiaLite metadata table whose first key is a table name, bound to
   * \a name (?1) and \a column (?2): a look-up of the name through the
   * key (as stored, or in the lower case SpatiaLite stores it in), where
   * matching lower(name) would read every row of the table for each layer
   * opened. A name stored in other letters is matched too, by that read.
   */
  OrvSqliteStatement metadataRow( sqlite3 *db, const QString &sql, const QString &nameColumn, const QString &name, const QString &column )
  {
    // Tries the condition that can use the key first, and the one that reads the whole table only
    // if that finds nothing. For Roads the first try matches rows stored as Roads or roads; a row
    // stored as ROADS is found by the second.
    OrvSqliteStatement st;
    for ( const QString &condition : { QStringLiteral( "%1 IN (?1, lower(?1))" ), QStringLiteral( "lower(%1) = lower(?1)" ) } )
    {
      st = OrvSqliteStatement( db, sql.arg( condition.arg( nameColumn ) ) );
      if ( !st.isValid() )
        return st;
      st.bind( 1, name );
      st.bind( 2, column.isNull() ? QString( "" ) : column );
      const bool found = st.step() == SQLITE_ROW;
      // The step above only tested for a row. The reset puts the statement back before its first
      // row, so the caller's own step sees that row and none is lost.
      st.reset();
      if ( found )
        break;
    }
    return st;
  }

  // Whether the last UPDATE or DELETE reached a row: an edit of an id that
  // no row has fails rather than report success. A view changes through its
  // triggers, whose rows are not counted.
  bool reachedRow( sqlite3 *db, bool view )
  {
    // Has to be asked straight after the statement, because the next write on the same connection
    // replaces the count.
    return view || sqlite3_changes( db ) > 0;
  }
}

OrvSpatialiteProvider::OrvSpatialiteProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
{
  setNativeTypes( QList<NativeType>()
                  << NativeType( tr( "Whole number (integer)" ), QStringLiteral( "INTEGER" ), QVariant::LongLong )
                  << NativeType( tr( "Decimal number (real)" ), QStringLiteral( "REAL" ), QVariant::Double )
                  << NativeType( tr( "Text" ), QStringLiteral( "TEXT" ), QVariant::String )
                  << NativeType( tr( "Date" ), QStringLiteral( "DATE" ), QVariant::Date )
                  << NativeType( tr( "Date and time" ), QStringLiteral( "DATETIME" ), QVariant::DateTime )
                  << NativeType( tr( "Binary object" ), QStringLiteral( "BLOB" ), QVariant::ByteArray ) );
  // mValid gets its value only when open has returned, so what open calls on the way, such as
  // featureCount, must not depend on it.
  mValid = open( uri );
  if ( !mValid )
  {
    mDb.reset();
    mFile.reset();
  }
}

OrvSpatialiteProvider::~OrvSpatialiteProvider() = default;

QString OrvSpatialiteProvider::providerKey()
{
  return QStringLiteral( "spatialite" );
}

QString OrvSpatialiteProvider::providerDescription()
{
  return QStringLiteral( "SpatiaLite data provider" );
}

QString OrvSpatialiteProvider::name() const
{
  return providerKey();
}

QString OrvSpatialiteProvider::description() const
{
  return providerDescription();
}

QString OrvSpatialiteProvider::storageType() const
{
  return QStringLiteral( "SQLite database with SpatiaLite extension" );
}

bool OrvSpatialiteProvider::fail( const QString &message )
{
  // The constant false lets a check report its error and leave in one return statement.
  pushError( message );
  return false;
}

// The order matters. The file comes first, then the table name as stored, then the geometry
// column, which readColumns has to leave out of the fields, and last the key of the URI, which
// replaces the id column readColumns chose. The source is published only when all of this is
// filled in, and the count at the end runs on the published one.
bool OrvSpatialiteProvider::open( const QString &uri )
{
  const OrvDataSourceURI dsUri( uri );
  auto source = std::make_shared<OrvSpatialiteSource>();
  source->path = dsUri.database();
  source->table = dsUri.table();
  source->geometryColumn = dsUri.geometryColumn();
  source->subset = dsUri.sql();
  if ( source->path.isEmpty() || source->table.isEmpty() )
    return fail( tr( "The data source names no database or no table: %1" ).arg( uri ) );

  // A file marked read-only is opened read-only, whoever the user is.
  const QFileInfo info( source->path );
  // For the root user isWritable is true even on a file of mode 0444. The permission test finds no
  // write bit there, so the file is still opened read-only.
  const bool writable = info.isWritable() && ( info.permissions() & ( QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther ) );
  QString error;
  mFile = OrvSpatialiteDatabaseFile::acquire( source->path, writable, &error );
  if ( !mFile )
    return fail( error );
  source->file = mFile;
  mReadOnly = mFile->isReadOnly();

  {
    // With no source published and no write connection yet, the metadata is read on the catalogue
    // connection of the file, which other layers share; the mutex must be held for all of it.
    OrvThreadWait::Locker<QRecursiveMutex> locker( &mFile->mutex() );
    QString table;
    if ( !findTable( source->table, &table, &mIsView ) )
      return fail( tr( "No table %1 in %2" ).arg( source->table, source->path ) );
    // From here on the stored spelling counts: a URI naming ROADS for a table Roads continues with
    // Roads, which the exact look-up of the spatial index table builds on.
    source->table = table;
    if ( !readGeometryColumn( *source, error ) || !readColumns( *source, error ) )
      return fail( error );
  }

  const QString key = dsUri.keyColumn();
  if ( !key.isEmpty() )
  {
    const int i = source->fields.fieldNameIndex( key );
    if ( i < 0 )
      return fail( tr( "No key column %1 in %2" ).arg( key, source->table ) );
    // Feature ids are the key's integers: a key of another type would give
    // every text the id 0, and edits through those ids would reach no row.
    if ( source->fields.at( i ).type() != QVariant::LongLong )
      return fail( tr( "The key column %1 of %2 is not an integer column; leave the key out to use the row ids" ).arg( key, source->table ) );
    // The fields and the quoted columns run in parallel, so one index serves both.
    source->fidColumn = source->quotedColumns.at( i );
    mPkField = i;
  }
  else if ( mIsView )
    return fail( tr( "The view %1 needs its key column in the data source (key='...')" ).arg( source->table ) );

  setSource( source );
  // The filter is checked once, on a read connection, by counting what it keeps.
  mFeatureCount = -1;
  // A count of -1 means the query failed, for instance on a filter that is not valid SQL;
  // featureCount has pushed the error by then.
  if ( featureCount() < 0 )
    return false;
  return true;
}

// False comes back only with an error set. A table without geometry is a success with the type
// NoGeometry. The caller holds the file's mutex, and mIsView must be known already, since a view
// takes another path to its metadata.
bool OrvSpatialiteProvider::readGeometryColumn( OrvSpatialiteSource &source, QString &error )
{
  bool metaIsView = false;
  // A view called geometry_columns does not count as SpatiaLite metadata. The source is then
  // treated as having none, which is an error only if the URI names a geometry column.
  const bool meta = findTable( QStringLiteral( "geometry_columns" ), nullptr, &metaIsView, true ) && !metaIsView;
  if ( !meta )
  {
    if ( !source.geometryColumn.isEmpty() )
    {
      error = tr( "%1 has no SpatiaLite metadata: no geometry column %2" ).arg( source.path, source.geometryColumn );
      return false;
    }
    source.wkbType = OrvWKBTypes::NoGeometry;
    return true;
  }

  // The table's metadata, or for a view that of the table its geometry comes from.
  QString metaTable = source.table, metaColumn = source.geometryColumn;
  if ( mIsView )
  {
    // For a view main_roads whose column geom comes from roads.geometry, the source keeps geom,
    // while the type and SRID are looked up under roads and geometry.
    OrvSqliteStatement view = metadataRow( catalogueDb().handle(), QStringLiteral(
        "SELECT view_geometry, f_table_name, f_geometry_column FROM views_geometry_columns WHERE %1 "
        "AND (?2 = '' OR lower(view_geometry) = lower(?2))" ), QStringLiteral( "view_name" ), source.table, source.geometryColumn );
    if ( view.isValid() && view.step() == SQLITE_ROW )
    {
      source.geometryColumn = view.columnText( 0 );
      metaTable = view.columnText( 1 );
      metaColumn = view.columnText( 2 );
    }
    else if ( source.geometryColumn.isEmpty() )
    {
      source.wkbType = OrvWKBTypes::NoGeometry;
      return true;
    }
  }

  OrvSqliteStatement columns = metadataRow( catalogueDb().handle(), QStringLiteral(
                                   "SELECT f_geometry_column, geometry_type, srid, spatial_index_enabled FROM geometry_columns WHERE %1 "
                                   "AND (?2 = '' OR lower(f_geometry_column) = lower(?2))" ), QStringLiteral( "f_table_name" ), metaTable, metaColumn );
  if ( !columns.isValid() )
  {
    error = tr( "Cannot read the geometry columns of %1: %2" ).arg( source.path, columns.error() );
    return false;
  }
  // No metadata row is an error only when a geometry column was asked for; otherwise the table
  // opens as plain attributes.
  if ( columns.step() != SQLITE_ROW )
  {
    if ( !source.geometryColumn.isEmpty() )
    {
      error = tr( "%1 is not a geometry column of %2" ).arg( source.geometryColumn, source.table );
      return false;
    }
    source.wkbType = OrvWKBTypes::NoGeometry;
    return true;
  }
  // Copied out before the next step, which moves the statement off this row.
  const QString column = columns.columnText( 0 );
  const int type = static_cast<int>( columns.columnInt64( 1 ) );
  source.srid = static_cast<int>( columns.columnInt64( 2 ) );
  const bool indexed = columns.columnInt64( 3 ) == 1;
  // The second step runs only if the URI left the column open. Two rows then mean a choice the
  // provider does not make by itself.
  if ( source.geometryColumn.isEmpty() && columns.step() == SQLITE_ROW )
  {
    error = tr( "%1 has more than one geometry column: name one in the data source" ).arg( source.table );
    return false;
  }
  // A table takes the spelling of the metadata. A view keeps its own column name, because the one
  // read here belongs to the table beneath it.
  if ( !mIsView )
    source.geometryColumn = column;
  // SpatiaLite numbers its types as ISO WKB does (1000 Z, 2000 M, 3000 ZM).
  source.wkbType = type == 0 ? OrvWKBTypes::Unknown : static_cast<OrvWKBTypes::Type>( type );
  // An SRID of 0 or -1 stands for an undefined system, so the CRS is left unset.
  if ( source.srid > 0 )
    source.crs.createFromSrid( source.srid );
  source.spatialIndexTable.clear();
  // The index rows carry the row ids of the underlying table, not the key a view is read by, so a
  // view gets no index.
  if ( indexed && !mIsView )
  {
    const QString name = QStringLiteral( "idx_%1_%2" ).arg( source.table, source.geometryColumn );
    bool view = false;
    // The metadata flag alone is not enough: the index is used only if its table, such as
    // idx_roads_geometry, is really there.
    if ( findTable( name, nullptr, &view, true ) && !view )
      source.spatialIndexTable = OrvSqliteDatabase::quotedIdentifier( name );
  }
  return true;
}

// Fills fields, quotedColumns and declaredTypes side by side, so that index i means the same
// column in all three. The geometry column is skipped, hence readGeometryColumn has to run first.
// The id column is set back to rowid and chosen anew.
bool OrvSpatialiteProvider::readColumns( OrvSpatialiteSource &source, QString &error )
{
  OrvSqliteStatement info( catalogueDb().handle(), QStringLiteral( "SELECT name, type, pk FROM pragma_table_info(?)" ) );
  info.bind( 1, source.table );
  source.fields.clear();
  source.quotedColumns.clear();
  source.declaredTypes.clear();
  source.fidColumn = QStringLiteral( "rowid" );
  mPkField = -1;
  int pkCount = 0;
  int pkField = -1;
  QString pkType;
  while ( info.step() == SQLITE_ROW )
  {
    const QString name = info.columnText( 0 );
    const QString declared = info.columnText( 1 );
    if ( name.compare( source.geometryColumn, Qt::CaseInsensitive ) == 0 )
      continue;
    // The pk value is the column's position in the primary key, counted from 1, and 0 outside it.
    // A count above one therefore means a composite key.
    if ( info.columnInt64( 2 ) > 0 )
    {
      ++pkCount;
      pkField = source.fields.count();
      pkType = declared;
    }
    const QVariant::Type type = OrvSpatialiteTypes::typeOfDeclared( declared );
    // A column declared without a type shows as TEXT in the fields, while declaredTypes keeps the
    // empty declaration.
    source.fields.append( OrvField( name, type, declared.isEmpty() ? QStringLiteral( "TEXT" ) : declared ) );
    source.quotedColumns << OrvSqliteDatabase::quotedIdentifier( name );
    source.declaredTypes << declared;
  }
  // A table holding nothing but a geometry column is accepted; no columns at all means the read
  // failed.
  if ( source.fields.isEmpty() && source.geometryColumn.isEmpty() )
  {
    error = tr( "Cannot read the columns of %1" ).arg( source.table );
    return false;
  }
  // An INTEGER PRIMARY KEY is the rowid: it gives the ids.
  if ( pkCount == 1 && pkType.compare( QLatin1String( "INTEGER" ), Qt::CaseInsensitive ) == 0 && !mIsView )
  {
    // SQLite does this only for the exact type name: id INTEGER PRIMARY KEY gives the ids, while
    // id INT PRIMARY KEY or a key of two columns leaves them to rowid.
    source.fidColumn = source.quotedColumns.at( pkField );
    mPkField = pkField;
  }
  return true;
}

std::shared_ptr<OrvSpatialiteSource> OrvSpatialiteProvider::currentSource() const
{
  // The lock covers only the copying of the pointer. The caller then shares ownership, so its
  // source stays alive even if setSource replaces it meanwhile.
  QMutexLocker locker( &mSourceMutex );
  return mSource;
}

void OrvSpatialiteProvider::setSource( std::shared_ptr<OrvSpatialiteSource> source )
{
  // Declared before the locker and so destroyed after it. Dropping the last reference may close
  // connections, which should not happen while other threads wait for the mutex.
  std::shared_ptr<OrvSpatialiteSource> previous;
  QMutexLocker locker( &mSourceMutex );
  // The one it replaces goes once the lock is given back.
  previous = std::move( mSource );
  mSource = std::move( source );
}

bool OrvSpatialiteProvider::reloadColumns()
{
  if ( !mFile || !currentSource() )
    return fail( tr( "The layer is not valid" ) );
  // Works on a clone: iterators holding the old source go on with matching columns, and if the
  // reading fails the old source stays in place.
  std::shared_ptr<OrvSpatialiteSource> source = currentSource()->clone();
  QString error;
  {
    // The metadata may come from the catalogue connection shared with other layers, as in open.
    OrvThreadWait::Locker<QRecursiveMutex> locker( &mFile->mutex() );
    if ( !readGeometryColumn( *source, error ) || !readColumns( *source, error ) )
      return fail( error );
  }
  setSource( source );
  // Values are cached by field index, and the columns may have moved.
  clearMinMaxCache();
  return true;
}

// Called after changes to rows and whenever a transaction is attached, taken away or ended. It
// computes nothing: the next featureCount or extent call runs its query again.
void OrvSpatialiteProvider::dataWritten()
{
  mFeatureCount = -1;
  mExtentValid = false;
  clearMinMaxCache();
}

QByteArray OrvSpatialiteProvider::outsideDataStamp() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  // The transaction's connection only writes what this provider does (or
  // its transaction, which tells its layers); others write through commits
  // that the connection the file's layers share counts (the provider's own
  // commits too, which empty the caches anyway).
  if ( !mFile || ( src && src->transactionDb ) )
    return QByteArray();
  OrvThreadWait::Locker<QRecursiveMutex> locker( &mFile->mutex() );
  // The number has meaning only in comparison with an earlier one from the same connection: it
  // differs once another connection has committed. An empty array means there is no stamp to
  // compare.
  OrvSqliteStatement version( mFile->catalogue().handle(), QStringLiteral( "PRAGMA data_version" ) );
  if ( !version.isValid() || version.step() != SQLITE_ROW )
    return QByteArray();
  return QByteArray::number( static_cast<qlonglong>( version.columnInt64( 0 ) ) );
}

OrvAbstractFeatureSource *OrvSpatialiteProvider::featureSource() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  return new OrvSpatialiteFeatureSource( src );
}

OrvFeatureIterator OrvSpatialiteProvider::getFeatures( const OrvFeatureRequest &request )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  // An invalid provider gives an iterator without a source behind it, which delivers no features.
  if ( !mValid )
    return OrvFeatureIterator();
  return OrvFeatureIterator( new OrvSpatialiteFeatureIterator( src, request, nullptr ) );
}

Orvo::WkbType OrvSpatialiteProvider::geometryType() const
{
  return OrvWKBTypes::toOldWkbType( wkbType() );
}

OrvWKBTypes::Type OrvSpatialiteProvider::wkbType() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  return src ? src->wkbType : OrvWKBTypes::Unknown;
}

OrvFields OrvSpatialiteProvider::fields() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  return src ? src->fields : OrvFields();
}

OrvCoordinateReferenceSystem OrvSpatialiteProvider::crs()
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  return src ? src->crs : OrvCoordinateReferenceSystem();
}

QString OrvSpatialiteProvider::subsetString()
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  return src ? src->subset : QString();
}

// Gives the cached count or runs the query, with the subset applied. Without a source the result
// is 0; on an error it is -1, which is also the mark for a count not yet made, so the next call
// tries again.
long OrvSpatialiteProvider::featureCount() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !src )
    return 0;
  if ( mFeatureCount >= 0 )
    return mFeatureCount;
  QString error;
  std::shared_ptr<OrvSqliteDatabase> db = src->takeConnection( &error );
  if ( !db )
  {
    const_cast<OrvSpatialiteProvider *>( this )->pushError( error );
    return -1;
  }
  {
    // The inner scope ends the statement and the query guard before the connection goes back, so
    // the next borrower gets it with no query open.
    OrvSqliteDatabase::UserQuery userQuery( db.get() );
    OrvSqliteStatement count( db->handle(), QStringLiteral( "SELECT count(*) FROM %1%2" ).arg( src->quotedTable(), src->subsetClause() ) );
    if ( !count.isValid() || count.step() != SQLITE_ROW )
    {
      const_cast<OrvSpatialiteProvider *>( this )->pushError( tr( "Cannot count the features: %1" ).arg( count.error() ) );
      return -1;
    }
    mFeatureCount = count.columnInt64( 0 );
  }
  src->returnConnection( std::move( db ) );
  return mFeatureCount;
}

// Combines the bounding boxes of all geometries the subset keeps and caches the result until
// dataWritten, updateExtents or a new subset clears the mark. An invalid provider is turned away
// before the source is used.
OrvRectangle OrvSpatialiteProvider::extent()
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !mValid || src->geometryColumn.isEmpty() )
    return OrvRectangle();
  if ( mExtentValid )
    return mExtent;
  std::shared_ptr<OrvSqliteDatabase> db = src->takeConnection();
  if ( !db )
    return OrvRectangle();
  const QString g = OrvSqliteDatabase::quotedIdentifier( src->geometryColumn );
  {
    OrvSqliteDatabase::UserQuery userQuery( db.get() );
    OrvSqliteStatement st( db->handle(), QStringLiteral( "SELECT Min(MbrMinX(%1)), Min(MbrMinY(%1)), Max(MbrMaxX(%1)), Max(MbrMaxY(%1)) FROM %2%3" )
                           .arg( g, src->quotedTable(), src->subsetClause() ) );
    mExtent = OrvRectangle();
    // Over no rows, or only null geometries, Min gives NULL. The extent is then the empty
    // rectangle, and that is cached as well.
    if ( st.step() == SQLITE_ROW && !st.columnIsNull( 0 ) )
      mExtent = OrvRectangle( st.columnDouble( 0 ), st.columnDouble( 1 ), st.columnDouble( 2 ), st.columnDouble( 3 ) );
    mExtentValid = true;
  }
  src->returnConnection( std::move( db ) );
  return mExtent;
}

void OrvSpatialiteProvider::updateExtents()
{
  mExtentValid = false;
}

// Puts the new filter in place first and tests it by counting. Only when the count succeeds are
// the URI, the cached values and the listeners updated, so a rejected filter sends no dataChanged.
bool OrvSpatialiteProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  if ( !currentSource() )
    return false;
  std::shared_ptr<OrvSpatialiteSource> previous = currentSource();
  std::shared_ptr<OrvSpatialiteSource> source = currentSource()->clone();
  source->subset = subset.trimmed();
  setSource( source );
  mFeatureCount = -1;
  mExtentValid = false;
  if ( featureCount() < 0 )
  {
    // A filter that does not run leaves the provider as it was.
    setSource( previous );
    // Cleared so that the next count is made with the old filter again.
    mFeatureCount = -1;
    return false;
  }
  // The URI follows the filter, so a provider opened later from dataSourceUri shows the same rows.
  OrvDataSourceURI uri( dataSourceUri() );
  uri.setSql( source->subset );
  setDataSourceUri( uri.uri() );
  clearMinMaxCache();
  emit dataChanged();
  return true;
}

int OrvSpatialiteProvider::capabilities() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  int caps = SelectAtId | SelectGeometryAtId;
  // Returned before the source is looked at: an invalid provider may have none.
  if ( !mValid || mReadOnly || mIsView )
    return caps;
  caps |= AddFeatures | DeleteFeatures | ChangeAttributeValues | AddAttributes | DeleteAttributes | RenameAttributes
          | ChangeFeatures | CreateAttributeIndex | TransactionSupport;
  if ( !src->geometryColumn.isEmpty() )
  {
    caps |= ChangeGeometries;
    // Offered only while no index is in use; reloadColumns fills the name after
    // createSpatialIndex, and the capability goes away.
    if ( src->spatialIndexTable.isEmpty() )
      caps |= CreateSpatialIndex;
  }
  return caps;
}

OrvAttributeList OrvSpatialiteProvider::pkAttributeIndexes()
{
  return mPkField >= 0 ? OrvAttributeList() << mPkField : OrvAttributeList();
}

// Valid only after openWriter has succeeded, since mDb is null until then. An attached transaction
// comes first, so that edits land in it and not beside it.
OrvSqliteDatabase &OrvSpatialiteProvider::writer() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( src && src->transactionDb )
    return *src->transactionDb;
  return *mDb;
}

// Opens the write connection at the first edit and not with the layer, so layers that are only
// read hold none. An attached transaction brings its own connection, and an open one is used
// again.
bool OrvSpatialiteProvider::openWriter( QString &error )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( ( src && src->transactionDb ) || ( mDb && mDb->isOpen() ) )
    return true;
  std::unique_ptr<OrvSqliteDatabase> db( new OrvSqliteDatabase );
  if ( !db->open( src->path, OrvSqliteDatabase::ReadWrite, true, &error ) )
    return false;
  if ( db->isReadOnly() )
  {
    error = tr( "The database %1 is read-only" ).arg( src->path );
    return false;
  }
  // Stored only after the checks, so a connection that turned out read-only is closed here and
  // never becomes the writer.
  mDb = std::move( db );
  return true;
}

// Picks the connection that sees the current schema. Uncommitted changes, such as a column just
// added, are visible only on the connection that made them; in the other cases the shared
// catalogue is enough, and its user must hold the file's mutex.
OrvSqliteDatabase &OrvSpatialiteProvider::catalogueDb() const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( src && src->transactionDb )
    return *src->transactionDb;
  // An autocommit of 0 means a transaction is open on the provider's own connection.
  if ( mDb && mDb->isOpen() && sqlite3_get_autocommit( mDb->handle() ) == 0 )
    return *mDb;
  return mFile->catalogue();
}

bool OrvSpatialiteProvider::findTable( const QString &name, QString *actualName, bool *isView, bool exact ) const
{
  OrvSqliteDatabase &db = catalogueDb();
  // Compared by address: the shared file object answers only for its own connection.
  if ( &db == &mFile->catalogue() )
    return mFile->findTable( name, actualName, isView, exact );
  // A connection with changes of its own to the schema: asked itself.
  OrvSqliteStatement find( db.handle(), exact
                           ? QStringLiteral( "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?" )
                           : QStringLiteral( "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE" ) );
  find.bind( 1, name );
  if ( find.step() != SQLITE_ROW )
    return false;
  if ( actualName )
    *actualName = find.columnText( 0 );
  if ( isView )
    *isView = find.columnText( 1 ) == QLatin1String( "view" );
  // Both outputs are optional and are written only when a row was found.
  return true;
}

OrvTransaction *OrvSpatialiteProvider::transaction() const
{
  return mTransaction.data();
}

void OrvSpatialiteProvider::setTransaction( OrvTransaction *transaction )
{
  // Returns quietly when the provider has no source to attach anything to.
  if ( !currentSource() )
    return;
  OrvSpatialiteTransaction *t = qobject_cast<OrvSpatialiteTransaction *>( transaction );
  // Only a transaction of the layer's own database file.
  if ( t && ( !t->database() || !t->isOfDatabase( currentSource()->path ) ) )
    t = nullptr;
  // A null argument, a transaction of another type or one of another database all end here as
  // null, which detaches the layer. transaction() then shows the caller that nothing was attached.
  mTransaction = t;
  std::shared_ptr<OrvSpatialiteSource> source = currentSource()->clone();
  // From here on writer and catalogueDb choose the transaction's connection, so the source must be
  // swapped before the columns are read again below.
  source->transactionDb = t ? t->database() : nullptr;
  setSource( source );
  // The table may have changed inside the transaction, or been rolled back.
  dataWritten();
  reloadColumns();
}

// Opens an outer transaction on the write connection that spans several edit calls until
// endEditCommit. The edit methods still begin their own OrvSqliteTransaction inside it.
bool OrvSpatialiteProvider::beginEditCommit( QString &error )
{
  // Nothing to begin is not an error: on a read-only layer or a view the edits themselves fail in
  // checkWritable. A commit already begun is kept, not nested.
  if ( !mValid || mReadOnly || mIsView || mCommit )
    return true;
  if ( !openWriter( error ) )
    return false;
  std::unique_ptr<OrvSqliteTransaction> commit( new OrvSqliteTransaction( writer() ) );
  if ( !commit->isActive() )
  {
    error = commit->error();
    return false;
  }
  mCommit = std::move( commit );
  return true;
}

bool OrvSpatialiteProvider::endEditCommit( bool keep, QString &error )
{
  // Taken out of the member first, so whatever the outcome, the next beginEditCommit starts
  // afresh.
  const std::unique_ptr<OrvSqliteTransaction> commit = std::move( mCommit );
  if ( !commit )
    return true;
  // With keep set and a failing commit the result is false even if the rollback works, and error
  // holds the commit's reason. Without keep, a rollback that works gives true.
  const bool kept = keep && commit->commit( &error );
  // Not keeping what was asked not to be kept is no failure; a rollback that fails is.
  bool ended = kept || !keep;
  if ( !kept )
  {
    QString why;
    // If both the commit and the rollback fail, the commit's message is the one reported.
    if ( !commit->rollback( &why ) )
    {
      error = keep ? error : why;
      ended = false;
    }
    // The table as it was: its columns too.
    reloadColumns();
  }
  dataWritten();
  return ended;
}

// Every edit calls this before writer(), because the last step opens the connection writer()
// refers to. Validity is tested first, as the later messages read the source.
bool OrvSpatialiteProvider::checkWritable()
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !mValid )
    return fail( tr( "The layer is not valid" ) );
  if ( mReadOnly )
    return fail( tr( "The database %1 is read-only" ).arg( src->path ) );
  if ( mIsView )
    return fail( tr( "%1 is a view and cannot be edited" ).arg( src->table ) );
  QString error;
  if ( !openWriter( error ) )
    return fail( error );
  return true;
}

// Builds the SpatiaLite blob stored for a geometry. A null or empty geometry gives an empty array,
// so callers need no check of their own.
QByteArray OrvSpatialiteProvider::geometryBlob( const OrvGeometry *geometry ) const
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !geometry || geometry->isEmpty() )
    return QByteArray();
  // The conversion returns a new object owned here, or null when the geometry can be stored as it
  // is.
  std::unique_ptr<OrvGeometry> converted( convertToProviderType( geometry ) );
  const OrvGeometry *g = converted ? converted.get() : geometry;
  // The column's SRID goes into the blob: the triggers SpatiaLite puts on a geometry column reject
  // a blob whose SRID differs.
  return OrvSpatialiteBlob::fromWkb( g->asWkb(), src->srid );
}

// Inserts all features or none, using one prepared statement for the whole list. The values are
// bound in field order with the geometry last.
bool OrvSpatialiteProvider::addFeatures( OrvFeatureList &flist )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  const OrvFields fields = src->fields;
  QStringList columns = src->quotedColumns;
  QStringList marks;
  for ( int i = 0; i < columns.size(); ++i )
    marks << QStringLiteral( "?" );
  const bool hasGeometry = !src->geometryColumn.isEmpty();
  if ( hasGeometry )
  {
    columns << OrvSqliteDatabase::quotedIdentifier( src->geometryColumn );
    marks << QStringLiteral( "?" );
  }
  // A table without any column known here cannot take an empty column list, so the row is made
  // from defaults.
  const QString sql = columns.isEmpty() ? QStringLiteral( "INSERT INTO %1 DEFAULT VALUES" ).arg( src->quotedTable() )
                      : QStringLiteral( "INSERT INTO %1 (%2) VALUES (%3)" )
                      .arg( src->quotedTable(), columns.join( QLatin1String( ", " ) ), marks.join( QLatin1String( ", " ) ) );

  // Declared before the statement, so an early return ends the statement first and then the
  // uncommitted transaction.
  OrvSqliteTransaction transaction( writer() );
  if ( !transaction.isActive() )
    return fail( tr( "Cannot begin a transaction: %1" ).arg( transaction.error() ) );
  OrvSqliteStatement insert( writer().handle(), sql );
  if ( !insert.isValid() )
    return fail( tr( "Cannot add features: %1" ).arg( insert.error() ) );

  // The new ids are written into a copy; a failure half-way leaves the caller's list as it was
  // passed in.
  OrvFeatureList added = flist;
  for ( OrvFeature &f : added )
  {
    const OrvAttributes attrs = f.attributes();
    for ( int i = 0; i < fields.count(); ++i )
    {
      // Attributes missing at the end count as null. In an INTEGER PRIMARY KEY column a null makes
      // SQLite choose the next id.
      QVariant v = i < attrs.size() ? attrs.at( i ) : QVariant();
      QString why;
      if ( !fields.at( i ).convertCompatible( v, &why ) )
        return fail( tr( "Cannot add features: %1" ).arg( why ) );
      // Parameters count from 1 and fields from 0: with three fields the values take 1 to 3 and
      // the geometry takes 4.
      insert.bind( i + 1, v );
    }
    if ( hasGeometry )
      insert.bindBlob( fields.count() + 1, geometryBlob( f.constGeometry() ) );
    if ( !insert.exec() )
      return fail( tr( "Cannot add features: %1" ).arg( insert.error() ) );
    const OrvFeatureId id = sqlite3_last_insert_rowid( writer().handle() );
    f.setFeatureId( id );
    if ( mPkField >= 0 && src->fidColumn == src->quotedColumns.value( mPkField ) )
    {
      if ( f.attributes().size() <= mPkField )
        f.initAttributes( fields.count() );
      f.setAttribute( mPkField, QVariant( static_cast<qlonglong>( id ) ) );
    }
  }
  // Ends the insert before the commit, so no statement is open on the connection then.
  insert = OrvSqliteStatement();
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot add features: %1" ).arg( error ) );
  flist = added;
  dataWritten();
  return true;
}

// One id that matches no row fails the whole call, and the rows deleted before it come back,
// because the transaction is left without a commit.
bool OrvSpatialiteProvider::deleteFeatures( const OrvFeatureIds &ids )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  OrvSqliteTransaction transaction( writer() );
  // fidColumn goes in as it stands: it is either rowid or a name quoted already.
  OrvSqliteStatement del( writer().handle(), QStringLiteral( "DELETE FROM %1 WHERE %2 = ?" ).arg( src->quotedTable(), src->fidColumn ) );
  if ( !transaction.isActive() || !del.isValid() )
    return fail( tr( "Cannot delete features: %1" ).arg( del.isValid() ? transaction.error() : del.error() ) );
  for ( OrvFeatureId id : ids )
  {
    del.bind( 1, QVariant( static_cast<qlonglong>( id ) ) );
    if ( !del.exec() )
      return fail( tr( "Cannot delete features: %1" ).arg( del.error() ) );
    if ( !reachedRow( writer().handle(), mIsView ) )
      return fail( tr( "Cannot delete features: no feature has the id %1" ).arg( id ) );
  }
  del = OrvSqliteStatement();
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot delete features: %1" ).arg( error ) );
  dataWritten();
  return true;
}

// Runs inside the transaction of changeFeatures and relies on its writer; it commits nothing
// itself. Each feature gets its own UPDATE, since features may change different fields. Changing
// fields 0 and 2 of feature 7 sets two columns and binds the two values as 1 and 2, then the id 7
// as 3.
bool OrvSpatialiteProvider::doChangeAttributes( const OrvChangedAttributesMap &attr_map )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  const OrvFields fields = src->fields;
  for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
  {
    // Without this a feature with no changes would give an UPDATE with an empty SET list, a syntax
    // error.
    if ( it.value().isEmpty() )
      continue;
    QStringList sets;
    QVariantList values;
    for ( auto a = it.value().constBegin(); a != it.value().constEnd(); ++a )
    {
      if ( a.key() < 0 || a.key() >= fields.count() )
        return fail( tr( "Cannot change attributes: no field %1" ).arg( a.key() ) );
      QVariant v = a.value();
      QString why;
      // Converts v, the local copy, to the field's type in place; the caller's map keeps its
      // value.
      if ( !fields.at( a.key() ).convertCompatible( v, &why ) )
        return fail( tr( "Cannot change attributes: %1" ).arg( why ) );
      sets << QStringLiteral( "%1 = ?" ).arg( src->quotedColumns.at( a.key() ) );
      values << v;
    }
    OrvSqliteStatement update( writer().handle(), QStringLiteral( "UPDATE %1 SET %2 WHERE %3 = ?" )
                               .arg( src->quotedTable(), sets.join( QLatin1String( ", " ) ), src->fidColumn ) );
    if ( !update.isValid() )
      return fail( tr( "Cannot change attributes: %1" ).arg( update.error() ) );
    for ( int i = 0; i < values.size(); ++i )
      update.bind( i + 1, values.at( i ) );
    update.bind( values.size() + 1, QVariant( static_cast<qlonglong>( it.key() ) ) );
    if ( !update.exec() )
      return fail( tr( "Cannot change attributes: %1" ).arg( update.error() ) );
    if ( !reachedRow( writer().handle(), mIsView ) )
      return fail( tr( "Cannot change attributes: no feature has the id %1" ).arg( it.key() ) );
  }
  return true;
}

bool OrvSpatialiteProvider::doChangeGeometries( const OrvGeometryMap &geometry_map )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  // Tested before the geometry column, so that changes of attributes alone also work on a table
  // without geometry.
  if ( geometry_map.isEmpty() )
    return true;
  if ( src->geometryColumn.isEmpty() )
    return fail( tr( "Cannot change geometries: the table has no geometry column" ) );
  // The same column changes for each feature, so one prepared statement serves all and only the
  // blob and the id are bound anew.
  OrvSqliteStatement update( writer().handle(), QStringLiteral( "UPDATE %1 SET %2 = ? WHERE %3 = ?" )
                             .arg( src->quotedTable(), OrvSqliteDatabase::quotedIdentifier( src->geometryColumn ), src->fidColumn ) );
  if ( !update.isValid() )
    return fail( tr( "Cannot change geometries: %1" ).arg( update.error() ) );
  for ( auto it = geometry_map.constBegin(); it != geometry_map.constEnd(); ++it )
  {
    update.bindBlob( 1, geometryBlob( &it.value() ) );
    update.bind( 2, QVariant( static_cast<qlonglong>( it.key() ) ) );
    if ( !update.exec() )
      return fail( tr( "Cannot change geometries: %1" ).arg( update.error() ) );
    if ( !reachedRow( writer().handle(), mIsView ) )
      return fail( tr( "Cannot change geometries: no feature has the id %1" ).arg( it.key() ) );
  }
  return true;
}

bool OrvSpatialiteProvider::changeAttributeValues( const OrvChangedAttributesMap &attr_map )
{
  // Goes through changeFeatures with an empty geometry map, so both kinds of change share one
  // transaction and one set of checks.
  return changeFeatures( attr_map, OrvGeometryMap() );
}

bool OrvSpatialiteProvider::changeGeometryValues( const OrvGeometryMap &geometry_map )
{
  return changeFeatures( OrvChangedAttributesMap(), geometry_map );
}

bool OrvSpatialiteProvider::changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map )
{
  if ( !checkWritable() )
    return false;
  OrvSqliteTransaction transaction( writer() );
  if ( !transaction.isActive() )
    return fail( tr( "Cannot begin a transaction: %1" ).arg( transaction.error() ) );
  // Attributes and geometries are kept together: if the geometries fail, the attribute changes
  // made just before are not committed either.
  if ( !doChangeAttributes( attr_map ) || !doChangeGeometries( geometry_map ) )
    return false;
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot change features: %1" ).arg( error ) );
  dataWritten();
  return true;
}

// SQLite changes tables inside transactions too, so if the third of three new fields fails, the
// first two disappear with it. Existing rows hold null in the new columns.
bool OrvSpatialiteProvider::addAttributes( const QList<OrvField> &attributes )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  OrvSqliteTransaction transaction( writer() );
  if ( !transaction.isActive() )
    return fail( tr( "Cannot begin a transaction: %1" ).arg( transaction.error() ) );
  for ( const OrvField &field : attributes )
  {
    if ( field.name().trimmed().isEmpty() )
      return fail( tr( "Cannot add a field without a name" ) );
    QString error;
    if ( !writer().exec( QStringLiteral( "ALTER TABLE %1 ADD COLUMN %2 %3" )
                     .arg( src->quotedTable(), OrvSqliteDatabase::quotedIdentifier( field.name() ), OrvSpatialiteTypes::declaredOfType( field.type() ) ), &error ) )
      return fail( tr( "Cannot add the field %1: %2" ).arg( field.name(), error ) );
  }
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot add fields: %1" ).arg( error ) );
  // Publishes a source with the new columns; the one held in src still describes the table without
  // them.
  return reloadColumns();
}

bool OrvSpatialiteProvider::deleteAttributes( const OrvAttributeIds &attributes )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  // All indexes are checked and turned into names before the first column is dropped, so a bad
  // index fails before the table is touched.
  QStringList names;
  for ( int i : attributes )
  {
    if ( i < 0 || i >= src->fields.count() )
      return fail( tr( "Cannot delete fields: no field %1" ).arg( i ) );
    names << src->fields.at( i ).name();
  }
  OrvSqliteTransaction transaction( writer() );
  if ( !transaction.isActive() )
    return fail( tr( "Cannot begin a transaction: %1" ).arg( transaction.error() ) );
  for ( const QString &name : names )
  {
    QString error;
    // SQLite itself refuses some columns here, among them those of the primary key and those an
    // index uses; the whole call then fails.
    if ( !writer().exec( QStringLiteral( "ALTER TABLE %1 DROP COLUMN %2" ).arg( src->quotedTable(), OrvSqliteDatabase::quotedIdentifier( name ) ), &error ) )
      return fail( tr( "Cannot delete the field %1: %2" ).arg( name, error ) );
  }
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot delete fields: %1" ).arg( error ) );
  // Later fields move up: after field 1 of three is deleted, the former field 2 is field 1.
  // Indexes kept from before are no longer valid.
  return reloadColumns();
}

bool OrvSpatialiteProvider::renameAttributes( const OrvFieldNameMap &renamedAttributes )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  OrvSqliteTransaction transaction( writer() );
  if ( !transaction.isActive() )
    return fail( tr( "Cannot begin a transaction: %1" ).arg( transaction.error() ) );
  for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
  {
    if ( it.key() < 0 || it.key() >= src->fields.count() )
      return fail( tr( "Cannot rename fields: no field %1" ).arg( it.key() ) );
    if ( it.value().trimmed().isEmpty() )
      return fail( tr( "Cannot rename a field to an empty name" ) );
    QString error;
    // The old names come from the source as it was at the start. The renames run one by one, so a
    // new name must be free when its turn comes.
    if ( !writer().exec( QStringLiteral( "ALTER TABLE %1 RENAME COLUMN %2 TO %3" )
                     .arg( src->quotedTable(), src->quotedColumns.at( it.key() ), OrvSqliteDatabase::quotedIdentifier( it.value() ) ), &error ) )
      return fail( tr( "Cannot rename the field %1: %2" ).arg( src->fields.at( it.key() ).name(), error ) );
  }
  QString error;
  if ( !transaction.commit( &error ) )
    return fail( tr( "Cannot rename fields: %1" ).arg( error ) );
  return reloadColumns();
}

bool OrvSpatialiteProvider::createSpatialIndex()
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  if ( src->geometryColumn.isEmpty() )
    return fail( tr( "The table has no geometry column" ) );
  // An index already in use counts as success, so the call can be repeated.
  if ( !src->spatialIndexTable.isEmpty() )
    return true;
  OrvSqliteStatement create( writer().handle(), QStringLiteral( "SELECT CreateSpatialIndex(?, ?)" ) );
  create.bind( 1, src->table );
  create.bind( 2, src->geometryColumn );
  // SpatiaLite reports failure as a result of 0 and not as an SQL error, so both are tested.
  if ( create.step() != SQLITE_ROW || create.columnInt64( 0 ) != 1 )
    return fail( tr( "Cannot create the spatial index: %1" ).arg( create.error() ) );
  // The statement is ended before the metadata is read again, which is what makes the new index
  // known to the source.
  create = OrvSqliteStatement();
  return reloadColumns();
}

bool OrvSpatialiteProvider::createAttributeIndex( int field )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  if ( !checkWritable() )
    return false;
  if ( field < 0 || field >= src->fields.count() )
    return fail( tr( "Cannot index: no field %1" ).arg( field ) );
  // For the field name of roads this gives idx_roads_name. With IF NOT EXISTS a second call
  // changes nothing, and as the columns stay the same, no reload is needed.
  const QString index = OrvSqliteDatabase::quotedIdentifier( QStringLiteral( "idx_%1_%2" ).arg( src->table, src->fields.at( field ).name() ) );
  QString error;
  if ( !writer().exec( QStringLiteral( "CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)" )
                   .arg( index, src->quotedTable(), src->quotedColumns.at( field ) ), &error ) )
    return fail( tr( "Cannot create the index: %1" ).arg( error ) );
  return true;
}

QVariant OrvSpatialiteProvider::aggregate( OrvAggregateCalculator::Aggregate aggregate, int index,
    const OrvAggregateCalculator::AggregateParameters &parameters, OrvExpressionContext *context, bool &ok )
{
  const std::shared_ptr<OrvSpatialiteSource> src = currentSource();
  Q_UNUSED( context )
  ok = false;
  // The database's SQL where its answer is the exact one; a filter
  // expression is not SQL, so the caller reads the values then.
  if ( !mValid || !src || !parameters.filter.isEmpty() || index < 0 || index >= src->fields.count()
       || index >= src->quotedColumns.size() )
    return QVariant();
  OrvSqliteAggregate::ResultKind kind;
  // An empty expression means SQL cannot give the exact answer for this aggregate and type. With
  // ok still false the caller computes it from the values.
  const QString expr = OrvSqliteAggregate::expression( aggregate, src->quotedColumns.at( index ), src->fields.at( index ).type(), kind );
  if ( expr.isEmpty() )
    return QVariant();
  std::shared_ptr<OrvSqliteDatabase> db = src->takeConnection();
  if ( !db )
    return QVariant();
  QVariant value;
  {
    OrvSqliteDatabase::UserQuery userQuery( db.get() );
    OrvSqliteStatement st( db->handle(), QStringLiteral( "SELECT %1 FROM %2%3" ).arg( expr, src->quotedTable(), src->subsetClause() ) );
    if ( st.isValid() && st.step() == SQLITE_ROW )
    {
      // Set as soon as a row is there: a NULL result, as for the maximum of no rows, is an answer
      // too and comes back as an invalid QVariant with ok true.
      ok = true;
      if ( !st.columnIsNull( 0 ) )
      {
        // The kind chosen together with the expression decides the type: 64-bit for integers, int
        // for lengths, double for the rest.
        if ( kind == OrvSqliteAggregate::Integer )
          value = static_cast<qlonglong>( st.columnInt64( 0 ) );
        else if ( kind == OrvSqliteAggregate::Length )
          value = static_cast<int>( st.columnInt64( 0 ) );
        else
          value = st.columnDouble( 0 );
      }
    }
  }
  src->returnConnection( std::move( db ) );
  return value;
}
