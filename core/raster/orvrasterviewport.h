#ifndef ORVRASTERVIEWPORT_H
#define ORVRASTERVIEWPORT_H

#include "crs/orvcoordinatereferencesystem.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"

/**
 * Which part of a raster is drawn where: the drawn extent (in the
 * destination CRS) goes to mWidth x mHeight device pixels whose top left
 * corner is mTopLeftPoint.
 */
struct OrvRasterViewPort
{
  OrvPoint mTopLeftPoint = OrvPoint( 0, 0 );
  OrvPoint mBottomRightPoint = OrvPoint( 0, 0 );
  int mWidth = 0;
  int mHeight = 0;
  OrvRectangle mDrawnExtent;
  OrvCoordinateReferenceSystem mSrcCRS;
  OrvCoordinateReferenceSystem mDestCRS;
  int mSrcDatumTransform = 0;
  int mDestDatumTransform = 0;
};

#endif
