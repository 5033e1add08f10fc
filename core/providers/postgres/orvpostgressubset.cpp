/*
 * Scans a condition once from left to right and stops with a reason at the first thing it refuses.
 * Quoted stretches are jumped over whole, so brackets, semicolons and comment marks inside them do
 * not count. Only these marks are looked at; whether the text is a valid expression is for the
 * database to say.
 */
#include "providers/postgres/orvpostgressubset.h"

bool OrvPostgresSubset::checkCondition( const QString &condition, QString &error )
{
  const int n = condition.size();
  int depth = 0;
  int i = 0;
  while ( i < n )
  {
    const QChar c = condition.at( i );
    if ( c == QChar( 0 ) )
    {
      error = QStringLiteral( "the subset string holds a NUL character" );
      return false;
    }
    if ( c == QLatin1Char( '\'' ) || c == QLatin1Char( '"' ) )
    {
      // A string literal or quoted identifier: a doubled quote stays inside.
      // E'...' strings may escape a quote with a backslash.
      const bool escapes = c == QLatin1Char( '\'' ) && i > 0
                           && ( condition.at( i - 1 ) == QLatin1Char( 'E' ) || condition.at( i - 1 ) == QLatin1Char( 'e' ) );
      int j = i + 1;
      bool closed = false;
      while ( j < n )
      {
        // In E'a\'b' the backslash and the quote after it are skipped as a pair, so the string
        // ends at the last quote. A trailing backslash takes j past the end, which leaves closed
        // false.
        if ( escapes && condition.at( j ) == QLatin1Char( '\\' ) )
        {
          j += 2;
          continue;
        }
        if ( condition.at( j ) == c )
        {
          if ( j + 1 < n && condition.at( j + 1 ) == c )
          {
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++j;
      }
      if ( !closed )
      {
        error = QStringLiteral( "the subset string leaves a quote open" );
        return false;
      }
      i = j + 1;
      continue;
    }
    if ( c == QLatin1Char( '$' ) )
    {
      // Dollar quoting ($$...$$, $tag$...$tag$): the same tag ends it.
      int j = i + 1;
      while ( j < n && ( condition.at( j ).isLetterOrNumber() || condition.at( j ) == QLatin1Char( '_' ) ) )
        ++j;
      // A tag cannot start with a digit, so a parameter like $1 is not taken for an opening quote.
      // For $$ the tag is just the two signs.
      if ( j < n && condition.at( j ) == QLatin1Char( '$' ) && !( j > i + 1 && condition.at( i + 1 ).isDigit() ) )
      {
        const QString tag = condition.mid( i, j - i + 1 );
        const int end = condition.indexOf( tag, j + 1 );
        if ( end < 0 )
        {
          error = QStringLiteral( "the subset string leaves a quote open" );
          return false;
        }
        i = end + tag.size();
        continue;
      }
      i = j;
      continue;
    }
    if ( c == QLatin1Char( '-' ) && i + 1 < n && condition.at( i + 1 ) == QLatin1Char( '-' ) )
    {
      error = QStringLiteral( "the subset string holds a comment" );
      return false;
    }
    if ( c == QLatin1Char( '/' ) && i + 1 < n && condition.at( i + 1 ) == QLatin1Char( '*' ) )
    {
      error = QStringLiteral( "the subset string holds a comment" );
      return false;
    }
    if ( c == QLatin1Char( ';' ) )
    {
      error = QStringLiteral( "the subset string holds a semicolon: it must be one condition, not statements" );
      return false;
    }
    // The depth is tested at each closing bracket because the final sum is not enough: a) OR (b
    // ends at 0, yet its first bracket would close one placed around the condition.
    if ( c == QLatin1Char( '(' ) )
      ++depth;
    else if ( c == QLatin1Char( ')' ) && --depth < 0 )
    {
      error = QStringLiteral( "the subset string closes a bracket it did not open" );
      return false;
    }
    ++i;
  }
  if ( depth != 0 )
  {
    error = QStringLiteral( "the subset string leaves a bracket open" );
    return false;
  }
  return true;
}
