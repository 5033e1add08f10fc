/*
 * Gives area geometries a bounding box that is computed on first use and kept in a memo until
 * clearCache() empties it.
 */
#include "geometry/orvsurfacev2.h"

#include "geometry/orvpointv2.h"

OrvSurfaceV2::OrvSurfaceV2()
{
}

OrvSurfaceV2::OrvSurfaceV2( const OrvSurfaceV2 &other )
  : OrvAbstractGeometryV2( other )
  , mCache( other.mCache )
{
}

OrvSurfaceV2 &OrvSurfaceV2::operator=( const OrvSurfaceV2 &other )
{
  if ( &other != this )
  {
    OrvAbstractGeometryV2::operator=( other );
    mCache = other.mCache;
  }
  return *this;
}

OrvRectangle OrvSurfaceV2::boundingBox() const
{
  return mCache.boundingBox( [this] { return calculateBoundingBox(); } );
}

void OrvSurfaceV2::clearCache() const
{
  mCache.clear();
}
