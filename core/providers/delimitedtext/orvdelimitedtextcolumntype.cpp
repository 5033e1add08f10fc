/*
 * Narrows a column's type by elimination and converts its text by the same grammar. Each type has
 * a flag that starts true and can only fall, so add() may take values in any order and type() can
 * be asked at any time. The helpers check the written form before Qt parses it, because Qt's
 * parsers accept more than a column type should. withPoint() brings decimals to the point form
 * that those checks expect.
 */
#include "providers/delimitedtext/orvdelimitedtextcolumntype.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace
{
  bool isInteger( const QString &s )
  {
    int i = 0;
    if ( i < s.size() && ( s[i] == '+' || s[i] == '-' ) )
      ++i;
    // A lone sign or an empty string has no digit and is refused.
    if ( i == s.size() )
      return false;
    for ( ; i < s.size(); ++i )
    {
      if ( s[i] < '0' || s[i] > '9' )
        return false;
    }
    return true;
  }

  //! [+-]digits[.digits][(e|E)[+-]digits], with digits on at least one side of the point.
  bool isDecimal( const QString &s )
  {
    const int n = s.size();
    int i = 0, digits = 0;
    auto isDigit = [&]( int k ) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    if ( i < n && ( s[i] == '+' || s[i] == '-' ) )
      ++i;
    for ( ; isDigit( i ); ++i )
      ++digits;
    if ( i < n && s[i] == '.' )
      for ( ++i; isDigit( i ); ++i )
        ++digits;
    // "5." and ".5" pass here, while "." and "+" have no digit and fail.
    if ( !digits )
      return false;
    if ( i < n && ( s[i] == 'e' || s[i] == 'E' ) )
    {
      ++i;
      if ( i < n && ( s[i] == '+' || s[i] == '-' ) )
        ++i;
      if ( !isDigit( i ) )
        return false;
      while ( isDigit( i ) )
        ++i;
    }
    // Text left over makes it no number: "1.2.3" stops at the second point.
    return i == n;
  }

  QDate toDate( const QString &s )
  {
    // The pattern fixes the shape and QDate the calendar: "2021-02-30" matches but gives an
    // invalid date.
    static const QRegularExpression re( QStringLiteral( "^[0-9]{4}-[0-9]{2}-[0-9]{2}$" ) );
    return re.match( s ).hasMatch() ? QDate::fromString( s, Qt::ISODate ) : QDate();
  }

  QDateTime toDateTime( const QString &s )
  {
    static const QRegularExpression re(
      QStringLiteral( "^[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,3})?)?$" ) );
    if ( !re.match( s ).hasMatch() )
      return QDateTime();
    QString iso = s;
    // The pattern guarantees that index 10 is the separator, a T or a blank; the ISO form takes a
    // T.
    iso[10] = 'T';
    return QDateTime::fromString( iso, Qt::ISODateWithMs );
  }
}

OrvDelimitedTextColumnType::OrvDelimitedTextColumnType( QChar decimalPoint )
  : mDecimalPoint( decimalPoint )
{
}

QString OrvDelimitedTextColumnType::withPoint( const QString &text, QChar decimalPoint )
{
  if ( decimalPoint == QLatin1Char( '.' ) )
    return text;
  if ( text.contains( QLatin1Char( '.' ) ) )
    return QString();
  return QString( text ).replace( decimalPoint, QLatin1Char( '.' ) );
}

void OrvDelimitedTextColumnType::add( const QString &value )
{
  const QString v = value.trimmed();
  if ( v.isEmpty() )
    return;
  mSeen = true;
  if ( mLongLong )
  {
    bool ok = isInteger( v );
    qlonglong n = ok ? v.toLongLong( &ok ) : 0;
    // 3000000000 clears mInt only; a value that is no 64-bit integer clears both, so mInt never
    // outlives mLongLong.
    if ( !ok )
      mInt = mLongLong = false;
    else if ( n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() )
      mInt = false;
  }
  // Doubles are tested only once the column is no longer integer, since the integers seen before
  // are valid doubles too. The value that ends the integer run is tested in this same call: "12"
  // then "1.5" leaves Double.
  if ( mDouble && !mLongLong )
  {
    const QString d = withPoint( v, mDecimalPoint );
    bool ok = isDecimal( d );
    if ( ok )
      d.toDouble( &ok );
    // A whole number beyond 64 bits would be rounded as a double: the
    // column keeps its text.
    if ( ok && isInteger( d ) )
      d.toLongLong( &ok );
    mDouble = ok;
  }
  if ( mDate && !toDate( v ).isValid() )
    mDate = false;
  if ( mDateTime && !toDateTime( v ).isValid() )
    mDateTime = false;
}

QVariant::Type OrvDelimitedTextColumnType::type() const
{
  // Without a value all flags are still true and the column would pass for Int. The tests below go
  // from narrow to wide, as an integer column keeps mDouble true as well.
  if ( !mSeen )
    return QVariant::String;
  if ( mInt )
    return QVariant::Int;
  if ( mLongLong )
    return QVariant::LongLong;
  if ( mDouble )
    return QVariant::Double;
  if ( mDate )
    return QVariant::Date;
  if ( mDateTime )
    return QVariant::DateTime;
  return QVariant::String;
}

QVariant OrvDelimitedTextColumnType::convert( const QString &text, QVariant::Type type, QChar decimalPoint )
{
  // Text is kept untrimmed, and a null string stays apart from an empty one.
  if ( type == QVariant::String )
    return text.isNull() ? QVariant( QVariant::String ) : QVariant( text );
  const QString v = text.trimmed();
  bool ok = false;
  switch ( type )
  {
    case QVariant::Int:
    {
      const int n = v.toInt( &ok );
      return ok ? QVariant( n ) : QVariant( type );
    }
    case QVariant::LongLong:
    {
      const qlonglong n = v.toLongLong( &ok );
      return ok ? QVariant( n ) : QVariant( type );
    }
    case QVariant::Double:
    {
      const QString number = withPoint( v, decimalPoint );
      const double d = isDecimal( number ) ? number.toDouble( &ok ) : 0;
      return ok ? QVariant( d ) : QVariant( type );
    }
    case QVariant::Date:
    {
      const QDate d = toDate( v );
      return d.isValid() ? QVariant( d ) : QVariant( type );
    }
    case QVariant::DateTime:
    {
      const QDateTime d = toDateTime( v );
      return d.isValid() ? QVariant( d ) : QVariant( type );
    }
    default:
      return QVariant( type );
  }
}
