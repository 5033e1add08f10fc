/*
 * Builds SQL fragments for one table and chooses the connection it is read through: the
 * transaction's, when set, comes before the file's shared pool. Callers pair takeConnection() with
 * returnConnection(), which hands only pool connections back.
 */
#include "providers/spatialite/orvspatialitesource.h"

#include "providers/spatialite/orvspatialitedatabasefile.h"
#include "providers/orvsqlitedatabase.h"

OrvSpatialiteSource::~OrvSpatialiteSource() = default;

std::shared_ptr<OrvSpatialiteSource> OrvSpatialiteSource::clone() const
{
  // A member added to the class must be added here too, or the copy keeps its default. The file
  // and transactionDb pointers are shared with the original.
  auto copy = std::make_shared<OrvSpatialiteSource>();
  copy->path = path;
  copy->table = table;
  copy->geometryColumn = geometryColumn;
  copy->fidColumn = fidColumn;
  copy->fields = fields;
  copy->quotedColumns = quotedColumns;
  copy->declaredTypes = declaredTypes;
  copy->wkbType = wkbType;
  copy->srid = srid;
  copy->crs = crs;
  copy->spatialIndexTable = spatialIndexTable;
  copy->subset = subset;
  copy->file = file;
  copy->transactionDb = transactionDb;
  return copy;
}

QString OrvSpatialiteSource::quotedTable() const
{
  return OrvSqliteDatabase::quotedIdentifier( table );
}

QString OrvSpatialiteSource::subsetClause( const QString &keyword ) const
{
  // One arg() call fills both places, so a %1 within the subset, as in name LIKE '%1', stays as
  // typed.
  if ( subset.trimmed().isEmpty() )
    return QString();
  // On lines of their own, so that a comment in the subset ends with it.
  return QStringLiteral( " %1 (\n%2\n)" ).arg( keyword, subset );
}

std::shared_ptr<OrvSqliteDatabase> OrvSpatialiteSource::takeConnection( QString *error )
{
  if ( transactionDb )
    return transactionDb;
  if ( !file )
  {
    if ( error )
      *error = QStringLiteral( "The layer is not valid" );
    return nullptr;
  }
  return file->takeReader( error );
}

void OrvSpatialiteSource::returnConnection( std::shared_ptr<OrvSqliteDatabase> db )
{
  // The transaction's connection is not the pool's.
  if ( !db || db == transactionDb || !file )
    return;
  file->returnReader( std::move( db ) );
}
