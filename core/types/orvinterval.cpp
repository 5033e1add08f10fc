/*
 * Compares time spans and parses them from text. fromString() eats the text from the front, one
 * number and unit at a time, summing seconds; a clock part ends the parse, and a piece it can't
 * read discards the whole sum.
 */
#include "types/orvinterval.h"

#include <QRegularExpression>
#include <cmath>

OrvInterval::OrvInterval() = default;

OrvInterval::OrvInterval( double seconds )
  : mSeconds( seconds )
  , mValid( true )
{
}

bool OrvInterval::operator==( const OrvInterval &other ) const
{
  // Invalid intervals are equal whatever seconds they hold.
  if ( !mValid && !other.mValid )
    return true;
  if ( mValid != other.mValid )
    return false;
  return std::abs( mSeconds - other.mSeconds ) <= 1e-8;
}

OrvInterval OrvInterval::fromString( const QString &string )
{
  static const QRegularExpression part( QStringLiteral( "^\\s*([-+]?\\d+(?:\\.\\d+)?)\\s*([a-z]+)\\s*,?" ),
                                        QRegularExpression::CaseInsensitiveOption );
  // Anchored at both ends, so a clock part must come last. Minutes are not limited to 59: "1:75"
  // gives 3600 + 4500 = 8100 seconds.
  static const QRegularExpression clock( QStringLiteral( "^\\s*(\\d+):(\\d{1,2})(?::(\\d{1,2}(?:\\.\\d+)?))?\\s*$" ) );

  struct Unit
  {
    const char *names[4];
    double seconds;
  };
  static const Unit units[] = {
    { { "year", "years", "yr", "yrs" }, YEARS },
    { { "month", "months", "mon", "mons" }, MONTHS },
    { { "week", "weeks", "wk", "wks" }, WEEKS },
    { { "day", "days", "d", nullptr }, DAY },
    { { "hour", "hours", "h", "hr" }, HOUR },
    { { "minute", "minutes", "min", "mins" }, MINUTE },
    { { "second", "seconds", "sec", "secs" }, 1 },
  };

  QString rest = string.trimmed();
  if ( rest.isEmpty() )
    return OrvInterval();

  double seconds = 0.0;
  bool any = false;
  while ( !rest.isEmpty() )
  {
    QRegularExpressionMatch c = clock.match( rest );
    if ( c.hasMatch() )
    {
      // An absent seconds group converts to 0, so "1 day 2:30" gives 86400 + 9000 = 95400.
      seconds += c.captured( 1 ).toDouble() * HOUR + c.captured( 2 ).toDouble() * MINUTE + c.captured( 3 ).toDouble();
      any = true;
      break;
    }
    QRegularExpressionMatch m = part.match( rest );
    if ( !m.hasMatch() )
      return OrvInterval();
    const QString name = m.captured( 2 ).toLower();
    double factor = 0.0;
    for ( const Unit &u : units )
    {
      for ( const char *n : u.names )
      {
        if ( n && name == QLatin1String( n ) )
          factor = u.seconds;
      }
    }
    // No unit in the table has a factor of 0, so 0 means an unknown name.
    if ( factor == 0.0 )
      return OrvInterval();
    seconds += m.captured( 1 ).toDouble() * factor;
    any = true;
    // Each match takes at least a digit and a letter, so the loop ends.
    rest = rest.mid( m.capturedLength() );
  }
  return any ? OrvInterval( seconds ) : OrvInterval();
}
