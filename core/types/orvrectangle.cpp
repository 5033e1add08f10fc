/*
 * Keeps four bounds and derives tests, combinations and texts from them. Construction and set()
 * pass through normalize(), while the operations that move bounds write them directly and may
 * leave a rectangle inverted, which isEmpty() reports. Two values count as null: all zeros, and
 * the inverted extremes of setMinimal(). To gather an extent, start from setMinimal() and feed it
 * points or rectangles, or use unionRect(), which handles a null start itself.
 */
#include "types/orvrectangle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "types/orvnumberformat.h"

OrvRectangle::OrvRectangle( double xmin, double ymin, double xmax, double ymax )
  : mXmin( xmin )
  , mYmin( ymin )
  , mXmax( xmax )
  , mYmax( ymax )
{
  normalize();
}

OrvRectangle::OrvRectangle( const OrvPoint &p1, const OrvPoint &p2 )
{
  set( p1, p2 );
}

OrvRectangle::OrvRectangle( const QRectF &rect )
  : mXmin( rect.topLeft().x() )
  , mYmin( rect.topLeft().y() )
  , mXmax( rect.bottomRight().x() )
  , mYmax( rect.bottomRight().y() )
{
  // A QRectF may have a negative width or height, which puts its corners in the wrong order.
  normalize();
}

void OrvRectangle::set( const OrvPoint &p1, const OrvPoint &p2 )
{
  set( p1.x(), p1.y(), p2.x(), p2.y() );
}

void OrvRectangle::set( double xmin, double ymin, double xmax, double ymax )
{
  mXmin = xmin;
  mYmin = ymin;
  mXmax = xmax;
  mYmax = ymax;
  normalize();
}

// Any finite bound beats these extremes, so the first point included sets all four. Calling
// normalize() in this state would swap them into a rectangle covering the whole double range.
void OrvRectangle::setMinimal()
{
  mXmin = DBL_MAX;
  mYmin = DBL_MAX;
  mXmax = -DBL_MAX;
  mYmax = -DBL_MAX;
}

void OrvRectangle::normalize()
{
  if ( mXmin > mXmax )
    std::swap( mXmin, mXmax );
  if ( mYmin > mYmax )
    std::swap( mYmin, mYmax );
}

void OrvRectangle::scale( double scaleFactor, const OrvPoint *c )
{
  const OrvPoint centre = c ? *c : center();
  scale( scaleFactor, centre.x(), centre.y() );
}

// The given point becomes the centre of the result: x from 0 to 10 scaled by 2 with centerX 0
// gives -10 to 10.
void OrvRectangle::scale( double scaleFactor, double centerX, double centerY )
{
  // Both halves are taken before any bound is written, since width() and height() read those
  // bounds.
  const double halfWidth = width() * scaleFactor / 2.0;
  const double halfHeight = height() * scaleFactor / 2.0;
  mXmin = centerX - halfWidth;
  mXmax = centerX + halfWidth;
  mYmin = centerY - halfHeight;
  mYmax = centerY + halfHeight;
}

// A negative delta shrinks without normalising: 0 to 10 with -6 becomes 6 to 4, which is empty.
void OrvRectangle::grow( double delta )
{
  mXmin -= delta;
  mXmax += delta;
  mYmin -= delta;
  mYmax += delta;
}

void OrvRectangle::include( const OrvPoint &p )
{
  // The own bound comes first on purpose-critical ground: std::min and std::max return their first
  // argument when the second is NaN, so a NaN coordinate leaves the bounds alone.
  mXmin = std::min( mXmin, p.x() );
  mXmax = std::max( mXmax, p.x() );
  mYmin = std::min( mYmin, p.y() );
  mYmax = std::max( mYmax, p.y() );
}

OrvRectangle OrvRectangle::buffer( double width ) const
{
  OrvRectangle r( *this );
  r.grow( width );
  return r;
}

// Rectangles that only touch still meet: 0 to 10 and 10 to 20 share 10 to 10, a result with no
// width that is empty but usually not null.
OrvRectangle OrvRectangle::intersect( const OrvRectangle *rect ) const
{
  OrvRectangle result;
  if ( !rect || !intersects( *rect ) )
    return result;
  result.mXmin = std::max( mXmin, rect->mXmin );
  result.mXmax = std::min( mXmax, rect->mXmax );
  result.mYmin = std::max( mYmin, rect->mYmin );
  result.mYmax = std::min( mYmax, rect->mYmax );
  return result;
}

bool OrvRectangle::intersects( const OrvRectangle &rect ) const
{
  const double x1 = std::max( mXmin, rect.mXmin );
  const double x2 = std::min( mXmax, rect.mXmax );
  if ( !( x1 <= x2 ) )
    return false;
  const double y1 = std::max( mYmin, rect.mYmin );
  const double y2 = std::min( mYmax, rect.mYmax );
  return y1 <= y2;
}

// Edges are inclusive, so a rectangle contains itself.
bool OrvRectangle::contains( const OrvRectangle &rect ) const
{
  return rect.mXmin >= mXmin && rect.mXmax <= mXmax && rect.mYmin >= mYmin && rect.mYmax <= mYmax;
}

bool OrvRectangle::contains( const OrvPoint &p ) const
{
  return p.x() >= mXmin && p.x() <= mXmax && p.y() >= mYmin && p.y() <= mYmax;
}

// An all-zero rectangle takes part like any other here and pulls the origin into the result.
void OrvRectangle::combineExtentWith( const OrvRectangle &rect )
{
  mXmin = std::min( mXmin, rect.mXmin );
  mXmax = std::max( mXmax, rect.mXmax );
  mYmin = std::min( mYmin, rect.mYmin );
  mYmax = std::max( mYmax, rect.mYmax );
}

void OrvRectangle::combineExtentWith( double x, double y )
{
  include( OrvPoint( x, y ) );
}

// Joining a null rectangle with 5 to 10 gives 5 to 10, where combineExtentWith() on all zeros
// would give 0 to 10.
void OrvRectangle::unionRect( const OrvRectangle &rect )
{
  if ( isNull() )
    *this = rect;
  else if ( !rect.isNull() )
    combineExtentWith( rect );
}

bool OrvRectangle::isEmpty() const
{
  // Written as negated comparisons so that a NaN bound also counts as empty.
  return !( mXmax > mXmin ) || !( mYmax > mYmin );
}

bool OrvRectangle::isNull() const
{
  return ( mXmin == 0 && mXmax == 0 && mYmin == 0 && mYmax == 0 )
         || ( mXmin == DBL_MAX && mYmin == DBL_MAX && mXmax == -DBL_MAX && mYmax == -DBL_MAX );
}

// The setMinimal() state passes this test, because DBL_MAX is finite.
bool OrvRectangle::isFinite() const
{
  return std::isfinite( mXmin ) && std::isfinite( mYmin ) && std::isfinite( mXmax ) && std::isfinite( mYmax );
}

void OrvRectangle::invert()
{
  std::swap( mXmin, mYmin );
  std::swap( mXmax, mYmax );
}

QString OrvRectangle::asWktCoordinates() const
{
  return orvDoubleToString( mXmin ) + QLatin1Char( ' ' ) + orvDoubleToString( mYmin ) + QStringLiteral( ", " )
         + orvDoubleToString( mXmax ) + QLatin1Char( ' ' ) + orvDoubleToString( mYmax );
}

QString OrvRectangle::asWktPolygon() const
{
  const QString x0 = orvDoubleToString( mXmin ), y0 = orvDoubleToString( mYmin );
  const QString x1 = orvDoubleToString( mXmax ), y1 = orvDoubleToString( mYmax );
  // The ring runs counter-clockwise from the lower left corner and repeats it to close;
  // asPolygon() runs clockwise.
  return QStringLiteral( "POLYGON((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))" ).arg( x0, y0, x1, y1 );
}

QRectF OrvRectangle::toRectF() const
{
  return QRectF( mXmin, mYmin, mXmax - mXmin, mYmax - mYmin );
}

QString OrvRectangle::toString( bool automaticPrecision ) const
{
  if ( !automaticPrecision )
    return toString( 16 );

  int precision = 0;
  const double size = std::min( std::abs( width() ), std::abs( height() ) );
  // The smaller side decides, with one digit beyond its first significant one: 0.05 gives ceil(
  // 1.30 ) + 1 = 3 decimals, and 5 gives 1. Sides of 10 or more print without decimals.
  if ( size > 0 && size < 10 && std::isfinite( size ) )
    precision = std::min( 16, static_cast<int>( std::ceil( -std::log10( size ) ) ) + 1 );
  return toString( precision );
}

QString OrvRectangle::toString( int precision ) const
{
  if ( isEmpty() )
    return QStringLiteral( "Empty" );
  precision = orvDecimals( precision );
  return QStringLiteral( "%1,%2 : %3,%4" )
         .arg( mXmin, 0, 'f', precision )
         .arg( mYmin, 0, 'f', precision )
         .arg( mXmax, 0, 'f', precision )
         .arg( mYmax, 0, 'f', precision );
}

QString OrvRectangle::asPolygon() const
{
  const QString x0 = QString::number( mXmin, 'f', 8 ), y0 = QString::number( mYmin, 'f', 8 );
  const QString x1 = QString::number( mXmax, 'f', 8 ), y1 = QString::number( mYmax, 'f', 8 );
  return QStringLiteral( "%1 %2, %1 %4, %3 %4, %3 %2, %1 %2" ).arg( x0, y0, x1, y1 );
}

// Exact comparison; a rectangle with a NaN bound does not even equal itself.
bool OrvRectangle::operator==( const OrvRectangle &r ) const
{
  return mXmin == r.mXmin && mYmin == r.mYmin && mXmax == r.mXmax && mYmax == r.mYmax;
}

bool OrvRectangle::operator!=( const OrvRectangle &r ) const
{
  return !operator==( r );
}
