/*
 * Arithmetic on plane vectors: each operation returns a new value and leaves its operands
 * unchanged. Angles are in radians.
 */
#include "types/orvvector.h"

#include <cmath>

#include "runtime/orvexception.h"

OrvVector::OrvVector() = default;

OrvVector::OrvVector( double x, double y )
  : mX( x )
  , mY( y )
{
}

OrvVector OrvVector::operator*( double scalar ) const { return OrvVector( mX * scalar, mY * scalar ); }
OrvVector OrvVector::operator/( double scalar ) const { return OrvVector( mX / scalar, mY / scalar ); }
double OrvVector::operator*( const OrvVector &v ) const { return mX * v.mX + mY * v.mY; }
OrvVector OrvVector::operator-() const { return OrvVector( -mX, -mY ); }
double OrvVector::x() const { return mX; }
double OrvVector::y() const { return mY; }
double OrvVector::length() const { return std::hypot( mX, mY ); }
OrvVector OrvVector::normal() const { return perpVector(); }
OrvVector OrvVector::perpVector() const { return OrvVector( -mY, mX ); }

double OrvVector::angle() const
{
  double a = std::atan2( mY, mX );
  // atan2() returns negative angles below the x axis; a full turn lifts them, so (0, -1) gives 3
  // pi / 2 instead of -pi / 2.
  if ( a < 0.0 )
    a += 2.0 * M_PI;
  return a;
}

// Not wrapped: from (0, -1) to (1, 0) it is -3 pi / 2.
double OrvVector::angle( const OrvVector &v ) const
{
  return v.angle() - angle();
}

OrvVector OrvVector::rotateBy( double rot ) const
{
  const double c = std::cos( rot );
  const double s = std::sin( rot );
  return OrvVector( mX * c - mY * s, mX * s + mY * c );
}

OrvVector OrvVector::normalized() const
{
  const double len = length();
  // Infinite and NaN lengths throw as well, since dividing by them gives no unit vector.
  if ( len == 0.0 || !std::isfinite( len ) )
    throw OrvException( QStringLiteral( "normalized vector of null vector undefined" ) );
  return *this / len;
}
