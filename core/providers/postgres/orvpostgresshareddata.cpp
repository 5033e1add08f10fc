/*
 * Translates between the keys of a table's rows and feature ids, and builds the SQL pieces that
 * pick rows. idForKey() fills an id map, keyForId() reads it, and whereKey() turns an id back into
 * a condition. Copies made by withFields() share that map, which has its own mutex apart from the
 * one guarding the transaction connection.
 */
#include "providers/postgres/orvpostgresshareddata.h"

namespace
{
  QString keyText( const QStringList &key )
  {
    // A separator no text value of the database holds (NUL).
    return key.join( QChar( 0 ) );
  }
}

OrvFeatureId OrvPostgresSharedData::idForKey( const QStringList &key )
{
  QMutexLocker locker( &mKeyMap->mutex );
  const QString k = keyText( key );
  auto it = mKeyMap->keyToId.constFind( k );
  if ( it != mKeyMap->keyToId.constEnd() )
    return it.value();
  // Lookup and insertion happen under one lock, so two threads meeting a new key at once get the
  // same id.
  const OrvFeatureId fid = mKeyMap->nextId++;
  mKeyMap->keyToId.insert( k, fid );
  mKeyMap->idToKey.insert( fid, key );
  return fid;
}

QStringList OrvPostgresSharedData::keyForId( OrvFeatureId fid ) const
{
  QMutexLocker locker( &mKeyMap->mutex );
  return mKeyMap->idToKey.value( fid );
}

QString OrvPostgresSharedData::whereKey( OrvFeatureId fid, OrvPostgresParams &params ) const
{
  if ( keyKind == KeyInt )
    return QStringLiteral( "%1 = %2" ).arg( OrvPostgresConn::quotedIdentifier( keyColumns.first() ),
                                           params.add( QVariant( qlonglong( fid ) ), OrvPostgresParams::Int8 ) );
  if ( keyKind != KeyMap )
    return QString();
  // An unknown id yields an empty list, which fails the size test. The caller must take the empty
  // condition as "no such row", not as "no restriction".
  const QStringList key = keyForId( fid );
  if ( key.size() != keyColumns.size() )
    return QString();
  QStringList parts;
  for ( int i = 0; i < key.size(); ++i )
  {
    // The key was read as text: it compares as text, whatever the column's type.
    if ( key.at( i ).isNull() )
      parts << QStringLiteral( "%1 IS NULL" ).arg( OrvPostgresConn::quotedIdentifier( keyColumns.at( i ) ) );
    else
      parts << QStringLiteral( "%1::text = %2" ).arg( OrvPostgresConn::quotedIdentifier( keyColumns.at( i ) ),
                                                      params.addText( key.at( i ), OrvPostgresParams::Text ) );
  }
  return parts.join( QLatin1String( " AND " ) );
}

OrvPostgresConnPtr OrvPostgresSharedData::transactionConn() const
{
  QMutexLocker locker( &mMutex );
  return mTransactionConn;
}

void OrvPostgresSharedData::setTransactionConn( const OrvPostgresConnPtr &conn )
{
  QMutexLocker locker( &mMutex );
  mTransactionConn = conn;
}

std::shared_ptr<OrvPostgresSharedData> OrvPostgresSharedData::withFields( const OrvFields &newFields,
                                                                          const QVector<Oid> &newTypes ) const
{
  auto copy = std::make_shared<OrvPostgresSharedData>();
  copy->connInfo = connInfo;
  copy->schema = schema;
  copy->table = table;
  copy->quotedTable = quotedTable;
  copy->geometryColumn = geometryColumn;
  copy->geography = geography;
  copy->srid = srid;
  copy->fields = newFields;
  copy->fieldTypes = newTypes;
  copy->keyKind = keyKind;
  copy->keyColumns = keyColumns;
  copy->subset = subset;
  copy->kindCondition = kindCondition;
  // The pointer is shared, not the contents copied: an id given out through either record is known
  // to both.
  copy->mKeyMap = mKeyMap;
  QMutexLocker locker( &mMutex );
  copy->mTransactionConn = mTransactionConn;
  return copy;
}

QString OrvPostgresSharedData::rowCondition() const
{
  if ( kindCondition.isEmpty() )
    return subset;
  if ( subset.isEmpty() )
    return kindCondition;
  // AND binds tighter than OR, so a subset such as a = 1 OR b = 2 needs the brackets, or the kind
  // would restrict only its second half.
  return QStringLiteral( "(\n%1\n) AND %2" ).arg( subset, kindCondition );
}

QString OrvPostgresSharedData::geometryExpression() const
{
  const QString column = OrvPostgresConn::quotedIdentifier( geometryColumn );
  return geography ? QStringLiteral( "%1::geometry" ).arg( column ) : column;
}
