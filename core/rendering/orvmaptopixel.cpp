/*
 * Holds the map-to-pixel matrix and its inverse, both derived from the resolution, output size,
 * centre and rotation. Each setter first brings the lower left corner and the centre back into
 * agreement, then calls updateMatrix(); the conversions only read the two matrices. A new setter
 * has to do both steps, or the conversions keep answering for the old state. The corner is that of
 * the unrotated extent, since rotation is applied on the output side.
 */
#include "rendering/orvmaptopixel.h"

#include <cmath>

#include "geometry/orvgeometry.h"

OrvMapToPixel::OrvMapToPixel()
{
  updateMatrix();
}

OrvMapToPixel::OrvMapToPixel( double mapUnitsPerPixel, double height, double ymin, double xmin )
  : mMapUnitsPerPixel( mapUnitsPerPixel )
  , mWidth( 0 )
  , mHeight( static_cast<int>( height ) )
  , mXMin( xmin )
  , mYMin( ymin )
{
  // With a width of 0 the horizontal centre is the left edge itself, so a later change of
  // resolution leaves that edge in place. Vertically the centre is real: height 100, 2 units per
  // pixel and ymin 10 give 10 + 100 * 2 / 2 = 110.
  mXCenter = mXMin;
  mYCenter = mYMin + mHeight * mMapUnitsPerPixel / 2.0;
  updateMatrix();
}

// Zooms about the centre: the centre stays and the corner moves. With width 100 and centre x 50,
// going from 1 to 2 units per pixel moves the left edge from 0 to -50.
void OrvMapToPixel::setMapUnitsPerPixel( double mapUnitsPerPixel )
{
  mMapUnitsPerPixel = mapUnitsPerPixel;
  mXMin = mXCenter - mWidth * mMapUnitsPerPixel / 2.0;
  mYMin = mYCenter - mHeight * mMapUnitsPerPixel / 2.0;
  updateMatrix();
}

void OrvMapToPixel::setMapRotation( double degrees, double cx, double cy )
{
  mRotation = degrees;
  mXCenter = cx;
  mYCenter = cy;
  mXMin = mXCenter - mWidth * mMapUnitsPerPixel / 2.0;
  mYMin = mYCenter - mHeight * mMapUnitsPerPixel / 2.0;
  updateMatrix();
}

void OrvMapToPixel::setParameters( double mapUnitsPerPixel, double xc, double yc, int width, int height, double rotation )
{
  mMapUnitsPerPixel = mapUnitsPerPixel;
  mWidth = width;
  mHeight = height;
  mRotation = rotation;
  mXCenter = xc;
  mYCenter = yc;
  mXMin = xc - width * mapUnitsPerPixel / 2.0;
  mYMin = yc - height * mapUnitsPerPixel / 2.0;
  updateMatrix();
}

void OrvMapToPixel::setXMinimum( double xmin )
{
  mXMin = xmin;
  // The centre has to follow the edge, because setMapUnitsPerPixel() computes the edge back from
  // the centre and would otherwise undo the move.
  mXCenter = xmin + mWidth * mMapUnitsPerPixel / 2.0;
  updateMatrix();
}

void OrvMapToPixel::setYMinimum( double ymin )
{
  mYMin = ymin;
  mYCenter = ymin + mHeight * mMapUnitsPerPixel / 2.0;
  updateMatrix();
}

void OrvMapToPixel::setYMaximum( double ymax )
{
  // Uses the resolution and height held now, so set those before the top edge.
  setYMinimum( ymax - mHeight * mMapUnitsPerPixel );
}

QString OrvMapToPixel::showParameters() const
{
  return QStringLiteral( "Map units/pixel: %1 X minimum: %2 Y minimum: %3 Height: %4 Width: %5 Rotation: %6" )
         .arg( mMapUnitsPerPixel, 0, 'g', 17 )
         .arg( mXMin, 0, 'g', 17 )
         .arg( mYMin, 0, 'g', 17 )
         .arg( mHeight )
         .arg( mWidth )
         .arg( mRotation, 0, 'g', 17 );
}

OrvPoint OrvMapToPixel::toMapCoordinates( int x, int y ) const
{
  return toMapPoint( x, y );
}

OrvPoint OrvMapToPixel::toMapCoordinates( QPoint p ) const
{
  return toMapPoint( p.x(), p.y() );
}

OrvPoint OrvMapToPixel::toMapCoordinatesF( double x, double y ) const
{
  return toMapPoint( x, y );
}

OrvPoint OrvMapToPixel::toMapPoint( double x, double y ) const
{
  qreal mx, my;
  mInverse.map( x, y, &mx, &my );
  return OrvPoint( mx, my );
}

OrvPoint OrvMapToPixel::transform( const OrvPoint &p ) const
{
  return transform( p.x(), p.y() );
}

void OrvMapToPixel::transform( OrvPoint *p ) const
{
  if ( p )
    *p = transform( p->x(), p->y() );
}

OrvPoint OrvMapToPixel::transform( double x, double y ) const
{
  qreal dx, dy;
  mMatrix.map( x, y, &dx, &dy );
  return OrvPoint( dx, dy );
}

void OrvMapToPixel::transformInPlace( double &x, double &y ) const
{
  qreal dx, dy;
  mMatrix.map( x, y, &dx, &dy );
  x = dx;
  y = dy;
}

void OrvMapToPixel::transformInPlace( float &x, float &y ) const
{
  double dx = x, dy = y;
  transformInPlace( dx, dy );
  x = static_cast<float>( dx );
  y = static_cast<float>( dy );
}

void OrvMapToPixel::updateMatrix()
{
  // A resolution of zero (or not finite) maps nothing: the matrix stays the
  // identity rather than dividing by zero.
  if ( mMapUnitsPerPixel == 0 || !std::isfinite( mMapUnitsPerPixel ) )
  {
    mMatrix = QTransform();
    mInverse = QTransform();
    return;
  }
  // Pixel row 0 shows the largest y, so the matrix is anchored at the top edge, not at the stored
  // minimum.
  const double top = mYMin + mHeight * mMapUnitsPerPixel;
  QTransform m;
  if ( mRotation != 0 )
  {
    const double cx = mWidth / 2.0, cy = mHeight / 2.0;
    m.translate( cx, cy );
    m.rotate( mRotation );
    m.translate( -cx, -cy );
  }
  // QTransform applies the last call to a point first: shift the top left corner to the origin,
  // scale with y flipped, then rotate about the output's centre in pixels. With 2 units per pixel,
  // height 100, corner (0, 0) and no rotation, top is 200 and map point (100, 150) lands on pixel
  // (50, 25).
  m.scale( 1.0 / mMapUnitsPerPixel, -1.0 / mMapUnitsPerPixel );
  m.translate( -mXMin, -top );
  mMatrix = m;
  bool invertible = false;
  mInverse = m.inverted( &invertible );
}

// A geometry member kept with the transform it applies: the geometry's
// folder lies below rendering.
void OrvGeometry::mapToPixel( const OrvMapToPixel &mtp )
{
  transform( mtp.transform() );
}
