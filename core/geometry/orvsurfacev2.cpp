#include "geometry/orvsurfacev2.h"

#include "geometry/orvpointv2.h"

OrvSurfaceV2::OrvSurfaceV2()
  : mBoundingBox( 0, 0, 0, 0 )
{
}

OrvSurfaceV2::OrvSurfaceV2( const OrvSurfaceV2 &other )
  : OrvAbstractGeometryV2( other )
  , mBoundingBox( other.mBoundingBox )
  , mCoordinateSequence( other.mCoordinateSequence )
{
}

OrvSurfaceV2 &OrvSurfaceV2::operator=( const OrvSurfaceV2 &other )
{
  if ( &other != this )
  {
    OrvAbstractGeometryV2::operator=( other );
    mBoundingBox = other.mBoundingBox;
    mCoordinateSequence = other.mCoordinateSequence;
  }
  return *this;
}

OrvRectangle OrvSurfaceV2::boundingBox() const
{
  if ( mBoundingBox.isNull() || ( mBoundingBox.xMinimum() == 0 && mBoundingBox.yMinimum() == 0 && mBoundingBox.xMaximum() == 0 && mBoundingBox.yMaximum() == 0 ) )
    mBoundingBox = calculateBoundingBox();
  return mBoundingBox;
}

void OrvSurfaceV2::clearCache() const
{
  mBoundingBox = OrvRectangle( 0, 0, 0, 0 );
  mCoordinateSequence.clear();
}
