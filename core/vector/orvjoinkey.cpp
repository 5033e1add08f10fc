/*
 * Turns values into text keys, so that equal values of different types can be matched, and builds
 * the expression that finds a key in a field. The type of the field decides the form of the key,
 * so both steps must be given the same type. A null string means there is no key, while an empty
 * string is a valid one.
 */
#include "vector/orvjoinkey.h"

#include "expressions/orvexpression.h"

#include <cmath>
#include <limits>

namespace
{
  //! A real number as SQLite writes it as text: 15 significant digits, always with a fraction ("5.0", "1.0e+20").
  QString writtenNumber( double number )
  {
    // Adding 0.0 turns negative zero into plain zero. Then 5 gives "5" and becomes "5.0", and 1e20
    // gives "1e+20", where the fraction goes before the exponent.
    QString text = QString::number( number + 0.0, 'g', 15 );
    const int exponent = text.indexOf( QLatin1Char( 'e' ) );
    const QString mantissa = exponent < 0 ? text : text.left( exponent );
    if ( !mantissa.contains( QLatin1Char( '.' ) ) )
      text.insert( exponent < 0 ? text.size() : exponent, QStringLiteral( ".0" ) );
    return text;
  }

  bool isIntegral( QVariant::Type type )
  {
    return type == QVariant::Int || type == QVariant::UInt || type == QVariant::LongLong || type == QVariant::ULongLong;
  }

  bool isTextual( QVariant::Type type )
  {
    // A field of unknown type is compared as text.
    return type == QVariant::String || type == QVariant::Invalid;
  }

  //! The number of \a value for a numeric field: its own, or the number its text reads as.
  bool numberOf( const QVariant &value, double &number, qlonglong &integer, bool &exactInteger )
  {
    exactInteger = false;
    switch ( value.userType() )
    {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::Long:
      case QMetaType::Char:
      case QMetaType::SChar:
        integer = value.toLongLong();
        number = static_cast<double>( integer );
        exactInteger = true;
        return true;
      case QMetaType::UInt:
      case QMetaType::ULongLong:
      case QMetaType::UShort:
      case QMetaType::ULong:
      case QMetaType::UChar:
        // Larger values do not fit a qlonglong, so only the double is filled and exactInteger
        // stays false.
        if ( value.toULongLong() > static_cast<qulonglong>( std::numeric_limits<qlonglong>::max() ) )
        {
          number = static_cast<double>( value.toULongLong() );
          return true;
        }
        integer = value.toLongLong();
        number = static_cast<double>( integer );
        exactInteger = true;
        return true;
      case QMetaType::Bool:
        integer = value.toBool() ? 1 : 0;
        number = integer;
        exactInteger = true;
        return true;
      case QMetaType::Double:
      case QMetaType::Float:
        number = value.toDouble();
        return std::isfinite( number );
      case QMetaType::QString:
      {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first to keep all digits: 9007199254740993 would end in 2 as a
        // double.
        integer = text.toLongLong( &ok );
        if ( ok )
        {
          number = static_cast<double>( integer );
          exactInteger = true;
          return true;
        }
        number = text.toDouble( &ok );
        return ok && std::isfinite( number );
      }
      default:
        return false;
    }
  }
}

QString OrvJoinKey::of( const QVariant &value, QVariant::Type type )
{
  if ( !value.isValid() || value.isNull() )
    return QString();
  if ( isTextual( type ) )
  {
    // A number as SQLite writes it; anything else as its text.
    switch ( value.userType() )
    {
      case QMetaType::Double:
      case QMetaType::Float:
        return std::isfinite( value.toDouble() ) ? writtenNumber( value.toDouble() ) : QString();
      case QMetaType::Bool:
        return value.toBool() ? QStringLiteral( "1" ) : QStringLiteral( "0" );
      default:
      {
        const QString text = value.toString();
        // An empty text must stay distinct from "no key".
        return text.isNull() ? QStringLiteral( "" ) : text;
      }
    }
  }
  if ( isIntegral( type ) || type == QVariant::Double )
  {
    double number = 0;
    qlonglong integer = 0;
    bool exactInteger = false;
    if ( !numberOf( value, number, integer, exactInteger ) )
      return QString();
    if ( exactInteger )
      return QString::number( integer );
    // The bound lies below the qlonglong limit, so the cast is defined. This way 5, 5.0 and " 5.0
    // " share the key "5".
    if ( std::floor( number ) == number && std::fabs( number ) < 9.2e18 )
      return QString::number( static_cast<qlonglong>( number ) );
    // A fraction is no value of an integer field.
    if ( isIntegral( type ) )
      return QString();
    return QVariant( number + 0.0 ).toString();
  }
  QVariant converted = value;
  // Other types compare by the text of the converted value; a value that does not convert has no
  // key.
  if ( !converted.convert( static_cast<int>( type ) ) || converted.isNull() )
    return QString();
  return converted.toString();
}

QString OrvJoinKey::candidates( const QString &field, QVariant::Type type, const QString &key )
{
  if ( key.isNull() )
    return QString();
  const QString column = OrvExpression::quotedColumnRef( field );
  if ( isTextual( type ) )
    return QStringLiteral( "%1 = %2" ).arg( column, OrvExpression::quotedString( key ) );
  // The key goes in unquoted, as a number, so it has to come from of() with a numeric type.
  if ( isIntegral( type ) || type == QVariant::Double )
    return QStringLiteral( "%1 = %2" ).arg( column, key );
  return QString();
}
