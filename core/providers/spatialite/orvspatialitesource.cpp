#include "providers/spatialite/orvspatialitesource.h"

#include "providers/orvsqlitedatabase.h"

namespace
{
  const size_t kPoolSize = 4;
}

OrvSpatialiteSource::~OrvSpatialiteSource() = default;

std::shared_ptr<OrvSpatialiteSource> OrvSpatialiteSource::clone() const
{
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
  copy->transactionDb = transactionDb;
  return copy;
}

QString OrvSpatialiteSource::quotedTable() const
{
  return OrvSqliteDatabase::quotedIdentifier( table );
}

QString OrvSpatialiteSource::subsetClause( const QString &keyword ) const
{
  if ( subset.trimmed().isEmpty() )
    return QString();
  // On lines of their own, so that a comment in the subset ends with it.
  return QStringLiteral( " %1 (\n%2\n)" ).arg( keyword, subset );
}

std::shared_ptr<OrvSqliteDatabase> OrvSpatialiteSource::takeConnection( QString *error )
{
  if ( transactionDb )
    return transactionDb;
  {
    QMutexLocker locker( &mPoolMutex );
    if ( !mPool.empty() )
    {
      std::shared_ptr<OrvSqliteDatabase> db = std::move( mPool.back() );
      mPool.pop_back();
      return db;
    }
  }
  auto db = std::make_shared<OrvSqliteDatabase>();
  if ( !db->open( path, OrvSqliteDatabase::ReadOnly, true, error ) )
    return nullptr;
  db->restrictToQueries();
  return db;
}

void OrvSpatialiteSource::returnConnection( std::shared_ptr<OrvSqliteDatabase> db )
{
  // The transaction's connection is not the pool's.
  if ( !db || db == transactionDb || db.use_count() > 1 )
    return;
  QMutexLocker locker( &mPoolMutex );
  if ( mPool.size() < kPoolSize )
    mPool.push_back( std::move( db ) );
}
