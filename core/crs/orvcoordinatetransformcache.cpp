/*
 * Keeps one shared transform for each pair of CRSs and datum transform numbers, and hands out
 * pointers that stay owned by the cache. Both transform() functions look in the table under the
 * lock, build without it, then lock and look again before inserting. Invalidated transforms move
 * to a retired list, so pointers already handed out keep working.
 */
#include "crs/orvcoordinatetransformcache.h"

#include <QMutexLocker>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "crs/orvcrscache.h"

// The factor 31 makes the hash depend on direction; with a plain XOR, A to B and B to A would
// collide.
uint qHash( const OrvCoordinateTransformCache::Key &key, uint seed )
{
  return qHash( key.src, seed ) ^ ( qHash( key.dest, seed ) * 31 ) ^ qHash( key.srcDatum * 1000003 + key.destDatum, seed );
}

OrvCoordinateTransformCache *OrvCoordinateTransformCache::instance()
{
  // Never destroyed: transforms handed out must outlive every caller.
  static OrvCoordinateTransformCache *sInstance = new OrvCoordinateTransformCache();
  return sInstance;
}

OrvCoordinateTransformCache::OrvCoordinateTransformCache() = default;

OrvCoordinateTransformCache::~OrvCoordinateTransformCache()
{
  qDeleteAll( mTransforms );
  qDeleteAll( mRetired );
}

const OrvCoordinateTransform *OrvCoordinateTransformCache::transform( const QString &srcAuthId, const QString &destAuthId,
    int srcDatumTransform, int destDatumTransform )
{
  const Key key{ srcAuthId, destAuthId, srcDatumTransform, destDatumTransform };
  {
    QMutexLocker locker( &mMutex );
    if ( OrvCoordinateTransform *t = mTransforms.value( key ) )
      return t;
  }

  // Built without the lock, so other lookups need not wait. Two threads may therefore build the
  // same transform.
  const OrvCoordinateReferenceSystem src = OrvCRSCache::instance()->crsByOgcWmsCrs( srcAuthId );
  const OrvCoordinateReferenceSystem dest = OrvCRSCache::instance()->crsByOgcWmsCrs( destAuthId );
  if ( !src.isValid() || !dest.isValid() )
    return nullptr;

  OrvCoordinateTransform *t = new OrvCoordinateTransform( src, dest );
  if ( srcDatumTransform != -1 || destDatumTransform != -1 )
  {
    // The constructor has already built an operation without these numbers, and the setters only
    // store them, so initialise() must follow.
    t->setSourceDatumTransform( srcDatumTransform );
    t->setDestinationDatumTransform( destDatumTransform );
    t->initialise();
  }

  QMutexLocker locker( &mMutex );
  // Another thread was faster. Its transform may already be in use, so the new one is dropped.
  if ( OrvCoordinateTransform *existing = mTransforms.value( key ) )
  {
    delete t;
    return existing;
  }
  mTransforms.insert( key, t );
  return t;
}

const OrvCoordinateTransform *OrvCoordinateTransformCache::transform( const OrvCoordinateReferenceSystem &src,
    const OrvCoordinateReferenceSystem &dest )
{
  // Null here also stands for equal CRSs, where no conversion is needed.
  if ( !src.isValid() || !dest.isValid() || src == dest )
    return nullptr;
  if ( !src.authid().isEmpty() && !dest.authid().isEmpty() )
    return transform( src.authid(), dest.authid() );
  // The prefix keeps WKT text apart from authority ids in the same key field.
  auto keyOf = []( const OrvCoordinateReferenceSystem &crs ) {
    return crs.authid().isEmpty() ? QStringLiteral( "WKT:" ) + crs.toWkt() : crs.authid();
  };
  const Key key{ keyOf( src ), keyOf( dest ), -1, -1 };
  {
    QMutexLocker locker( &mMutex );
    if ( OrvCoordinateTransform *t = mTransforms.value( key ) )
      return t;
  }
  OrvCoordinateTransform *t = new OrvCoordinateTransform( src, dest );
  QMutexLocker locker( &mMutex );
  if ( OrvCoordinateTransform *existing = mTransforms.value( key ) )
  {
    delete t;
    return existing;
  }
  mTransforms.insert( key, t );
  return t;
}

void OrvCoordinateTransformCache::invalidateCrs( const QString &crsAuthId )
{
  QMutexLocker locker( &mMutex );
  for ( auto it = mTransforms.begin(); it != mTransforms.end(); )
  {
    if ( it.key().src == crsAuthId || it.key().dest == crsAuthId )
    {
      mRetired.append( it.value() );
      // erase() returns the next entry, which is why the loop header does not advance the
      // iterator.
      it = mTransforms.erase( it );
    }
    else
      ++it;
  }
}
