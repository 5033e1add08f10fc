/*
 * Rewrites and measures text: replacement rules that can be stored as XML, and stateless helpers
 * for case, string distance, Soundex codes and links. A rule prepares its pattern in its
 * constructor, and a collection feeds the output of one rule into the next, so with a to b and
 * then b to c the input a ends as c. Properties are the storage form of a rule: writeXml turns
 * them into attributes, and readXml rebuilds the rules through fromProperties, whose constructor
 * call restores the pattern.
 */
#include "stats/orvstringutils.h"

#include <QVector>

#include <algorithm>

OrvStringReplacement::OrvStringReplacement( const QString &match, const QString &replacement, bool caseSensitive, bool wholeWordOnly )
  : mMatch( match )
  , mReplacement( replacement )
  , mCaseSensitive( caseSensitive )
  , mWholeWordOnly( wholeWordOnly )
{
  if ( mWholeWordOnly )
  {
    // The text is escaped so that characters such as . or ( match themselves, and Unicode
    // properties let \b count accented letters as part of a word. Without whole words mRx stays
    // empty, since process then works on the plain text.
    mRx = QRegularExpression( QStringLiteral( "\\b%1\\b" ).arg( QRegularExpression::escape( mMatch ) ),
                              QRegularExpression::UseUnicodePropertiesOption
                              | ( mCaseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption ) );
  }
}

QString OrvStringReplacement::process( const QString &input ) const
{
  // With whole words on, an empty text would give the pattern \b\b, which matches at every word
  // boundary.
  if ( mMatch.isEmpty() )
    return input;
  QString result = input;
  if ( !mWholeWordOnly )
    return result.replace( mMatch, mReplacement, mCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive );

  // Replace match by match so that the replacement text is taken literally.
  QString out;
  int last = 0;
  QRegularExpressionMatchIterator it = mRx.globalMatch( input );
  while ( it.hasNext() )
  {
    const QRegularExpressionMatch m = it.next();
    // Copies the text between the matches unchanged. For cat to dog in "cat concat cat" the
    // matches are 0-3 and 11-14, so the middle piece is 8 characters from 3 and the result is "dog
    // concat dog".
    out += input.midRef( last, m.capturedStart() - last );
    out += mReplacement;
    last = m.capturedEnd();
  }
  out += input.midRef( last );
  return out;
}

QMap<QString, QString> OrvStringReplacement::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "match" ), mMatch );
  map.insert( QStringLiteral( "replace" ), mReplacement );
  map.insert( QStringLiteral( "caseSensitive" ), mCaseSensitive ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  map.insert( QStringLiteral( "wholeWord" ), mWholeWordOnly ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return map;
}

OrvStringReplacement OrvStringReplacement::fromProperties( const QMap<QString, QString> &properties )
{
  // A flag is true for the text 1 alone: a missing attribute, and also a value such as true, gives
  // false. A missing match gives an empty text, a rule that changes nothing.
  return OrvStringReplacement( properties.value( QStringLiteral( "match" ) ),
                               properties.value( QStringLiteral( "replace" ) ),
                               properties.value( QStringLiteral( "caseSensitive" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ),
                               properties.value( QStringLiteral( "wholeWord" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ) );
}

QString OrvStringReplacementCollection::process( const QString &input ) const
{
  QString result = input;
  for ( const OrvStringReplacement &r : mReplacements )
    result = r.process( result );
  return result;
}

void OrvStringReplacementCollection::writeXml( QDomElement &elem, QDomDocument &doc ) const
{
  for ( const OrvStringReplacement &r : mReplacements )
  {
    QDomElement child = doc.createElement( QStringLiteral( "replacement" ) );
    const QMap<QString, QString> props = r.properties();
    for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
      child.setAttribute( it.key(), it.value() );
    elem.appendChild( child );
  }
}

void OrvStringReplacementCollection::readXml( const QDomElement &elem )
{
  mReplacements.clear();
  for ( QDomElement child = elem.firstChildElement( QStringLiteral( "replacement" ) ); !child.isNull();
        child = child.nextSiblingElement( QStringLiteral( "replacement" ) ) )
  {
    QMap<QString, QString> props;
    const QDomNamedNodeMap attributes = child.attributes();
    for ( int i = 0; i < attributes.count(); ++i )
    {
      const QDomAttr attr = attributes.item( i ).toAttr();
      props.insert( attr.name(), attr.value() );
    }
    mReplacements << OrvStringReplacement::fromProperties( props );
  }
}

QString OrvStringUtils::capitalize( const QString &string, Capitalization capitalization )
{
  if ( string.isEmpty() )
    return string;
  switch ( capitalization )
  {
    case MixedCase:
      return string;
    case AllUppercase:
      return string.toUpper();
    case AllLowercase:
      return string.toLower();
    case ForceFirstLetterToCapital:
    {
      QString result = string;
      bool wordStart = true;
      for ( int i = 0; i < result.size(); ++i )
      {
        const QChar c = result.at( i );
        // An apostrophe counts as part of the word, so "don't stop" gives "Don't Stop" and not
        // "Don'T Stop". The letters after the first keep their case.
        if ( c.isLetterOrNumber() || c == '\'' )
        {
          if ( wordStart )
            result[i] = c.toUpper();
          wordStart = false;
        }
        else
          wordStart = true;
      }
      return result;
    }
  }
  return string;
}

int OrvStringUtils::levenshteinDistance( const QString &string1, const QString &string2, bool caseSensitive )
{
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  const int n = s1.length();
  const int m = s2.length();
  if ( n == 0 )
    return m;
  if ( m == 0 )
    return n;
  // Two rows of the distance table are enough: prev[j] is the distance between the first i - 1
  // characters of s1 and the first j of s2. The starting row is 0..m, as making j characters from
  // nothing takes j insertions.
  QVector<int> prev( m + 1 ), cur( m + 1 );
  for ( int j = 0; j <= m; ++j )
    prev[j] = j;
  for ( int i = 1; i <= n; ++i )
  {
    cur[0] = i;
    for ( int j = 1; j <= m; ++j )
    {
      const int cost = s1.at( i - 1 ) == s2.at( j - 1 ) ? 0 : 1;
      // The three ways are deleting from s1, inserting into it, and keeping or substituting. For
      // cat and cut the last row is 3, 2, 2, 1, so the distance is 1.
      cur[j] = std::min( { prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost } );
    }
    std::swap( prev, cur );
  }
  return prev[m];
}

QString OrvStringUtils::longestCommonSubstring( const QString &string1, const QString &string2, bool caseSensitive )
{
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  const int n = s1.length();
  const int m = s2.length();
  if ( n == 0 || m == 0 )
    return QString();
  QVector<int> prev( m + 1, 0 ), cur( m + 1, 0 );
  int best = 0;
  int bestEnd = 0;
  for ( int i = 1; i <= n; ++i )
  {
    for ( int j = 1; j <= m; ++j )
    {
      // cur[j] is the length of the common run that ends at both characters; a mismatch ends the
      // run with 0. prev[0] stays 0, so a run can start at the first character of s2.
      cur[j] = s1.at( i - 1 ) == s2.at( j - 1 ) ? prev[j - 1] + 1 : 0;
      // The strict comparison keeps the first of several equally long runs. For xabcy and zabcq
      // best is 3 and bestEnd 4, so mid( 1, 3 ) gives abc.
      if ( cur[j] > best )
      {
        best = cur[j];
        bestEnd = i;
      }
    }
    std::swap( prev, cur );
    std::fill( cur.begin(), cur.end(), 0 );
  }
  // The substring as it is written in the first string.
  return string1.mid( bestEnd - best, best );
}

int OrvStringUtils::hammingDistance( const QString &string1, const QString &string2, bool caseSensitive )
{
  if ( string1.length() != string2.length() )
    return -1;
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  int distance = 0;
  for ( int i = 0; i < s1.length(); ++i )
    if ( s1.at( i ) != s2.at( i ) )
      ++distance;
  return distance;
}

QString OrvStringUtils::soundex( const QString &string )
{
  // Letters only, upper case, ASCII.
  QString letters;
  for ( const QChar c : string )
  {
    const QChar u = c.toUpper();
    if ( u >= 'A' && u <= 'Z' )
      letters += u;
  }
  if ( letters.isEmpty() )
    return QString();

  auto code = []( QChar c ) -> char {
    switch ( c.toLatin1() )
    {
      case 'B': case 'F': case 'P': case 'V': return '1';
      case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
      case 'D': case 'T': return '3';
      case 'L': return '4';
      case 'M': case 'N': return '5';
      case 'R': return '6';
      case 'H': case 'W': return '-'; // do not separate equal codes
      default: return '0';            // vowels separate equal codes
    }
  };

  // The first letter stands as itself, but its code still counts: in Pfennig the f has the code 1
  // of the P and is dropped.
  QString result( letters.at( 0 ) );
  char last = code( letters.at( 0 ) );
  for ( int i = 1; i < letters.size() && result.size() < 4; ++i )
  {
    const char c = code( letters.at( i ) );
    // In ashcan the s gives 2, the h is skipped and last stays 2, so the c adds nothing; a vowel
    // in place of the h would set last to 0 and the c would add another 2.
    if ( c == '-' )
      continue;
    if ( c != '0' && c != last )
      result += QChar( c );
    last = c;
  }
  while ( result.size() < 4 )
    result += '0';
  return result;
}

QString OrvStringUtils::insertLinks( const QString &string, bool *foundLinks )
{
  // The last character of a link may not be closing punctuation, so a full stop or bracket after
  // an address stays in the text. Both expressions are static and compiled once.
  static const QRegularExpression urlRx( QStringLiteral( "((?:(?:https?|ftp)://|www\\.)[^\\s<>\"']+[^\\s<>\"'.,;:!?)\\]])" ),
                                         QRegularExpression::CaseInsensitiveOption );
  static const QRegularExpression emailRx( QStringLiteral( "([\\w.+-]+@[\\w-]+(?:\\.[\\w-]+)+)" ) );

  bool found = false;
  QString out;
  int last = 0;
  // Links first; e-mail addresses are looked for in the text between them.
  auto addText = [&]( const QString &text ) {
    int pos = 0;
    QRegularExpressionMatchIterator it = emailRx.globalMatch( text );
    while ( it.hasNext() )
    {
      const QRegularExpressionMatch m = it.next();
      out += text.midRef( pos, m.capturedStart() - pos );
      out += QStringLiteral( "<a href=\"mailto:%1\">%1</a>" ).arg( m.captured( 1 ) );
      pos = m.capturedEnd();
      found = true;
    }
    out += text.midRef( pos );
  };
  QRegularExpressionMatchIterator it = urlRx.globalMatch( string );
  while ( it.hasNext() )
  {
    const QRegularExpressionMatch m = it.next();
    addText( string.mid( last, m.capturedStart() - last ) );
    const QString url = m.captured( 1 );
    const QString href = url.startsWith( QLatin1String( "www." ), Qt::CaseInsensitive ) ? QStringLiteral( "http://" ) + url : url;
    // Both texts go in by one call: with chained calls a %2F inside the address would be taken for
    // the marker %2.
    out += QStringLiteral( "<a href=\"%1\">%2</a>" ).arg( href, url );
    last = m.capturedEnd();
    found = true;
  }
  addText( string.mid( last ) );
  if ( foundLinks )
    *foundLinks = found;
  return out;
}
