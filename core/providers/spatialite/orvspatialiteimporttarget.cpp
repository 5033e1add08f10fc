/*
 * Creates a SpatiaLite table and fills it with features, all inside one transaction. create()
 * opens the database, begins the transaction, adds the metadata where it is lacking, drops a table
 * to be replaced, makes the new one and prepares the insert. addFeatures() then runs that insert
 * for each feature, createSpatialIndex() may follow, and commit() ends the work. A failure in any
 * of these sets mFailed, after which commit() refuses and the destructor undoes everything.
 */
#include "providers/spatialite/orvspatialiteimporttarget.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <sqlite3.h>

#include "crs/orvcoordinatereferencesystem.h"
#include "providers/orvdatasourceuri.h"
#include "geometry/orvgeometry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/spatialite/orvspatialitetypes.h"

// The order of the steps matters: the transaction begins before the first change, so an early
// return at any later step undoes the metadata, the dropped table and the new one together. That
// happens through the unique_ptr, whose target is destroyed on return. On success the caller owns
// the returned object.
OrvSpatialiteImportTarget *OrvSpatialiteImportTarget::create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, int *errorCode,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  auto fail = [&]( int code, const QString &message ) -> OrvSpatialiteImportTarget * {
    if ( errorCode )
      *errorCode = code;
    if ( errorMessage )
      *errorMessage = message;
    return nullptr;
  };
  const OrvDataSourceURI dsUri( uri );
  const QString path = dsUri.database(), table = dsUri.table();
  if ( path.isEmpty() || table.isEmpty() )
    return fail( ErrCreateDataSource, QObject::tr( "The data source names no database or no table: %1" ).arg( uri ) );
  const OrvWKBTypes::Type type = wkbType;
  QString typeName, dims;
  const bool hasGeometry = type != OrvWKBTypes::NoGeometry;
  if ( hasGeometry && !OrvSpatialiteTypes::geometryTypeName( type, typeName, dims ) )
    return fail( ErrCreateLayer, QObject::tr( "SpatiaLite has no geometry type for %1" ).arg( OrvWKBTypes::displayString( type ) ) );
  const bool lowercase = options && options->value( QStringLiteral( "lowercaseFieldNames" ) ).toBool();

  std::unique_ptr<OrvSpatialiteImportTarget> target( new OrvSpatialiteImportTarget );
  target->mTable = table;
  target->mGeometryColumn = hasGeometry ? ( dsUri.geometryColumn().isEmpty() ? QStringLiteral( "geometry" ) : dsUri.geometryColumn() ) : QString();
  QString primaryKey = dsUri.keyColumn().isEmpty() ? QStringLiteral( "pk" ) : dsUri.keyColumn();
  // Must be asked before open(), which creates the file; afterwards it would always exist and
  // never be marked for removal.
  if ( !QFileInfo::exists( path ) )
    target->mCreatedFile = path;
  OrvSqliteDatabase &db = target->mDb;
  QString error;
  if ( !db.open( path, OrvSqliteDatabase::Create, true, &error ) )
    return fail( ErrCreateDataSource, error );
  // Opening can succeed on a file that may not be written, so this is tested apart.
  if ( db.isReadOnly() )
    return fail( ErrCreateDataSource, QObject::tr( "The database %1 is read-only" ).arg( path ) );
  target->mTransaction.reset( new OrvSqliteTransaction( db ) );
  if ( !target->mTransaction->isActive() )
    return fail( ErrCreateDataSource, target->mTransaction->error() );
  {
    OrvSqliteStatement meta( db.handle(), QStringLiteral( "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'spatial_ref_sys'" ) );
    if ( meta.step() != SQLITE_ROW )
    {
      meta = OrvSqliteStatement();
      // The 0 keeps SpatiaLite from beginning a transaction of its own, which would fail inside
      // the one already open. With 'NONE' the table of reference systems gets no EPSG definitions;
      // the one needed is added further down.
      OrvSqliteStatement init( db.handle(), QStringLiteral( "SELECT InitSpatialMetadata(0, 'NONE')" ) );
      if ( init.step() != SQLITE_ROW || init.columnInt64( 0 ) != 1 )
        return fail( ErrCreateDataSource, QObject::tr( "Cannot add the SpatiaLite metadata to %1: %2" ).arg( path, init.error() ) );
    }
  }
  {
    // SQLite matches table names without regard to ASCII case, so asking for "roads" finds
    // "Roads". A view is found as well, and since DROP TABLE refuses views, overwriting one ends
    // in an error.
    OrvSqliteStatement find( db.handle(), QStringLiteral( "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE" ) );
    find.bind( 1, table );
    if ( find.step() == SQLITE_ROW )
    {
      // The name is copied before the statement goes, and the statement goes before the drop:
      // SQLite will not drop a table while a SELECT is still open on the connection.
      const QString existing = find.columnText( 0 );
      find = OrvSqliteStatement();
      if ( !overwrite )
        return fail( ErrCreateLayer, QObject::tr( "The table %1 exists already" ).arg( table ) );
      if ( !target->dropTable( existing, error ) )
        return fail( ErrCreateLayer, QObject::tr( "Cannot replace the table %1: %2" ).arg( table, error ) );
    }
  }

  // The key column: a field of that name and integer type becomes it, else it comes first.
  OrvFields tableFields;
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvField f = fields.at( i );
    if ( lowercase )
      f.setName( f.name().toLower() );
    // Tested after the change of case: with lowercaseFieldNames, "Id" and "ID" both become "id"
    // and the second one fails.
    if ( tableFields.fieldNameIndex( f.name() ) >= 0 )
      return fail( ErrAttributeCreationFailed, QObject::tr( "Two fields are named %1" ).arg( f.name() ) );
    // Column names in SQLite differ by more than case, so "Geometry" would clash with "geometry".
    if ( hasGeometry && f.name().compare( target->mGeometryColumn, Qt::CaseInsensitive ) == 0 )
      return fail( ErrAttributeCreationFailed, QObject::tr( "The field %1 has the name of the geometry column" ).arg( f.name() ) );
    tableFields.append( f );
  }
  QStringList columns, names, marks;
  int pkIndex = tableFields.fieldNameIndex( primaryKey );
  // A field with the key's name but another type stays an ordinary column, and the key gets a new
  // name below: a text field "pk" leaves "pk_" for the key, or "pk__" if that is taken too.
  if ( pkIndex >= 0 && tableFields.at( pkIndex ).type() != QVariant::Int && tableFields.at( pkIndex ).type() != QVariant::LongLong )
    pkIndex = -1;
  if ( pkIndex < 0 )
  {
    while ( tableFields.fieldNameIndex( primaryKey ) >= 0 )
      primaryKey += '_';
    columns << QStringLiteral( "%1 INTEGER PRIMARY KEY AUTOINCREMENT" ).arg( OrvSqliteDatabase::quotedIdentifier( primaryKey ) );
  }
  for ( int i = 0; i < tableFields.count(); ++i )
  {
    const OrvField &f = tableFields.at( i );
    if ( i == pkIndex )
      columns << QStringLiteral( "%1 INTEGER PRIMARY KEY AUTOINCREMENT" ).arg( OrvSqliteDatabase::quotedIdentifier( f.name() ) );
    else
      columns << QStringLiteral( "%1 %2" ).arg( OrvSqliteDatabase::quotedIdentifier( f.name() ), OrvSpatialiteTypes::declaredOfType( f.type() ) );
    // A key column made here is left out of the insert, so SQLite numbers the rows. The names
    // follow the order of mFields, on which the binding in addFeatures() relies.
    names << OrvSqliteDatabase::quotedIdentifier( f.name() );
    marks << QStringLiteral( "?" );
    // A key column made here comes first and moves each field by one, so field 0 becomes column 1.
    // When a field is the key itself, the indexes stay as they are.
    if ( oldToNewAttrIdxMap )
      oldToNewAttrIdxMap->insert( i, pkIndex < 0 ? i + 1 : i );
  }
  target->mFields = tableFields;
  if ( !db.exec( QStringLiteral( "CREATE TABLE %1 (%2)" ).arg( OrvSqliteDatabase::quotedIdentifier( table ), columns.join( QLatin1String( ", " ) ) ), &error ) )
    return fail( ErrCreateLayer, QObject::tr( "Cannot create the table %1: %2" ).arg( table, error ) );
  if ( hasGeometry )
  {
    int srid = srs.isValid() ? static_cast<int>( srs.postgisSrid() ) : 0;
    OrvSqliteStatement known( db.handle(), QStringLiteral( "SELECT 1 FROM spatial_ref_sys WHERE srid = ?" ) );
    known.bind( 1, srid );
    // AddGeometryColumn() needs the reference system in spatial_ref_sys. One that cannot be added
    // there does not stop the import: the column is made with srid -1.
    if ( srid > 0 && known.step() != SQLITE_ROW )
    {
      known = OrvSqliteStatement();
      OrvSqliteStatement add( db.handle(), QStringLiteral( "SELECT InsertEpsgSrid(?)" ) );
      add.bind( 1, srid );
      if ( add.step() != SQLITE_ROW || add.columnInt64( 0 ) != 1 )
        srid = -1;
    }
    known = OrvSqliteStatement();
    // The function adds to an existing table, so it runs after CREATE TABLE. It reports failure as
    // a row holding 0, not as an SQLite error, and therefore both the step and the value are
    // tested.
    OrvSqliteStatement addColumn( db.handle(), QStringLiteral( "SELECT AddGeometryColumn(?, ?, ?, ?, ?)" ) );
    addColumn.bind( 1, table );
    addColumn.bind( 2, target->mGeometryColumn );
    addColumn.bind( 3, srid );
    addColumn.bind( 4, typeName );
    addColumn.bind( 5, dims );
    if ( addColumn.step() != SQLITE_ROW || addColumn.columnInt64( 0 ) != 1 )
      return fail( ErrCreateLayer, QObject::tr( "Cannot add the geometry column to %1: %2" ).arg( table, addColumn.error() ) );
    // The geometries must carry the srid the column was made with, even when that is -1, because
    // SpatiaLite's triggers on the table reject any other.
    target->mSrid = srid;
    names << OrvSqliteDatabase::quotedIdentifier( target->mGeometryColumn );
    marks << QStringLiteral( "?" );
  }
  // A table with neither fields nor geometry leaves no names, and SQLite does not accept an empty
  // column list.
  const QString insert = names.isEmpty() ? QStringLiteral( "INSERT INTO %1 DEFAULT VALUES" ).arg( OrvSqliteDatabase::quotedIdentifier( table ) )
                         : QStringLiteral( "INSERT INTO %1 (%2) VALUES (%3)" )
                         .arg( OrvSqliteDatabase::quotedIdentifier( table ), names.join( QLatin1String( ", " ) ), marks.join( QLatin1String( ", " ) ) );
  if ( !target->mInsert.prepare( db.handle(), insert ) )
    return fail( ErrCreateLayer, target->mInsert.error() );
  if ( errorCode )
    *errorCode = NoError;
  return target.release();
}

OrvSpatialiteImportTarget::~OrvSpatialiteImportTarget()
{
  // Statement, transaction, connection and file go in this order: the rollback needs the open
  // connection, and some platforms do not delete a file that is still open.
  mInsert = OrvSqliteStatement();
  mTransaction.reset();
  mDb.close();
  // A database file made here and not finished goes.
  if ( !mCommitted && !mCreatedFile.isEmpty() )
    QFile::remove( mCreatedFile );
}

// Takes the name as the database spells it. A table without geometry columns skips the loop and is
// just dropped. Changes made before a failure are not undone here; that is left to the rollback of
// the transaction.
bool OrvSpatialiteImportTarget::dropTable( const QString &table, QString &error )
{
  // Its geometry columns and their indexes leave the metadata first.
  QList<QPair<QString, bool>> geometries;
  {
    // The rows are gathered first and the query closed, because the loop below changes
    // geometry_columns.
    OrvSqliteStatement cols( mDb.handle(), QStringLiteral( "SELECT f_geometry_column, spatial_index_enabled FROM geometry_columns WHERE lower(f_table_name) = lower(?)" ) );
    cols.bind( 1, table );
    while ( cols.step() == SQLITE_ROW )
      geometries << qMakePair( cols.columnText( 0 ), cols.columnInt64( 1 ) == 1 );
  }
  for ( const auto &g : geometries )
  {
    if ( g.second )
    {
      // Disabling the index leaves its table behind, so that is dropped by name, for example
      // idx_roads_geometry for the column geometry of roads. The result of this step is not
      // tested.
      OrvSqliteStatement disable( mDb.handle(), QStringLiteral( "SELECT DisableSpatialIndex(?, ?)" ) );
      disable.bind( 1, table );
      disable.bind( 2, g.first );
      disable.step();
      disable = OrvSqliteStatement();
      if ( !mDb.exec( QStringLiteral( "DROP TABLE IF EXISTS %1" ).arg( OrvSqliteDatabase::quotedIdentifier( QStringLiteral( "idx_%1_%2" ).arg( table, g.first ) ) ), &error ) )
        return false;
    }
    OrvSqliteStatement discard( mDb.handle(), QStringLiteral( "SELECT DiscardGeometryColumn(?, ?)" ) );
    discard.bind( 1, table );
    discard.bind( 2, g.first );
    if ( discard.step() != SQLITE_ROW || discard.columnInt64( 0 ) != 1 )
    {
      error = discard.error();
      return false;
    }
  }
  return mDb.exec( QStringLiteral( "DROP TABLE %1" ).arg( OrvSqliteDatabase::quotedIdentifier( table ) ), &error );
}

// One bad feature ends the whole import: the rows inserted before it are not kept either, and
// later calls are refused. The caller can pass the features in several batches, as the statement
// and the transaction stay open between calls.
bool OrvSpatialiteImportTarget::addFeatures( const OrvFeatureList &features, QString &error )
{
  if ( mFailed || mCommitted )
  {
    error = QObject::tr( "The import has ended" );
    return false;
  }
  const bool hasGeometry = !mGeometryColumn.isEmpty();
  for ( const OrvFeature &f : features )
  {
    const OrvAttributes attrs = f.attributes();
    for ( int i = 0; i < mFields.count(); ++i )
    {
      // A feature with fewer attributes than the table gives an invalid value for the missing
      // ones, and attributes beyond the table's fields are ignored.
      QVariant v = i < attrs.size() ? attrs.at( i ) : QVariant();
      QString why;
      // Converts v in place, so what is bound below is the value in the field's own type.
      if ( !mFields.at( i ).convertCompatible( v, &why ) )
      {
        mFailed = true;
        error = QObject::tr( "Feature %1: %2" ).arg( f.id() ).arg( why );
        return false;
      }
      mInsert.bind( i + 1, v );
    }
    if ( hasGeometry )
    {
      const OrvGeometry *g = f.constGeometry();
      // Parameters count from 1 and the geometry comes after the fields: with 3 fields it is
      // number 4. A missing or empty geometry is still bound, as an empty array, so that the one
      // of the feature before is not inserted again.
      mInsert.bindBlob( mFields.count() + 1, g && !g->isEmpty() ? OrvSpatialiteBlob::fromWkb( g->asWkb(), mSrid ) : QByteArray() );
    }
    if ( !mInsert.exec() )
    {
      mFailed = true;
      error = QObject::tr( "Feature %1: %2" ).arg( f.id() ).arg( mInsert.error() );
      return false;
    }
  }
  return true;
}

bool OrvSpatialiteImportTarget::createSpatialIndex( QString &error )
{
  if ( mFailed )
  {
    error = QObject::tr( "The import has failed" );
    return false;
  }
  // Without a geometry there is nothing to index, which counts as success.
  if ( mGeometryColumn.isEmpty() )
    return true;
  // Called before commit(), the index belongs to the same transaction, and a failure here gives up
  // the whole table, not just the index.
  OrvSqliteStatement create( mDb.handle(), QStringLiteral( "SELECT CreateSpatialIndex(?, ?)" ) );
  create.bind( 1, mTable );
  create.bind( 2, mGeometryColumn );
  if ( create.step() != SQLITE_ROW || create.columnInt64( 0 ) != 1 )
  {
    mFailed = true;
    error = QObject::tr( "Cannot create the spatial index: %1" ).arg( create.error() );
    return false;
  }
  return true;
}

bool OrvSpatialiteImportTarget::commit( QString &error )
{
  // A second call after a success does nothing and reports success again.
  if ( mCommitted )
    return true;
  if ( mFailed )
  {
    error = QObject::tr( "The import has failed" );
    return false;
  }
  // The insert is released before the transaction ends. No later call can miss it, since
  // addFeatures() refuses once mFailed or mCommitted is set, and one of them is set below.
  mInsert = OrvSqliteStatement();
  if ( !mTransaction->commit( &error ) )
  {
    mFailed = true;
    return false;
  }
  // Set only after the commit has succeeded, because the destructor keeps a newly made file on the
  // strength of it.
  mCommitted = true;
  return true;
}
