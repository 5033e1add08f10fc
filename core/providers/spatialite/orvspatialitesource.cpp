#include "orvspatialitesource.h"

#include "orvsqlitedatabase.h"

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
  copy->wkbType = wkbType;
  copy->srid = srid;
  copy->crs = crs;
  copy->spatialIndexTable = spatialIndexTable;
  copy->subset = subset;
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

std::unique_ptr<OrvSqliteDatabase> OrvSpatialiteSource::takeConnection( QString *error )
{
  {
    QMutexLocker locker( &mPoolMutex );
    if ( !mPool.empty() )
    {
      std::unique_ptr<OrvSqliteDatabase> db = std::move( mPool.back() );
      mPool.pop_back();
      return db;
    }
  }
  std::unique_ptr<OrvSqliteDatabase> db( new OrvSqliteDatabase );
  if ( !db->open( path, OrvSqliteDatabase::ReadOnly, true, error ) )
    return nullptr;
  db->restrictToQueries();
  return db;
}

void OrvSpatialiteSource::returnConnection( std::unique_ptr<OrvSqliteDatabase> db )
{
  if ( !db )
    return;
  QMutexLocker locker( &mPoolMutex );
  if ( mPool.size() < kPoolSize )
    mPool.push_back( std::move( db ) );
}
