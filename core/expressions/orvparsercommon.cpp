/*
 * Cuts numbers, quoted text and operators out of a source string for the parsers. Each scanner
 * reads from index i and moves it past what it took; scanOperator() leaves it in place when
 * nothing fits.
 */
#include "expressions/orvparsercommon_p.h"

#include <limits>

bool OrvParserCommon::scanNumber( const QString &s, int &i, QString &text, QVariant &value )
{
  const int start = i;
  const int n = s.size();
  bool isDouble = false;
  while ( i < n && s.at( i ).isDigit() )
    ++i;
  if ( i < n && s.at( i ) == '.' )
  {
    isDouble = true;
    ++i;
    while ( i < n && s.at( i ).isDigit() )
      ++i;
  }
  if ( i < n && ( s.at( i ) == 'e' || s.at( i ) == 'E' ) )
  {
    // The exponent counts only if a digit follows: of "2e+x" just "2" is taken and stays an
    // integer.
    int j = i + 1;
    if ( j < n && ( s.at( j ) == '+' || s.at( j ) == '-' ) )
      ++j;
    if ( j < n && s.at( j ).isDigit() )
    {
      isDouble = true;
      i = j;
      while ( i < n && s.at( i ).isDigit() )
        ++i;
    }
  }
  text = s.mid( start, i - start );
  bool ok = false;
  if ( !isDouble )
  {
    const qlonglong v = text.toLongLong( &ok );
    if ( ok )
    {
      value = ( v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ) ? QVariant( int( v ) ) : QVariant( v );
      return true;
    }
  }
  // Reached by integers too large for a qlonglong as well, which become doubles:
  // 9223372036854775808 is one.
  const double d = text.toDouble( &ok );
  if ( ok )
    value = d;
  return ok;
}

bool OrvParserCommon::scanQuoted( const QString &s, int &i, QString &text )
{
  const QChar quote = s.at( i++ );
  text = QLatin1String( "" );
  while ( i < s.size() )
  {
    if ( s.at( i ) == quote )
    {
      // A doubled quote adds one and the scan goes on: 'it''s' gives it's.
      if ( i + 1 < s.size() && s.at( i + 1 ) == quote )
      {
        text += quote;
        i += 2;
        continue;
      }
      ++i;
      return true;
    }
    text += s.at( i++ );
  }
  return false;
}

QString OrvParserCommon::scanOperator( const QString &s, int &i, const char *const ops[] )
{
  for ( int k = 0; ops[k]; ++k )
  {
    const QLatin1String o( ops[k] );
    if ( s.midRef( i, o.size() ) == o )
    {
      i += o.size();
      return o;
    }
  }
  return QString();
}
