#include "feature/orvfield.h"

#include <cmath>
#include <limits>

#include "runtime/orvvariantutils.h"
#include "types/orvnumberformat.h"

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
    if ( v.type() == QVariant::String )
      out = v.toString().trimmed().toDouble( &ok );
    else if ( v.canConvert<double>() && v.type() != QVariant::Bool )
      out = v.toDouble( &ok );
    return ok && !std::isnan( out );
  }
}

bool OrvField::convertCompatible( QVariant &v ) const
{
  if ( v.isNull() )
  {
    v = QVariant( d->type );
    return true;
  }
  // Binary data is a value of a binary field only, and a binary field holds nothing else.
  if ( d->type != QVariant::Invalid && ( v.type() == QVariant::ByteArray ) != ( d->type == QVariant::ByteArray ) )
    return false;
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
      double value;
      if ( !toNumber( v, value ) )
        return false;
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
          lo = 0, hi = 18446744073709549568.0;
          break;
        default:
          lo = -9223372036854775808.0, hi = 9223372036854774784.0;
          break;
      }
      if ( value < lo || value > hi )
        return false;
      // Whole numbers given as integers keep every digit.
      if ( v.type() == QVariant::LongLong || v.type() == QVariant::Int || v.type() == QVariant::ULongLong || v.type() == QVariant::UInt )
      {
        QVariant c( v );
        if ( !c.convert( d->type ) )
          return false;
        v = c;
        return true;
      }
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
  if ( error )
    *error = QStringLiteral( "field %1: %2 is not %3" ).arg( d->name, orvVariantRepr( v ), kindOf( d->type ) );
  return false;
}
