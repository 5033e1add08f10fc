/*
 * Answers CRS requests from four hash tables, each behind its own read-write lock, and makes a CRS
 * only when its table has no entry for the key. The lookups share one helper template; the EPSG
 * and authority id variants only pass a string key to the OGC lookup. updateCRSCache() alone
 * replaces or removes entries, and only in the OGC and srs id tables.
 */
#include "crs/orvcrscache.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace
{
  template <typename Key, typename Make>
  OrvCoordinateReferenceSystem lookup( QReadWriteLock &lock, QHash<Key, OrvCoordinateReferenceSystem> &table,
                                       const Key &key, Make make )
  {
    {
      QReadLocker locker( &lock );
      const auto it = table.constFind( key );
      if ( it != table.constEnd() )
        return *it;
    }
    // Made outside the lock: a database lookup may take a while, and two
    // threads making the same CRS at once is harmless.
    OrvCoordinateReferenceSystem crs = make();
    QWriteLocker locker( &lock );
    // Another thread may have stored this key since the read lock was released. The entry stored
    // first wins and the CRS made here is dropped.
    const auto it = table.constFind( key );
    if ( it != table.constEnd() )
      return *it;
    table.insert( key, crs );
    return crs;
  }
}

OrvCRSCache *OrvCRSCache::instance()
{
  // Deliberately never destroyed: CRSs may be looked up during static destruction.
  static OrvCRSCache *sInstance = new OrvCRSCache();
  return sInstance;
}

OrvCRSCache::OrvCRSCache() = default;
OrvCRSCache::~OrvCRSCache() = default;

OrvCoordinateReferenceSystem OrvCRSCache::crsByAuthId( const QString &authid )
{
  return crsByOgcWmsCrs( authid );
}

OrvCoordinateReferenceSystem OrvCRSCache::crsByOgcWmsCrs( const QString &ogcCrs ) const
{
  return lookup( mCRSLock, mCRS, ogcCrs, [&ogcCrs]
  {
    OrvCoordinateReferenceSystem crs;
    crs.createFromOgcWmsCrs( ogcCrs );
    return crs;
  } );
}

OrvCoordinateReferenceSystem OrvCRSCache::crsByEpsgId( long epsg ) const
{
  return crsByOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( epsg ) );
}

OrvCoordinateReferenceSystem OrvCRSCache::crsBySrsId( long srsId ) const
{
  return lookup( mCRSSrsIdLock, mCRSSrsId, static_cast<qint64>( srsId ), [srsId]
  {
    OrvCoordinateReferenceSystem crs;
    crs.createFromSrsId( srsId );
    return crs;
  } );
}

OrvCoordinateReferenceSystem OrvCRSCache::crsByWkt( const QString &wkt ) const
{
  return lookup( mCRSWktLock, mCRSWkt, wkt, [&wkt]
  {
    OrvCoordinateReferenceSystem crs;
    crs.createFromWkt( wkt );
    return crs;
  } );
}

OrvCoordinateReferenceSystem OrvCRSCache::crsByProj4( const QString &proj4 ) const
{
  return lookup( mCRSProj4Lock, mCRSProj4, proj4, [&proj4]
  {
    OrvCoordinateReferenceSystem crs;
    crs.createFromProj4( proj4 );
    return crs;
  } );
}

void OrvCRSCache::updateCRSCache( const QString &authid )
{
  OrvCoordinateReferenceSystem crs;
  // Made directly, not through the lookup, which would return the old entry. No lock is held yet,
  // so readers are not kept waiting.
  crs.createFromOgcWmsCrs( authid );
  {
    QWriteLocker locker( &mCRSLock );
    if ( crs.isValid() )
      mCRS.insert( authid, crs );
    else
      mCRS.remove( authid );
  }
  QWriteLocker locker( &mCRSSrsIdLock );
  // This table is keyed by srs id, so entries of the authority id can only be found by scanning
  // their values.
  for ( auto it = mCRSSrsId.begin(); it != mCRSSrsId.end(); )
  {
    if ( it->authid().compare( authid, Qt::CaseInsensitive ) == 0 )
      it = mCRSSrsId.erase( it );
    else
      ++it;
  }
  if ( crs.isValid() && crs.srsid() > 0 )
    mCRSSrsId.insert( crs.srsid(), crs );
}
