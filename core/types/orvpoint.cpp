/*
 * Measures, compares and prints points in the plane. Distances and bearings are Euclidean and in
 * the units of the coordinates; only the degree texts read x and y as longitude and latitude.
 * Those texts share one path: x is wrapped first, formatAxis() settles sign, suffix and padding,
 * and split() does the rounding. The distance functions all rest on sqrDist(), which spares the
 * square root where squared values are enough.
 */
#include "types/orvpoint.h"

#include <cmath>

#include "types/orvnumberformat.h"

QPointF OrvPoint::toQPointF() const
{
  return QPointF( mX, mY );
}

QString OrvPoint::toString() const
{
  return orvDoubleToString( mX ) + QStringLiteral( ", " ) + orvDoubleToString( mY );
}

QString OrvPoint::toString( int precision ) const
{
  precision = orvBoundedPrecision( precision );
  return QString::number( mX, 'f', precision ) + QLatin1Char( ',' ) + QString::number( mY, 'f', precision );
}

namespace
{
  // Splits |value| into whole degrees, minutes and (optionally) seconds,
  // rounded at the requested precision with the carries done upwards.
  struct Dms
  {
    int degrees = 0;
    int minutes = 0;
    double rest = 0.0; // minutes (DM) or seconds (DMS), fractional
  };

  // Works on the absolute value, so the caller has to keep the sign. Without seconds, minutes
  // stays 0 and rest holds the decimal minutes.
  Dms split( double value, int precision, bool withSeconds )
  {
    Dms d;
    const double a = std::abs( value );
    const double scale = std::pow( 10.0, precision );
    if ( withSeconds )
    {
      // Rounding the total before splitting it keeps 60 out of the smaller fields. With one
      // decimal, 1.9999999 degrees is 7199.99964 seconds, rounds to 7200.0 and splits into 2, 0
      // and 0.0, not 1, 59 and 60.0.
      double totalSeconds = std::round( a * 3600.0 * scale ) / scale;
      d.degrees = static_cast<int>( std::floor( totalSeconds / 3600.0 ) );
      totalSeconds -= d.degrees * 3600.0;
      d.minutes = static_cast<int>( std::floor( totalSeconds / 60.0 ) );
      // The subtraction can leave a tiny negative remainder, which would print as a minus sign
      // inside the text.
      d.rest = std::max( 0.0, totalSeconds - d.minutes * 60.0 );
    }
    else
    {
      double totalMinutes = std::round( a * 60.0 * scale ) / scale;
      d.degrees = static_cast<int>( std::floor( totalMinutes / 60.0 ) );
      d.rest = std::max( 0.0, totalMinutes - d.degrees * 60.0 );
    }
    return d;
  }

  double wrapLongitude( double x )
  {
    if ( !std::isfinite( x ) )
      return x;
    // Shifting by 180 lets one remainder do the wrapping: 190 gives 370, then 10, then -170. For
    // -190 the remainder is -10, because fmod keeps the sign of its first argument, so 360 is
    // added before shifting back to 170.
    double w = std::fmod( x + 180.0, 360.0 );
    if ( w < 0 )
      w += 360.0;
    w -= 180.0;
    // Keep +180 as +180 rather than -180.
    if ( w == -180.0 && x > 0 )
      w = 180.0;
    return w;
  }

  QString formatAxis( double value, int precision, bool useSuffix, bool padded, bool withSeconds, bool isX )
  {
    if ( !std::isfinite( value ) )
      return orvDoubleToString( value );
    precision = orvDecimals( precision );
    const Dms d = split( value, precision, withSeconds );
    // Tested after rounding, so a tiny negative value that prints as zero gets neither a minus
    // sign nor a hemisphere.
    const bool zero = d.degrees == 0 && d.minutes == 0 && d.rest == 0.0;
    const bool negative = value < 0 && !zero;

    QString suffix;
    QString sign;
    if ( useSuffix )
    {
      // The 180 degree meridian is both east and west, so it takes no letter, just like zero.
      if ( !zero && !( isX && std::abs( value ) == 180.0 ) )
        suffix = isX ? ( negative ? QStringLiteral( "W" ) : QStringLiteral( "E" ) )
                 : ( negative ? QStringLiteral( "S" ) : QStringLiteral( "N" ) );
    }
    else if ( negative )
      sign = QStringLiteral( "-" );

    const int degWidth = padded ? ( isX ? 3 : 2 ) : 0;
    // Two digits, the point and the decimals: with precision 2, 5.25 is padded to width 5 as
    // 05.25.
    const int restWidth = padded ? ( precision > 0 ? precision + 3 : 2 ) : 0;
    // The sign is a separate text because whole degrees cannot carry it: -0.5 has 0 degrees and
    // must still print as -0°30'.
    QString text = sign + QStringLiteral( "%1" ).arg( d.degrees, degWidth, 10, QLatin1Char( '0' ) ) + QChar( 0x00b0 );
    if ( withSeconds )
    {
      text += QStringLiteral( "%1" ).arg( d.minutes, padded ? 2 : 0, 10, QLatin1Char( '0' ) ) + QLatin1Char( '\'' );
      text += QStringLiteral( "%1" ).arg( d.rest, restWidth, 'f', precision, QLatin1Char( '0' ) ) + QLatin1Char( '"' );
    }
    else
    {
      text += QStringLiteral( "%1" ).arg( d.rest, restWidth, 'f', precision, QLatin1Char( '0' ) ) + QLatin1Char( '\'' );
    }
    return text + suffix;
  }
}

QString OrvPoint::toDegreesMinutes( int precision, bool useSuffix, bool padded ) const
{
  return formatAxis( wrapLongitude( mX ), precision, useSuffix, padded, false, true ) + QLatin1Char( ',' )
         + formatAxis( mY, precision, useSuffix, padded, false, false );
}

QString OrvPoint::toDegreesMinutesSeconds( int precision, bool useSuffix, bool padded ) const
{
  return formatAxis( wrapLongitude( mX ), precision, useSuffix, padded, true, true ) + QLatin1Char( ',' )
         + formatAxis( mY, precision, useSuffix, padded, true, false );
}

QString OrvPoint::wellKnownText() const
{
  return QStringLiteral( "POINT(" ) + orvDoubleToString( mX ) + QLatin1Char( ' ' ) + orvDoubleToString( mY ) + QLatin1Char( ')' );
}

double OrvPoint::sqrDist( double x, double y ) const
{
  return ( mX - x ) * ( mX - x ) + ( mY - y ) * ( mY - y );
}

double OrvPoint::sqrDist( const OrvPoint &other ) const
{
  return sqrDist( other.mX, other.mY );
}

double OrvPoint::distance( double x, double y ) const
{
  return std::sqrt( sqrDist( x, y ) );
}

double OrvPoint::distance( const OrvPoint &other ) const
{
  return distance( other.mX, other.mY );
}

double OrvPoint::sqrDistToSegment( double x1, double y1, double x2, double y2, OrvPoint &minDistPoint, double epsilon ) const
{
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  // t is the position of the perpendicular foot along the segment, 0 at the first end and 1 at the
  // second. For (5, 3) and the segment (0, 0)-(10, 0) it is 50 / 100 = 0.5, so the nearest point
  // is (5, 0) and the result 9. A segment of no length skips the division and keeps t at 0, its
  // first end.
  if ( len2 > 0.0 )
    t = ( ( mX - x1 ) * dx + ( mY - y1 ) * dy ) / len2;
  if ( t <= 0.0 )
    minDistPoint.set( x1, y1 );
  else if ( t >= 1.0 )
    minDistPoint.set( x2, y2 );
  else
    minDistPoint.set( x1 + t * dx, y1 + t * dy );

  const double dist = sqrDist( minDistPoint );
  // Points closer than epsilon are on the segment.
  if ( dist < epsilon * epsilon )
    return 0.0;
  return dist;
}

double OrvPoint::azimuth( const OrvPoint &other ) const
{
  const double dx = other.mX - mX;
  const double dy = other.mY - mY;
  // The arguments are swapped from the usual atan2( dy, dx ) so that the angle starts at +y and
  // grows clockwise: a point due east gives 90. Two equal points give 0.
  return std::atan2( dx, dy ) * 180.0 / M_PI;
}

OrvPoint OrvPoint::project( double distance, double bearing ) const
{
  // Sine goes with x and cosine with y to match azimuth(); bearing 90 and distance 10 add 10 to x.
  const double rad = bearing * M_PI / 180.0;
  return OrvPoint( mX + distance * std::sin( rad ), mY + distance * std::cos( rad ) );
}

// The tolerance is absolute. Above 8, neighbouring doubles are already further apart than the
// default, so there it amounts to exact equality and larger coordinates need an epsilon of their
// own.
bool OrvPoint::compare( const OrvPoint &other, double epsilon ) const
{
  return std::abs( mX - other.mX ) <= epsilon && std::abs( mY - other.mY ) <= epsilon;
}

int OrvPoint::onSegment( const OrvPoint &a, const OrvPoint &b ) const
{
  // Cross product of (b - a) and (this - a): zero on the line.
  const double cross = ( b.mX - a.mX ) * ( mY - a.mY ) - ( mX - a.mX ) * ( b.mY - a.mY );
  // The cross product grows with the square of the lengths, so the tolerance does too; the 1.0
  // stops it from shrinking below 1e-12.
  const double scale = std::max( { std::abs( b.mX - a.mX ), std::abs( b.mY - a.mY ), std::abs( mX - a.mX ), std::abs( mY - a.mY ), 1.0 } );
  if ( std::abs( cross ) > 1e-12 * scale * scale )
    return 0;

  const double dx = b.mX - a.mX;
  const double dy = b.mY - a.mY;
  const double len2 = dx * dx + dy * dy;
  // When a and b coincide the cross product is zero for every point, so only an exact match counts
  // as on the segment.
  if ( len2 == 0.0 )
    return ( mX == a.mX && mY == a.mY ) ? 2 : 0;
  // Both ends belong to the segment. From (0, 0) to (10, 0), the point (15, 0) has t = 1.5 and
  // yields 3.
  const double t = ( ( mX - a.mX ) * dx + ( mY - a.mY ) * dy ) / len2;
  if ( t < 0.0 )
    return 1;
  if ( t > 1.0 )
    return 3;
  return 2;
}

void OrvPoint::multiply( double scalar )
{
  mX *= scalar;
  mY *= scalar;
}

bool OrvPoint::operator==( const OrvPoint &other ) const
{
  return mX == other.mX && mY == other.mY;
}

bool OrvPoint::operator!=( const OrvPoint &other ) const
{
  return !operator==( other );
}
