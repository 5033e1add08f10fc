/*
 * Writes a double as text without needless zeros, after handling NaN and infinities: a negative
 * precision takes the shortest exact form, others fixed decimals that are then trimmed.
 */
#include "types/orvnumberformat.h"

#include <charconv>
#include <cmath>

QString orvDoubleToString( double value, int precision )
{
  if ( std::isnan( value ) )
    return QStringLiteral( "nan" );
  if ( std::isinf( value ) )
    return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );

  if ( precision < 0 )
  {
    // Shortest round-trip form, but never exponent notation for the plain
    // magnitudes found in coordinates.
    char buf[400];
    // Outside this range to_chars picks the shorter notation, so 1e21 gives "1e+21" and zero still
    // gives "0".
    std::to_chars_result r = std::abs( value ) >= 1e-5 && std::abs( value ) < 1e21
                             ? std::to_chars( buf, buf + sizeof( buf ), value, std::chars_format::fixed )
                             : std::to_chars( buf, buf + sizeof( buf ), value );
    QString s = QString::fromLatin1( buf, static_cast<int>( r.ptr - buf ) );
    if ( s == QLatin1String( "-0" ) )
      s = QStringLiteral( "0" );
    return s;
  }

  QString s = QString::number( value, 'f', orvBoundedPrecision( precision ) );
  // Without a point the zeros are significant: trimming "100" would give "1".
  if ( s.contains( QLatin1Char( '.' ) ) )
  {
    int end = s.size();
    while ( end > 0 && s.at( end - 1 ) == QLatin1Char( '0' ) )
      --end;
    if ( end > 0 && s.at( end - 1 ) == QLatin1Char( '.' ) )
      --end;
    s.truncate( end );
  }
  // Rounding can leave a bare sign: -0.001 with 2 decimals becomes "-0.00", then "-0".
  if ( s == QLatin1String( "-0" ) )
    s = QStringLiteral( "0" );
  return s;
}
