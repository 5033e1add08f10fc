/*
 * Describes an attribute field and decides which values it can hold. The description sits in a
 * shared private object, which is copied when a setter changes a field that shares it. Conversion
 * goes through convertCompatible(): nulls, binary data and values already of the right type are
 * settled first, then the field's type picks the route. For integer fields, integers and text
 * travel as a sign and a 64-bit magnitude, while other values go through a double. The overload
 * with an error text calls the plain one and relies on a refused value being left unchanged.
 */
#include "feature/orvfield.h"

#include <cmath>
#include <limits>

#include "runtime/orvvariantutils.h"
#include "types/orvnumberformat.h"

// The payload behind OrvField's QSharedDataPointer, whose QSharedData base supplies the reference
// count. A member added here also needs a place in operator==, or fields that differ only in it
// would compare equal.
class OrvFieldPrivate : public QSharedData
{
  public:
    QString name;
    QVariant::Type type = QVariant::Invalid;
    QString typeName;
    int length = 0;
    int precision = 0;
    QString comment;
    QString alias;
    QString defaultValueExpression;
};

// Alias and default value expression are not parameters; they start empty and are set through
// their setters.
OrvField::OrvField( const QString &name, QVariant::Type type, const QString &typeName, int len, int prec, const QString &comment )
  : d( new OrvFieldPrivate )
{
  d->name = name;
  d->type = type;
  d->typeName = typeName;
  d->length = len;
  d->precision = prec;
  d->comment = comment;
}

// Defaulted here and not in the header, because QSharedDataPointer needs the complete
// OrvFieldPrivate to copy or release it.
OrvField::OrvField( const OrvField &other ) = default;
OrvField &OrvField::operator=( const OrvField &other ) = default;
OrvField::~OrvField() = default;

bool OrvField::operator==( const OrvField &other ) const
{
  return d->name == other.d->name && d->type == other.d->type && d->typeName == other.d->typeName
         && d->length == other.d->length && d->precision == other.d->precision && d->comment == other.d->comment
         && d->alias == other.d->alias && d->defaultValueExpression == other.d->defaultValueExpression;
}

bool OrvField::operator!=( const OrvField &other ) const { return !operator==( other ); }

QString OrvField::name() const { return d->name; }
QString OrvField::displayName() const { return d->alias.isEmpty() ? d->name : d->alias; }
QVariant::Type OrvField::type() const { return d->type; }
QString OrvField::typeName() const { return d->typeName; }
int OrvField::length() const { return d->length; }
int OrvField::precision() const { return d->precision; }
QString OrvField::comment() const { return d->comment; }
QString OrvField::alias() const { return d->alias; }
QString OrvField::defaultValueExpression() const { return d->defaultValueExpression; }

bool OrvField::isNumeric() const
{
  switch ( d->type )
  {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
      return true;
    default:
      return false;
  }
}

// In the setters, d is non-const, so going through it detaches first: other OrvField copies that
// shared the data keep their old values.
void OrvField::setName( const QString &name ) { d->name = name; }
void OrvField::setType( QVariant::Type type ) { d->type = type; }
void OrvField::setTypeName( const QString &typeName ) { d->typeName = typeName; }
void OrvField::setLength( int len ) { d->length = len; }
void OrvField::setPrecision( int precision ) { d->precision = precision; }
void OrvField::setComment( const QString &comment ) { d->comment = comment; }
void OrvField::setAlias( const QString &alias ) { d->alias = alias; }
void OrvField::setDefaultValueExpression( const QString &expression ) { d->defaultValueExpression = expression; }

QString OrvField::displayString( const QVariant &v ) const
{
  if ( v.isNull() )
    return QStringLiteral( "NULL" );
  // A precision of zero or less means no fixed number of decimals, and the value then takes the
  // general text form. So does a value that does not read as a double.
  if ( d->type == QVariant::Double && d->precision > 0 )
  {
    bool ok = false;
    const double value = v.toDouble( &ok );
    if ( ok )
      return QString::number( value, 'f', orvBoundedPrecision( d->precision ) );
  }
  return v.toString();
}

namespace
{
  // Reads a number from a variant of any numeric type or from text.
  bool toNumber( const QVariant &v, double &out )
  {
    bool ok = false;
    // Text is trimmed before it is read. A boolean is refused although Qt could turn it into 0 or
    // 1, and so is NaN; infinity passes and is left to the range checks of the integer types.
    if ( v.type() == QVariant::String )
      out = v.toString().trimmed().toDouble( &ok );
    else if ( v.canConvert<double>() && v.type() != QVariant::Bool )
      out = v.toDouble( &ok );
    return ok && !std::isnan( out );
  }

  // The two failures are kept apart because convertCompatible() treats them differently: TooLarge
  // refuses the value at once, while NoDecimal lets it try toNumber().
  enum class Whole
  {
    NoDecimal, //!< the text is no plain decimal number
    TooLarge,  //!< its magnitude is 2**64 or more
    Taken,
  };

  /**
   * The whole number nearest to the decimal number that text writes
   * ("-12", " 9007199254740993.25", "1.5e3"), halves away from zero, read
   * digit by digit so that every digit counts: its sign and magnitude.
   */
  Whole nearestWhole( const QString &text, bool &negative, quint64 &magnitude )
  {
    const QString s = text.trimmed();
    int i = 0;
    const int n = s.size();
    negative = false;
    if ( i < n && ( s.at( i ) == QLatin1Char( '-' ) || s.at( i ) == QLatin1Char( '+' ) ) )
      negative = s.at( i++ ) == QLatin1Char( '-' );
    // Digits are gathered without the point, whose position is kept apart: "12.75" gives the
    // digits 1275 and point 2. A second point ends the loop and fails the end-of-text check
    // further down.
    QByteArray digits;
    int point = -1;
    for ( ; i < n; ++i )
    {
      const QChar c = s.at( i );
      if ( c >= QLatin1Char( '0' ) && c <= QLatin1Char( '9' ) )
        digits.append( static_cast<char>( c.unicode() ) );
      else if ( c == QLatin1Char( '.' ) && point < 0 )
        point = digits.size();
      else
        break;
    }
    if ( digits.isEmpty() )
      return Whole::NoDecimal;
    // Where the decimal point stands among the digits, after the exponent.
    qint64 scale = point < 0 ? digits.size() : point;
    // The exponent only moves the point: "1.5e3" has the digits 15 and scale 1 + 3 = 4, and the
    // two places past the last digit count as zeros, which gives 1500.
    if ( i < n && ( s.at( i ) == QLatin1Char( 'e' ) || s.at( i ) == QLatin1Char( 'E' ) ) )
    {
      ++i;
      bool down = false;
      if ( i < n && ( s.at( i ) == QLatin1Char( '-' ) || s.at( i ) == QLatin1Char( '+' ) ) )
        down = s.at( i++ ) == QLatin1Char( '-' );
      // Capped at every step, so a very long exponent cannot overflow.
      qint64 exponent = 0;
      const int first = i;
      for ( ; i < n && s.at( i ) >= QLatin1Char( '0' ) && s.at( i ) <= QLatin1Char( '9' ); ++i )
        exponent = std::min<qint64>( exponent * 10 + ( s.at( i ).unicode() - '0' ), 1000000 );
      // An exponent mark needs at least one digit after it, so "1e" is no number.
      if ( i == first )
        return Whole::NoDecimal;
      scale += down ? -exponent : exponent;
    }
    // Anything left over, as in "12abc", means the text is not a plain number.
    if ( i != n )
      return Whole::NoDecimal;
    magnitude = 0;
    const quint64 most = std::numeric_limits<quint64>::max();
    for ( qint64 k = 0; k < scale; ++k )
    {
      const int digit = k < digits.size() ? digits.at( static_cast<int>( k ) ) - '0' : 0;
      // Leading zeros are skipped.
      if ( magnitude == 0 && digit == 0 )
        continue;
      // Tests before multiplying, as unsigned overflow would wrap silently. With
      // 1844674407370955161 gathered so far, a next digit 5 just reaches the maximum
      // 18446744073709551615, while a 6 is refused.
      if ( magnitude > ( most - digit ) / 10 )
        return Whole::TooLarge;
      magnitude = magnitude * 10 + digit;
    }
    // The first digit left out says which way the number rounds.
    if ( scale >= 0 && scale < digits.size() && digits.at( static_cast<int>( scale ) ) >= '5' )
    {
      if ( magnitude == most )
        return Whole::TooLarge;
      ++magnitude;
    }
    return Whole::Taken;
  }

  //! The whole number (sign and magnitude) as a value of an integer type, or false where the type cannot hold it.
  bool wholeOfType( bool negative, quint64 magnitude, QVariant::Type type, QVariant &out )
  {
    // Zero has no sign, so "-0.4", which rounds to zero, still fits an unsigned field.
    if ( magnitude == 0 )
      negative = false;
    const quint64 signedMost = static_cast<quint64>( std::numeric_limits<qlonglong>::max() );
    switch ( type )
    {
      case QVariant::Int:
        // The negative side reaches one further: magnitude 2147483648 fits only with a minus sign.
        if ( magnitude > ( negative ? static_cast<quint64>( std::numeric_limits<int>::max() ) + 1 : static_cast<quint64>( std::numeric_limits<int>::max() ) ) )
          return false;
        out = QVariant( static_cast<int>( negative ? -static_cast<qlonglong>( magnitude ) : static_cast<qlonglong>( magnitude ) ) );
        return true;
      case QVariant::UInt:
        if ( negative || magnitude > std::numeric_limits<uint>::max() )
          return false;
        out = QVariant( static_cast<uint>( magnitude ) );
        return true;
      case QVariant::LongLong:
        // The negation below is done in unsigned arithmetic, since negating a signed value could
        // overflow: 0 - 2**63 is 2**63 again, whose bits read as the lowest qlonglong.
        if ( magnitude > ( negative ? signedMost + 1 : signedMost ) )
          return false;
        // -2**63 is the one magnitude past the positive range.
        out = QVariant( negative ? static_cast<qlonglong>( 0 - magnitude ) : static_cast<qlonglong>( magnitude ) );
        return true;
      case QVariant::ULongLong:
        if ( negative )
          return false;
        out = QVariant( static_cast<qulonglong>( magnitude ) );
        return true;
      default:
        return false;
    }
  }
}

bool OrvField::convertCompatible( QVariant &v ) const
{
  if ( v.isNull() )
  {
    // A field of invalid type turns this into an invalid variant.
    v = QVariant( d->type );
    return true;
  }
  // Binary data is a value of a binary field only, and a binary field holds nothing else.
  if ( d->type != QVariant::Invalid && ( v.type() == QVariant::ByteArray ) != ( d->type == QVariant::ByteArray ) )
    return false;
  // A field without a type takes any value as it is. A value that already has the field's type is
  // changed only by rounding to the precision: 3.14159 with precision 2 becomes 314.159, then 314,
  // then 3.14.
  if ( d->type == QVariant::Invalid || v.type() == d->type )
  {
    if ( d->type == QVariant::Double && d->precision > 0 )
      v = QVariant( std::round( v.toDouble() * std::pow( 10.0, d->precision ) ) / std::pow( 10.0, d->precision ) );
    return true;
  }

  switch ( d->type )
  {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::UInt:
    case QVariant::ULongLong:
    {
      // Integers and text keep every digit (a double would lose those past 2**53).
      bool negative = false;
      quint64 magnitude = 0;
      Whole whole = Whole::NoDecimal;
      if ( v.type() == QVariant::LongLong || v.type() == QVariant::Int )
      {
        const qlonglong x = v.toLongLong();
        negative = x < 0;
        // Subtracting in unsigned arithmetic also works for the lowest qlonglong, whose positive
        // counterpart does not exist as a signed value. For -5 the cast gives 2**64 - 5, and 0
        // minus that is 5.
        magnitude = negative ? 0 - static_cast<quint64>( x ) : static_cast<quint64>( x );
        whole = Whole::Taken;
      }
      else if ( v.type() == QVariant::ULongLong || v.type() == QVariant::UInt )
      {
        magnitude = v.toULongLong();
        whole = Whole::Taken;
      }
      else if ( v.type() == QVariant::String )
        whole = nearestWhole( v.toString(), negative, magnitude );
      if ( whole == Whole::TooLarge )
        return false;
      if ( whole == Whole::Taken )
      {
        // Converted into a separate variant, so that v stays untouched when the type cannot hold
        // the number.
        QVariant c;
        if ( !wholeOfType( negative, magnitude, d->type, c ) )
          return false;
        v = c;
        return true;
      }
      // Reached by doubles, by other types that convert to double and by text that nearestWhole()
      // found to be no plain number.
      double value;
      if ( !toNumber( v, value ) )
        return false;
      // Halves go away from zero, as they do for text: 2.5 becomes 3 and -2.5 becomes -3. Rounding
      // comes before the range check, so 2147483647.4 still fits an Int field.
      value = std::round( value );
      double lo, hi;
      switch ( d->type )
      {
        case QVariant::Int:
          lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
          break;
        case QVariant::UInt:
          lo = 0, hi = std::numeric_limits<unsigned int>::max();
          break;
        case QVariant::ULongLong:
          // The largest double below 2**64. The exact maximum, 2**64 - 1, would round up to 2**64
          // as a double and let through a value that the cast below cannot hold.
          lo = 0, hi = 18446744073709549568.0;
          break;
        default:
          // The upper limit is the largest double below 2**63, for the same reason; the lower one,
          // -2**63, is exact as a double.
          lo = -9223372036854775808.0, hi = 9223372036854774784.0;
          break;
      }
      if ( value < lo || value > hi )
        return false;
      if ( d->type == QVariant::Int )
        v = QVariant( static_cast<int>( value ) );
      else if ( d->type == QVariant::UInt )
        v = QVariant( static_cast<uint>( value ) );
      else if ( d->type == QVariant::ULongLong )
        v = QVariant( static_cast<qulonglong>( value ) );
      else
        v = QVariant( static_cast<qlonglong>( value ) );
      return true;
    }
    case QVariant::Double:
    {
      double value;
      if ( !toNumber( v, value ) )
        return false;
      if ( d->precision > 0 )
        value = std::round( value * std::pow( 10.0, d->precision ) ) / std::pow( 10.0, d->precision );
      v = QVariant( value );
      return true;
    }
    case QVariant::String:
    {
      if ( !v.canConvert<QString>() )
        return false;
      v = QVariant( v.toString() );
      return true;
    }
    default:
    {
      // QVariant::convert() changes the variant even when it fails, so it works on a copy.
      QVariant c( v );
      if ( !c.convert( d->type ) )
        return false;
      v = c;
      return true;
    }
  }
}

namespace
{
  // What a value of a field of type is, as a refusal says it.
  QString kindOf( QVariant::Type type )
  {
    // The phrases carry their article because they end the sentence "... is not ...". A field of
    // invalid type does not get here, as convertCompatible() refuses nothing for it.
    switch ( type )
    {
      case QVariant::Int:
        return QStringLiteral( "a 32-bit integer" );
      case QVariant::UInt:
        return QStringLiteral( "an unsigned 32-bit integer" );
      case QVariant::LongLong:
        return QStringLiteral( "a 64-bit integer" );
      case QVariant::ULongLong:
        return QStringLiteral( "an unsigned 64-bit integer" );
      case QVariant::Double:
        return QStringLiteral( "a number" );
      case QVariant::String:
        return QStringLiteral( "text" );
      case QVariant::Bool:
        return QStringLiteral( "a boolean" );
      case QVariant::Date:
        return QStringLiteral( "a date" );
      case QVariant::Time:
        return QStringLiteral( "a time" );
      case QVariant::DateTime:
        return QStringLiteral( "a date and time" );
      case QVariant::ByteArray:
        return QStringLiteral( "binary data" );
      default:
        return QStringLiteral( "a value of type %1" ).arg( QString::fromLatin1( QVariant::typeToName( type ) ) );
    }
  }
}

bool OrvField::convertCompatible( QVariant &v, QString *error ) const
{
  if ( convertCompatible( v ) )
    return true;
  // The value is still the one passed in, so the message shows what was refused. One arg() call
  // with all three texts fills the places at once; chained calls would also replace a "%2" that
  // happens to stand in the field's name.
  if ( error )
    *error = QStringLiteral( "field %1: %2 is not %3" ).arg( d->name, orvVariantRepr( v ), kindOf( d->type ) );
  return false;
}
