// Value helpers of the evaluator: truth values, numeric and date coercion,
// LIKE matching and literal formatting.

#include "expressions/orvexpression_p.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "expressions/orvexpressionfeature_p.h"
#include "expressions/orvexpressiongeometry_p.h"
#include "geometry/orvgeometry.h"

namespace
{
  // The variant types that hold a number (booleans count as integers).
  enum NumberKind { NotNumber, Integer, Unsigned64, Floating };

  inline NumberKind numberKind( const QVariant &v )
  {
    // Goes by the stored type alone: text such as "12" is NotNumber here, and callers that accept
    // numeric text parse it themselves.
    switch ( v.userType() )
    {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
        return Integer;
      case QMetaType::ULongLong:
        return Unsigned64;
      case QMetaType::Double:
      case QMetaType::Float:
        return Floating;
      default:
        return NotNumber;
    }
  }
}

void OrvExpressionUtils::setError( OrvExpression *parent, const QString &message, bool &error )
{
  // The flag is raised even without a parent or when a message is already set. The first message
  // is the one kept, so a follow-on failure does not hide its cause.
  error = true;
  if ( parent && !parent->hasEvalError() )
    parent->setEvalErrorString( message );
}

QVariant OrvExpressionUtils::fail( OrvExpression *parent, const QString &message )
{
  bool error = false;
  setError( parent, message, error );
  return QVariant();
}

bool OrvExpressionUtils::stringFits( qint64 length, OrvExpression *parent )
{
  // The limit comes first, so that a refused string costs no budget. A length of exactly
  // MAX_STRING_LENGTH passes.
  if ( length > MAX_STRING_LENGTH )
  {
    fail( parent, QStringLiteral( "String too long (more than %1 characters)" ).arg( MAX_STRING_LENGTH ) );
    return false;
  }
  // Building the string is paid for.
  if ( OrvEvaluationBudget::spend( OrvEvaluationBudget::textWork( length ) ) )
  {
    fail( parent, OrvEvaluationBudget::error() );
    return false;
  }
  return true;
}

bool OrvExpressionUtils::enoughArguments( const OrvExpression::Function *f, int given, OrvExpression *parent, int atLeast )
{
  const int least = std::max( f->minParams(), atLeast );
  if ( given >= least )
    return true;
  bool error = false;
  setError( parent, QStringLiteral( "Function %1 was called with too few arguments (expected at least %2, got %3)" )
            .arg( f->name() ).arg( least ).arg( given ), error );
  return false;
}

OrvExpressionUtils::TVL OrvExpressionUtils::getTVL( const QVariant &v, OrvExpression *parent, bool &error )
{
  // Null is Unknown without an error. A value that cannot be read is Unknown too, but with the
  // flag raised, so only the flag tells the two apart.
  if ( isNull( v ) )
    return Unknown;
  switch ( numberKind( v ) )
  {
    case Integer:
    case Unsigned64:
      return v.toLongLong() != 0 ? True : False;
    case Floating:
      // NaN differs from 0.0 and so counts as True; -0.0 counts as False.
      return v.toDouble() != 0.0 ? True : False;
    case NotNumber:
      break;
  }
  if ( v.userType() == QMetaType::QString )
  {
    const QString s = v.toString();
    bool ok;
    const double d = s.toDouble( &ok );
    if ( ok )
      return d != 0.0 ? True : False;
    if ( s.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0 )
      return True;
    if ( s.compare( QLatin1String( "false" ), Qt::CaseInsensitive ) == 0 )
      return False;
  }
  setError( parent, QStringLiteral( "Cannot convert '%1' to boolean" ).arg( v.toString() ), error );
  return Unknown;
}

bool OrvExpressionUtils::isIntSafe( const QVariant &v )
{
  switch ( numberKind( v ) )
  {
    case Integer:
      return true;
    case Unsigned64:
      return v.toULongLong() <= quint64( std::numeric_limits<qint64>::max() );
    case Floating:
      // Even a whole 2.0 is refused, although getInt() would convert it.
      return false;
    case NotNumber:
      break;
  }
  bool ok = false;
  if ( v.userType() == QMetaType::QString )
    v.toString().trimmed().toLongLong( &ok );
  return ok;
}

bool OrvExpressionUtils::isDoubleSafe( const QVariant &v )
{
  if ( numberKind( v ) != NotNumber )
    return true;
  bool ok = false;
  if ( v.userType() == QMetaType::QString )
    v.toString().trimmed().toDouble( &ok );
  return ok;
}

bool OrvExpressionUtils::isDateTimeSafe( const QVariant &v )
{
  switch ( v.userType() )
  {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
      return true;
    default:
      return false;
  }
}

qlonglong OrvExpressionUtils::getInt( const QVariant &v, OrvExpression *parent, bool &error )
{
  if ( v.userType() == QMetaType::Int || v.userType() == QMetaType::LongLong || v.userType() == QMetaType::Bool )
    return v.toLongLong();
  if ( v.userType() == QMetaType::Double || v.userType() == QMetaType::Float )
  {
    // A double beyond the integers stands for the nearest of them (Qt's own conversion wraps around).
    const double d = v.toDouble();
    // NaN must be caught first: it fails both range comparisons below and would reach llround(),
    // which has no defined result for it.
    if ( std::isnan( d ) )
    {
      setError( parent, QStringLiteral( "Cannot convert '%1' to int" ).arg( v.toString() ), error );
      return 0;
    }
    // 2^63 is exact as a double while the largest qlonglong is not, hence the bound with >=.
    if ( d >= 9223372036854775808.0 )
      return std::numeric_limits<qlonglong>::max();
    if ( d <= -9223372036854775808.0 )
      return std::numeric_limits<qlonglong>::min();
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return qlonglong( std::llround( d ) );
  }
  bool ok;
  const qlonglong i = v.toLongLong( &ok );
  if ( ok )
    return i;
  // Here ok changes its meaning: it is false after the failed integer conversion and getDouble()
  // raises it as its error flag, so !ok below means success. Text "2.7" takes this way and gives
  // 3. The null parent keeps getDouble() from recording its own message.
  const double d = getDouble( v, nullptr, ok );
  // Numbers in text beyond this bound, which lies just under 2^63, are an error and not clamped as
  // doubles are.
  if ( !ok && std::isfinite( d ) && std::fabs( d ) < 9.2e18 )
    return qlonglong( std::llround( d ) );
  setError( parent, QStringLiteral( "Cannot convert '%1' to int" ).arg( v.toString() ), error );
  return 0;
}

// Exact counterpart of getInt(): nothing is rounded or clamped, and doubles and booleans are
// refused. The caller may use out only when the answer is true, as a failed text conversion can
// overwrite it.
bool OrvExpressionUtils::integerOf( const QVariant &v, qint64 &out, bool text )
{
  bool ok = false;
  switch ( v.userType() )
  {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
      out = v.toLongLong( &ok );
      return ok;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    {
      const qulonglong u = v.toULongLong( &ok );
      if ( !ok || u > static_cast<qulonglong>( std::numeric_limits<qint64>::max() ) )
        return false;
      out = static_cast<qint64>( u );
      return true;
    }
    case QMetaType::QString:
      if ( !text )
        return false;
      out = v.toString().trimmed().toLongLong( &ok );
      return ok;
    default:
      return false;
  }
}

QVariant OrvExpressionUtils::narrowInt( qlonglong v )
{
  if ( v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() )
    return QVariant( int( v ) );
  return QVariant( v );
}

double OrvExpressionUtils::getDouble( const QVariant &v, OrvExpression *parent, bool &error )
{
  if ( numberKind( v ) != NotNumber )
    return v.toDouble();
  bool ok;
  const double d = v.toString().trimmed().toDouble( &ok );
  if ( ok )
    return d;
  setError( parent, QStringLiteral( "Cannot convert '%1' to double" ).arg( v.toString() ), error );
  return std::numeric_limits<double>::quiet_NaN();
}

QString OrvExpressionUtils::getString( const QVariant &v )
{
  if ( isNull( v ) )
    return QString();
  switch ( v.userType() )
  {
    case QMetaType::Double:
    case QMetaType::Float:
    {
      char buf[64];
      // Without a precision to_chars() writes the shortest text that reads back as the same
      // double, with a dot whatever the locale: 0.1 gives "0.1".
      const auto res = std::to_chars( buf, buf + sizeof( buf ), v.toDouble() );
      return QString::fromLatin1( buf, int( res.ptr - buf ) );
    }
    case QMetaType::QDateTime:
      return v.toDateTime().toString( Qt::ISODate );
    case QMetaType::QDate:
      return v.toDate().toString( Qt::ISODate );
    case QMetaType::QTime:
      return v.toTime().toString( Qt::ISODate );
    default:
      break;
  }
  // Intervals as seconds (the text reads back as the same interval), geometries as WKT.
  if ( OrvExpressionFeature::isInterval( v ) )
  {
    char buf[64];
    const auto res = std::to_chars( buf, buf + sizeof( buf ), OrvExpressionFeature::intervalSeconds( v ) );
    return QString::fromLatin1( buf, int( res.ptr - buf ) ) + QStringLiteral( " seconds" );
  }
  if ( OrvExpressionGeometry::isGeometry( v ) )
    return v.value<OrvGeometry>().exportToWkt();
  return v.toString();
}

namespace
{
  // Qt's ISO readers take what starts like a date or time and drop the
  // rest ("2020-02-29 garbage" is a date, "10:00:00 xyz" a time): text
  // that is nothing but a date or a time is told apart first.
  bool isWholeDate( const QString &s )
  {
    // Checks the shape only: "2020-13-45" passes here and is refused by the QDate conversion that
    // follows. Static, so the pattern is built once.
    static const QRegularExpression re( QStringLiteral( "^\\d{4}-\\d{2}-\\d{2}$" ) );
    return re.match( s ).hasMatch();
  }

  bool isWholeTime( const QString &s )
  {
    // Seconds and their fraction are optional: "10:00", "10:00:00" and "10:00:00,5" pass, while
    // "2020-02-29T10:00:00" does not and is read by getTime() as a date with a time.
    static const QRegularExpression re( QStringLiteral( "^\\d{2}:\\d{2}(:\\d{2}([.,]\\d+)?)?$" ) );
    return re.match( s ).hasMatch();
  }
}

QDateTime OrvExpressionUtils::getDateTime( const QVariant &v, OrvExpression *parent, bool &error )
{
  switch ( v.userType() )
  {
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QDate:
      return QDateTime( v.toDate(), QTime( 0, 0 ) );
    case QMetaType::QTime:
      // A time alone is put on the current day, so the same value gives another result tomorrow.
      return QDateTime( QDate::currentDate(), v.toTime() );
    default:
      break;
  }
  const QString s = v.toString().trimmed();
  QDateTime dt = QDateTime::fromString( s, Qt::ISODateWithMs );
  if ( !dt.isValid() )
    dt = QDateTime::fromString( s, Qt::ISODate );
  if ( !dt.isValid() && isWholeDate( s ) )
  {
    const QDate d = QDate::fromString( s, Qt::ISODate );
    if ( d.isValid() )
      dt = QDateTime( d, QTime( 0, 0 ) );
  }
  if ( !dt.isValid() )
    setError( parent, QStringLiteral( "Cannot convert '%1' to DateTime" ).arg( v.toString() ), error );
  return dt;
}

QDate OrvExpressionUtils::getDate( const QVariant &v, OrvExpression *parent, bool &error )
{
  if ( v.userType() == QMetaType::QDate )
    return v.toDate();
  if ( v.userType() == QMetaType::QDateTime )
    return v.toDateTime().date();
  const QString s = v.toString().trimmed();
  QDate d;
  // A bare date is read as such; anything else has to parse as a date with a time, whose date part
  // is kept: "2020-02-29T10:00:00" gives 2020-02-29.
  if ( isWholeDate( s ) )
    d = QDate::fromString( s, Qt::ISODate );
  else
  {
    QDateTime dt = QDateTime::fromString( s, Qt::ISODateWithMs );
    if ( !dt.isValid() )
      dt = QDateTime::fromString( s, Qt::ISODate );
    d = dt.date();
  }
  if ( !d.isValid() )
    setError( parent, QStringLiteral( "Cannot convert '%1' to Date" ).arg( v.toString() ), error );
  return d;
}

QTime OrvExpressionUtils::getTime( const QVariant &v, OrvExpression *parent, bool &error )
{
  if ( v.userType() == QMetaType::QTime )
    return v.toTime();
  if ( v.userType() == QMetaType::QDateTime )
    return v.toDateTime().time();
  const QString s = v.toString().trimmed();
  QTime t;
  if ( isWholeTime( s ) )
  {
    t = QTime::fromString( s, Qt::ISODateWithMs );
    if ( !t.isValid() )
      t = QTime::fromString( s, Qt::ISODate );
  }
  else
  {
    QDateTime dt = QDateTime::fromString( s, Qt::ISODateWithMs );
    if ( !dt.isValid() )
      dt = QDateTime::fromString( s, Qt::ISODate );
    t = dt.time();
  }
  if ( !t.isValid() )
    setError( parent, QStringLiteral( "Cannot convert '%1' to Time" ).arg( v.toString() ), error );
  return t;
}

namespace
{
  // Needles up to this length are found by Qt's search.
  const int SHORT_NEEDLE = 32;
}

// Prepares a Knuth-Morris-Pratt search for needles longer than SHORT_NEEDLE. For shorter ones
// mBorders stays empty, which indexIn() takes as the sign to use Qt's search.
OrvExpressionUtils::TextFinder::TextFinder( const QString &needle )
  : mNeedle( needle )
{
  const int m = needle.size();
  if ( m <= SHORT_NEEDLE )
    return;
  mBorders.resize( m );
  mBorders[0] = 0;
  const QChar *p = needle.constData();
  // mBorders[i] is the length of the longest proper prefix of the needle that also ends at i:
  // "abab" would give 0, 0, 1, 2.
  for ( int i = 1, k = 0; i < m; ++i )
  {
    while ( k > 0 && p[i] != p[k] )
      k = mBorders[k - 1];
    if ( p[i] == p[k] )
      ++k;
    mBorders[i] = k;
  }
}

int OrvExpressionUtils::TextFinder::indexIn( const QString &text, int from ) const
{
  if ( mBorders.isEmpty() )
    return text.indexOf( mNeedle, from );
  const int m = mNeedle.size(), n = text.size();
  const QChar *p = mNeedle.constData(), *s = text.constData();
  for ( int i = std::max( 0, from ), k = 0; i < n; ++i )
  {
    // Only k falls back, i never does, so the time grows with the text length and not with text
    // times needle.
    while ( k > 0 && s[i] != p[k] )
      k = mBorders[k - 1];
    if ( s[i] == p[k] && ++k == m )
      return i - m + 1;
  }
  return -1;
}

QVector<int> OrvExpressionUtils::TextFinder::allIn( const QString &text ) const
{
  QVector<int> found;
  // Searching goes on behind each match, so matches never overlap: "aa" in "aaaa" is found at 0
  // and 2.
  for ( int at = indexIn( text ); at >= 0; at = indexIn( text, at + mNeedle.size() ) )
    found << at;
  return found;
}

QStringList OrvExpressionUtils::TextFinder::split( const QString &text ) const
{
  QStringList parts;
  int from = 0;
  for ( const int at : allIn( text ) )
  {
    // Empty pieces are dropped: ",a,,b," split at "," gives just "a" and "b".
    if ( at > from )
      parts << text.mid( from, at - from );
    from = at + mNeedle.size();
  }
  if ( from < text.size() )
    parts << text.mid( from );
  return parts;
}

// Turns the pattern into items once, so that matches() has no escapes to handle. Case is folded
// here too, leaving only the text to fold there.
OrvExpressionUtils::LikePattern::LikePattern( const QString &pattern, bool caseInsensitive )
  : mPattern( pattern )
  , mCaseInsensitive( caseInsensitive )
{
  mItems.reserve( pattern.size() );
  for ( int i = 0; i < pattern.size(); ++i )
  {
    const QChar c = pattern.at( i );
    // An escaped character is taken literally, so "\%" matches a percent sign; a lone backslash at
    // the end falls through and stands for itself.
    if ( c == '\\' && i + 1 < pattern.size() )
    {
      const QChar n = pattern.at( ++i );
      mItems.append( { Item::Char, caseInsensitive ? n.toCaseFolded() : n } );
    }
    else if ( c == '%' )
    {
      if ( mItems.isEmpty() || mItems.last().kind != Item::Many )
        mItems.append( { Item::Many, QChar() } );
    }
    else if ( c == '_' )
      mItems.append( { Item::Any, QChar() } );
    else
      mItems.append( { Item::Char, caseInsensitive ? c.toCaseFolded() : c } );
  }
}

// Greedy glob matching with backtracking to the last '%'; linear in practice.
bool OrvExpressionUtils::LikePattern::matches( const QString &text ) const
{
  // si and pi are the positions in text and pattern; starP is the last '%' met (-1 for none) and
  // starS where the text it does not take begins. For "a%bc" and "abxbc" the first try fails at x,
  // starS moves from 1 to 2 and then 3, and "bc" matches there.
  int si = 0, pi = 0, starP = -1, starS = 0;
  const int n = text.size(), m = mItems.size();
  const Item *p = mItems.constData();
  const QChar *s = text.constData();
  // Going back to the last '%' takes time that grows with the text times
  // the pattern: each step is paid for.
  int steps = 0;
  while ( si < n )
  {
    if ( ++steps == OrvEvaluationBudget::CHARACTERS_PER_UNIT )
    {
      steps = 0;
      // False here means given up, not unlike: a caller has to ask the budget to tell the two
      // apart.
      if ( OrvEvaluationBudget::spend() )
        return false;
    }
    if ( pi < m && p[pi].kind == Item::Many )
    {
      starP = pi++;
      starS = si;
      if ( pi == m )
        return true; // a trailing '%' takes the rest
      continue;
    }
    // '_' takes one character: both halves of a surrogate pair.
    const int width = si + 1 < n && s[si].isHighSurrogate() && s[si + 1].isLowSurrogate() ? 2 : 1;
    if ( pi < m && p[pi].kind == Item::Any )
    {
      ++pi;
      si += width;
      continue;
    }
    if ( pi < m && p[pi].c == ( mCaseInsensitive ? s[si].toCaseFolded() : s[si] ) )
    {
      ++pi;
      ++si;
      continue;
    }
    if ( starP >= 0 )
    {
      // The last '%' takes one more character and the items behind it are tried afresh. Going back
      // to earlier ones is never needed, since the last one can take whatever they could.
      pi = starP + 1;
      ++starS;
      // Keeps the retry from starting inside a surrogate pair, where '_' would take half a
      // character.
      if ( starS < n && s[starS].isLowSurrogate() && s[starS - 1].isHighSurrogate() )
        ++starS;
      si = starS;
      continue;
    }
    return false;
  }
  // The text is used up, so the rest of the pattern may only be a '%': "abc" matches "abc%" this
  // way.
  while ( pi < m && p[pi].kind == Item::Many )
    ++pi;
  return pi == m;
}

QString OrvExpressionUtils::literalText( const QVariant &v )
{
  if ( isNull( v ) )
    return QStringLiteral( "NULL" );
  switch ( v.userType() )
  {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    {
      const double d = v.toDouble();
      if ( !std::isfinite( d ) )
        return std::isnan( d ) ? QStringLiteral( "to_real('nan')" ) : d > 0 ? QStringLiteral( "to_real('inf')" ) : QStringLiteral( "to_real('-inf')" );
      char buf[64];
      const auto res = std::to_chars( buf, buf + sizeof( buf ), std::fabs( d ) );
      QString s = QString::fromLatin1( buf, int( res.ptr - buf ) );
      // scanNumber() reads digits without a dot or exponent as an integer; the added ".0" keeps
      // 5.0 a double.
      if ( !s.contains( '.' ) && !s.contains( 'e' ) )
        s += QLatin1String( ".0" );
      // -0.0 is not below 0, so signbit() is needed to keep its sign.
      return d < 0 || ( d == 0 && std::signbit( d ) ) ? QStringLiteral( "-" ) + s : s;
    }
    default:
      return OrvExpression::quotedString( getString( v ) );
  }
}
