/*
 * Builds an empty table for a data source URI, making the database file and its SpatiaLite
 * metadata where they are missing. The steps run in a fixed order inside one transaction: check
 * the URI and geometry type, open the file, make sure the metadata is there, clear away a table of
 * the same name, create the key and attribute columns, then add the geometry column through
 * SpatiaLite. Each failure leaves through one lambda that stores the message and returns a code
 * from 1 to 8, and a guard object removes a file this call made.
 */
#include "orvspatialitelayercreator.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <sqlite3.h>

#include "orvcoordinatereferencesystem.h"
#include "orvdatasourceuri.h"
#include "orvfields.h"
#include "orvspatialitetypes.h"
#include "orvsqlitedatabase.h"
#include "orvsqlitestatement.h"
#include "orvsqlitetransaction.h"

namespace
{
  QString quoted( const QString &name )
  {
    // Names cannot be bound as parameters, so they go quoted into the SQL text; names given to
    // SpatiaLite functions are bound instead, without quotes.
    return OrvSqliteDatabase::quotedIdentifier( name );
  }
}

int OrvSpatialiteLayerCreator::createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, QString *errorMessage )
{
  auto failWith = [errorMessage]( int code, const QString &message )
  {
    if ( errorMessage )
      *errorMessage = message;
    return code;
  };
  const OrvDataSourceURI dsUri( uri );
  const QString path = dsUri.database(), table = dsUri.table();
  if ( path.isEmpty() || table.isEmpty() )
    return failWith( 1, QObject::tr( "The data source names no database or no table: %1" ).arg( uri ) );
  const OrvWKBTypes::Type type = OrvWKBTypes::fromOldWkbType( wkbType );
  QString typeName, dims;
  const bool hasGeometry = type != OrvWKBTypes::NoGeometry;
  // Checked before the file is opened, so a type SpatiaLite cannot store creates no database. Both
  // names filled in here are bound in AddGeometryColumn below.
  if ( hasGeometry && !OrvSpatialiteTypes::geometryTypeName( type, typeName, dims ) )
    return failWith( 2, QObject::tr( "SpatiaLite has no geometry type for %1" ).arg( OrvWKBTypes::displayString( type ) ) );
  const QString geometryColumn = dsUri.geometryColumn().isEmpty() ? QStringLiteral( "geometry" ) : dsUri.geometryColumn();
  QString primaryKey = dsUri.keyColumn().isEmpty() ? QStringLiteral( "pk" ) : dsUri.keyColumn();

  // A database file made here and not finished is removed (after the connection closes).
  struct RemoveUnfinished
  {
    QString path;
    // True only if no file was there when the call began, so a database that existed before is not
    // removed.
    bool armed;
    ~RemoveUnfinished()
    {
      if ( armed )
        QFile::remove( path );
    }
  } unfinished { path, !QFileInfo::exists( path ) };
  // Must stay declared below the guard: locals are destroyed in reverse order, so the connection
  // closes first and the file is removed after it.
  OrvSqliteDatabase db;
  QString error;
  if ( !db.open( path, OrvSqliteDatabase::Create, true, &error ) )
    return failWith( 3, error );
  if ( db.isReadOnly() )
    return failWith( 3, QObject::tr( "The database %1 is read-only" ).arg( path ) );

  OrvSqliteTransaction transaction( db );
  if ( !transaction.isActive() )
    return failWith( 3, transaction.error() );
  {
    OrvSqliteStatement meta( db.handle(), QStringLiteral( "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'spatial_ref_sys'" ) );
    if ( meta.step() != SQLITE_ROW )
    {
      meta = OrvSqliteStatement();
      // The 0 keeps SpatiaLite from beginning a transaction of its own inside the open one, and
      // NONE leaves spatial_ref_sys empty; the one CRS needed is inserted further down.
      OrvSqliteStatement init( db.handle(), QStringLiteral( "SELECT InitSpatialMetadata(0, 'NONE')" ) );
      if ( init.step() != SQLITE_ROW || init.columnInt64( 0 ) != 1 )
        return failWith( 4, QObject::tr( "Cannot add the SpatiaLite metadata to %1: %2" ).arg( path, init.error() ) );
    }
  }
  {
    // SQLite matches table names without regard to case, so an existing Roads stands in the way of
    // roads. The stored spelling is kept for the steps that remove it.
    OrvSqliteStatement find( db.handle(), QStringLiteral( "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE" ) );
    find.bind( 1, table );
    if ( find.step() == SQLITE_ROW )
    {
      const QString existing = find.columnText( 0 );
      // Ended early because SQLite refuses to drop a table while a query on the same connection is
      // still open.
      find = OrvSqliteStatement();
      if ( !overwrite )
        return failWith( 5, QObject::tr( "The table %1 exists already" ).arg( table ) );
      // Its geometry columns and their indexes leave the metadata first.
      QList<QPair<QString, bool>> geometries;
      {
        // Read to the end before anything is discarded, since the loop below changes the very rows
        // this query walks through.
        OrvSqliteStatement cols( db.handle(), QStringLiteral( "SELECT f_geometry_column, spatial_index_enabled FROM geometry_columns WHERE lower(f_table_name) = lower(?)" ) );
        cols.bind( 1, existing );
        while ( cols.step() == SQLITE_ROW )
          geometries << qMakePair( cols.columnText( 0 ), cols.columnInt64( 1 ) == 1 );
      }
      for ( const auto &g : geometries )
      {
        if ( g.second )
        {
          OrvSqliteStatement disable( db.handle(), QStringLiteral( "SELECT DisableSpatialIndex(?, ?)" ) );
          disable.bind( 1, existing );
          disable.bind( 2, g.first );
          disable.step();
          disable = OrvSqliteStatement();
          // Disabling the index clears its metadata but leaves its table behind, for example
          // idx_roads_geometry for the column geometry of roads.
          if ( !db.exec( QStringLiteral( "DROP TABLE IF EXISTS %1" ).arg( quoted( QStringLiteral( "idx_%1_%2" ).arg( existing, g.first ) ) ), &error ) )
            return failWith( 5, QObject::tr( "Cannot replace the table %1: %2" ).arg( table, error ) );
        }
        OrvSqliteStatement discard( db.handle(), QStringLiteral( "SELECT DiscardGeometryColumn(?, ?)" ) );
        discard.bind( 1, existing );
        discard.bind( 2, g.first );
        if ( discard.step() != SQLITE_ROW || discard.columnInt64( 0 ) != 1 )
          return failWith( 5, QObject::tr( "Cannot replace the table %1: %2" ).arg( table, discard.error() ) );
      }
      // DROP TABLE fails on a view, so a view of this name ends with code 5 even with overwrite.
      if ( !db.exec( QStringLiteral( "DROP TABLE %1" ).arg( quoted( existing ) ), &error ) )
        return failWith( 5, QObject::tr( "Cannot replace the table %1: %2" ).arg( table, error ) );
    }
  }

  // The key column: a field of that name and integer type becomes it, else it comes first.
  QStringList columns;
  int pkIndex = fields.fieldNameIndex( primaryKey );
  // With the fields name and pk, an integer pk keeps its place as the key (pkIndex 1). A text pk
  // stays an ordinary column, and a new key called pk_ is put in front.
  if ( pkIndex >= 0 && fields.at( pkIndex ).type() != QVariant::Int && fields.at( pkIndex ).type() != QVariant::LongLong )
    pkIndex = -1;
  if ( pkIndex < 0 )
  {
    while ( fields.fieldNameIndex( primaryKey ) >= 0 )
      primaryKey += '_';
    columns << QStringLiteral( "%1 INTEGER PRIMARY KEY AUTOINCREMENT" ).arg( quoted( primaryKey ) );
  }
  for ( int i = 0; i < fields.count(); ++i )
  {
    const OrvField &f = fields.at( i );
    if ( f.name().compare( geometryColumn, Qt::CaseInsensitive ) == 0 && hasGeometry )
      return failWith( 6, QObject::tr( "The field %1 has the name of the geometry column" ).arg( f.name() ) );
    if ( i == pkIndex )
      columns << QStringLiteral( "%1 INTEGER PRIMARY KEY AUTOINCREMENT" ).arg( quoted( f.name() ) );
    else
      columns << QStringLiteral( "%1 %2" ).arg( quoted( f.name() ), OrvSpatialiteTypes::declaredOfType( f.type() ) );
    // A key column put in front shifts each field by one, so fields 0 and 1 map to 1 and 2;
    // otherwise positions stay the same.
    if ( oldToNewAttrIdxMap )
      oldToNewAttrIdxMap->insert( i, pkIndex < 0 ? i + 1 : i );
  }
  if ( !db.exec( QStringLiteral( "CREATE TABLE %1 (%2)" ).arg( quoted( table ), columns.join( QLatin1String( ", " ) ) ), &error ) )
    return failWith( 6, QObject::tr( "Cannot create the table %1: %2" ).arg( table, error ) );
  if ( hasGeometry )
  {
    int srid = srs.isValid() ? static_cast<int>( srs.postgisSrid() ) : 0;
    OrvSqliteStatement known( db.handle(), QStringLiteral( "SELECT 1 FROM spatial_ref_sys WHERE srid = ?" ) );
    known.bind( 1, srid );
    if ( srid > 0 && known.step() != SQLITE_ROW )
    {
      known = OrvSqliteStatement();
      OrvSqliteStatement add( db.handle(), QStringLiteral( "SELECT InsertEpsgSrid(?)" ) );
      add.bind( 1, srid );
      // A code SpatiaLite cannot insert falls back to -1, its undefined system, so the table is
      // still created.
      if ( add.step() != SQLITE_ROW || add.columnInt64( 0 ) != 1 )
        srid = -1;
    }
    known = OrvSqliteStatement();
    // Added by function and not in CREATE TABLE, because this also registers the column in
    // geometry_columns. It reports failure as a result of 0, hence the second check.
    OrvSqliteStatement addColumn( db.handle(), QStringLiteral( "SELECT AddGeometryColumn(?, ?, ?, ?, ?)" ) );
    addColumn.bind( 1, table );
    addColumn.bind( 2, geometryColumn );
    addColumn.bind( 3, srid );
    addColumn.bind( 4, typeName );
    addColumn.bind( 5, dims );
    if ( addColumn.step() != SQLITE_ROW || addColumn.columnInt64( 0 ) != 1 )
      return failWith( 7, QObject::tr( "Cannot add the geometry column to %1: %2" ).arg( table, addColumn.error() ) );
  }
  if ( !transaction.commit( &error ) )
    return failWith( 8, error );
  // Only after the commit does the new file count as finished.
  unfinished.armed = false;
  return 0;
}
