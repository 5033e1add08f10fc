/*
 * Looks up, stores and drops geometries by feature id.
 */
#include "vector/orvgeometrycache.h"

bool OrvGeometryCache::geometry( OrvFeatureId fid, OrvGeometry &geometry ) const
{
  OrvGeometryMap::const_iterator it = mCachedGeometries.constFind( fid );
  // A miss leaves the caller's geometry untouched.
  if ( it == mCachedGeometries.constEnd() )
    return false;
  geometry = *it;
  return true;
}

void OrvGeometryCache::cacheGeometry( OrvFeatureId fid, const OrvGeometry &geom )
{
  mCachedGeometries[fid] = geom;
}

void OrvGeometryCache::deleteCachedGeometries()
{
  mCachedGeometries.clear();
  // An emptied cache must not go on claiming an extent.
  mCachedGeometriesExtent = OrvRectangle();
}
