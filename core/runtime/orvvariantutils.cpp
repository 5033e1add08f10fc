/*
 * Gives QVariants a three-way order and a Python-like text form. orvVariantCompare() tries nulls,
 * numbers, dates and times, lists and finally text, and the first kind that fits both sides
 * decides; the less-than and greater-than functions only read its sign. orvVariantRepr() writes
 * the common types itself and asks the hook kept in sForeignRepr about user types before it falls
 * back on the variant's own text or type name.
 */
#include "runtime/orvvariantutils.h"

#include <atomic>
#include <cmath>

#include <QDateTime>
#include <QStringList>

namespace
{
  bool isNumeric( const QVariant &v )
  {
    switch ( v.userType() )
    {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Double:
      case QMetaType::Float:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Long:
      case QMetaType::ULong:
      case QMetaType::Char:
      case QMetaType::UChar:
      case QMetaType::SChar:
        return true;
      default:
        return false;
    }
  }

  bool isInteger( const QVariant &v )
  {
    // Booleans and character types count as integers here, so true compares equal to 1.
    return isNumeric( v ) && v.userType() != QMetaType::Double && v.userType() != QMetaType::Float;
  }

  template<typename T> int threeWay( const T &a, const T &b )
  {
    return a < b ? -1 : ( b < a ? 1 : 0 );
  }

  bool isList( const QVariant &v )
  {
    return v.userType() == QMetaType::QVariantList || v.userType() == QMetaType::QStringList;
  }
}

int orvVariantCompare( const QVariant &lhs, const QVariant &rhs )
{
  const bool lNull = !lhs.isValid() || lhs.isNull();
  const bool rNull = !rhs.isValid() || rhs.isNull();
  // Two nulls are equal whatever their types, and a null sorts before any value: null against 5
  // gives -1.
  if ( lNull || rNull )
    return lNull == rNull ? 0 : ( lNull ? -1 : 1 );

  if ( isNumeric( lhs ) && isNumeric( rhs ) )
  {
    // Exact integer comparison where both are integers, so large 64-bit
    // ids keep their order.
    if ( isInteger( lhs ) && isInteger( rhs ) )
    {
      // An unsigned 64-bit value may not fit a signed one, so signs are settled before magnitudes.
      // For -1 against 18446744073709551615 only the left is negative, which gives -1; converting
      // both to unsigned would make them equal.
      if ( lhs.userType() == QMetaType::ULongLong || rhs.userType() == QMetaType::ULongLong )
      {
        const bool lNeg = lhs.userType() != QMetaType::ULongLong && lhs.toLongLong() < 0;
        const bool rNeg = rhs.userType() != QMetaType::ULongLong && rhs.toLongLong() < 0;
        if ( lNeg != rNeg )
          return lNeg ? -1 : 1;
        if ( lNeg )
          return threeWay( lhs.toLongLong(), rhs.toLongLong() );
        return threeWay( lhs.toULongLong(), rhs.toULongLong() );
      }
      return threeWay( lhs.toLongLong(), rhs.toLongLong() );
    }
    // Reached when at least one side is floating point: 3 against 2.5 gives 1.
    return threeWay( lhs.toDouble(), rhs.toDouble() );
  }

  const int lt = lhs.userType();
  const int rt = rhs.userType();
  // A date and a date with time may be mixed; other types enter only in equal pairs, and those
  // without a case below, such as two strings, go on to the later tests.
  if ( lt == rt || ( ( lt == QMetaType::QDate || lt == QMetaType::QDateTime ) && ( rt == QMetaType::QDate || rt == QMetaType::QDateTime ) ) )
  {
    switch ( lt )
    {
      case QMetaType::QDate:
        if ( rt == QMetaType::QDate )
          return threeWay( lhs.toDate(), rhs.toDate() );
        // A plain date stands for its midnight, so 1 May sorts before 1 May 08:00 and together
        // with 1 May 00:00.
        return threeWay( QDateTime( lhs.toDate(), QTime( 0, 0 ) ), rhs.toDateTime() );
      case QMetaType::QDateTime:
        return threeWay( lhs.toDateTime(), rhs.toDateTime() );
      case QMetaType::QTime:
        return threeWay( lhs.toTime(), rhs.toTime() );
      default:
        break;
    }
  }

  if ( isList( lhs ) && isList( rhs ) )
  {
    // A string list becomes a list of variants here, so the two list types can be compared with
    // each other.
    const QVariantList a = lhs.toList();
    const QVariantList b = rhs.toList();
    const int n = std::min( a.size(), b.size() );
    for ( int i = 0; i < n; ++i )
    {
      // The first unequal pair decides, and elements may be lists themselves: [1, 2] against [1,
      // 3] gives -1. Where one list is the start of the other, the shorter sorts first.
      const int c = orvVariantCompare( a.at( i ), b.at( i ) );
      if ( c != 0 )
        return c;
    }
    return threeWay( a.size(), b.size() );
  }

  // Pairs of different kinds end here too, so a number against a string is compared as text. The
  // collation result may have any size and is reduced to -1, 0 or 1.
  const int c = QString::localeAwareCompare( lhs.toString(), rhs.toString() );
  return c < 0 ? -1 : ( c > 0 ? 1 : 0 );
}

bool orvVariantLessThan( const QVariant &lhs, const QVariant &rhs )
{
  return orvVariantCompare( lhs, rhs ) < 0;
}

bool orvVariantGreaterThan( const QVariant &lhs, const QVariant &rhs )
{
  return orvVariantCompare( lhs, rhs ) > 0;
}

namespace
{
  std::atomic<QString ( * )( const QVariant & )> sForeignRepr { nullptr };
}

void orvSetForeignValueRepr( QString ( *repr )( const QVariant &value ) )
{
  sForeignRepr = repr;
}

QString orvVariantRepr( const QVariant &value )
{
  // Catches typed nulls as well, such as a null date, before the type is looked at.
  if ( !value.isValid() || value.isNull() )
    return QStringLiteral( "None" );
  switch ( value.userType() )
  {
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral( "True" ) : QStringLiteral( "False" );
    case QMetaType::QString:
    {
      QString text = value.toString();
      // Backslashes are doubled first; the other way round, those added before quotes would be
      // doubled too. The text it's becomes 'it\'s'.
      text.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) ).replace( QLatin1Char( '\'' ), QLatin1String( "\\'" ) );
      return QLatin1Char( '\'' ) + text + QLatin1Char( '\'' );
    }
    case QMetaType::QByteArray:
    {
      const QByteArray bytes = value.toByteArray();
      QString text = QStringLiteral( "b'" );
      for ( const char c : bytes )
      {
        // Made unsigned because char may be signed: byte 0xff must be written as \xff and not be
        // taken for a negative number.
        const uchar u = static_cast<uchar>( c );
        if ( u == '\\' || u == '\'' )
          text += QLatin1Char( '\\' ), text += QLatin1Char( c );
        else if ( u >= 0x20 && u < 0x7f )
          text += QLatin1Char( c );
        else
          text += QStringLiteral( "\\x%1" ).arg( u, 2, 16, QLatin1Char( '0' ) );
      }
      return text + QLatin1Char( '\'' );
    }
    case QMetaType::Double:
    case QMetaType::Float:
    {
      // The shortest text that reads back as the number, with a fraction where it has none.
      QString text = QVariant( value.toDouble() ).toString();
      // The number 3 reads "3" and becomes "3.0", which keeps it apart from an integer.
      // Infinities, NaN and texts with an exponent stay as they are.
      if ( std::isfinite( value.toDouble() ) && !text.contains( QLatin1Char( '.' ) ) && !text.contains( QLatin1Char( 'e' ) ) )
        text += QLatin1String( ".0" );
      return text;
    }
    case QMetaType::QDate:
    {
      const QDate d = value.toDate();
      // Parts are written without padding: 1 May 2024 gives datetime.date(2024, 5, 1).
      return QStringLiteral( "datetime.date(%1, %2, %3)" ).arg( d.year() ).arg( d.month() ).arg( d.day() );
    }
    case QMetaType::QTime:
    {
      const QTime t = value.toTime();
      return QStringLiteral( "datetime.time(%1, %2, %3)" ).arg( t.hour() ).arg( t.minute() ).arg( t.second() );
    }
    case QMetaType::QDateTime:
    {
      const QDateTime dt = value.toDateTime();
      return QStringLiteral( "datetime.datetime(%1, %2, %3, %4, %5, %6)" ).arg( dt.date().year() ).arg( dt.date().month() )
             .arg( dt.date().day() ).arg( dt.time().hour() ).arg( dt.time().minute() ).arg( dt.time().second() );
    }
    default:
      break;
  }
  if ( value.userType() >= QMetaType::User )
  {
    // Loaded once, so the pointer tested is the one called even if another thread sets a new hook
    // meanwhile.
    if ( auto repr = sForeignRepr.load() )
    {
      const QString text = repr( value );
      if ( !text.isEmpty() )
        return text;
    }
  }
  const QString text = value.toString();
  // A value without a text form is named by its type, as a map is by <QVariantMap>.
  return text.isEmpty() ? QStringLiteral( "<%1>" ).arg( QString::fromLatin1( value.typeName() ) ) : text;
}
