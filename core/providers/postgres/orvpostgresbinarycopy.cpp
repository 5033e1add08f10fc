#include "providers/postgres/orvpostgresbinarycopy.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
  //! Days of 2000-01-01, the server's epoch of dates and times.
  const qint64 EPOCH_JULIAN_DAY = 2451545;
  const qint64 USECS_PER_DAY = Q_INT64_C( 86400000000 );

  bool toInteger( const QVariant &value, qint64 min, qint64 max, qint64 &out )
  {
    bool ok = false;
    if ( value.type() == QVariant::Double )
    {
      const double d = value.toDouble();
      ok = std::isfinite( d ) && d >= double( min ) && d <= double( max ) && d == std::floor( d );
      out = ok ? qint64( d ) : 0;
      return ok;
    }
    if ( value.type() == QVariant::ULongLong )
    {
      const qulonglong u = value.toULongLong();
      out = qint64( u );
      return u <= qulonglong( max );
    }
    out = value.toLongLong( &ok );
    if ( !ok && value.type() == QVariant::String )
    {
      // "12.0" is a whole number too.
      const double d = value.toString().trimmed().toDouble( &ok );
      ok = ok && std::isfinite( d ) && d == std::floor( d ) && d >= double( min ) && d <= double( max );
      out = ok ? qint64( d ) : 0;
    }
    return ok && out >= min && out <= max;
  }

  qint64 usecsOfTime( const QTime &t )
  {
    return qint64( t.msecsSinceStartOfDay() ) * 1000;
  }
}

OrvPostgresBinaryCopy::OrvPostgresBinaryCopy()
{
  static const char signature[] = "PGCOPY\n\377\r\n";
  mBuffer.append( signature, 11 );  // with its NUL
  put32( 0 );  // flags
  put32( 0 );  // header extension length
}

void OrvPostgresBinaryCopy::put16( qint16 v )
{
  const qint16 be = qToBigEndian( v );
  mBuffer.append( reinterpret_cast<const char *>( &be ), 2 );
}

void OrvPostgresBinaryCopy::put32( qint32 v )
{
  const qint32 be = qToBigEndian( v );
  mBuffer.append( reinterpret_cast<const char *>( &be ), 4 );
}

void OrvPostgresBinaryCopy::put64( qint64 v )
{
  const qint64 be = qToBigEndian( v );
  mBuffer.append( reinterpret_cast<const char *>( &be ), 8 );
}

void OrvPostgresBinaryCopy::beginRow( int columns )
{
  put16( qint16( columns ) );
}

void OrvPostgresBinaryCopy::addNull()
{
  put32( -1 );
}

void OrvPostgresBinaryCopy::addBytes( const QByteArray &bytes )
{
  put32( bytes.size() );
  mBuffer.append( bytes );
}

void OrvPostgresBinaryCopy::finish()
{
  put16( -1 );
}

QByteArray OrvPostgresBinaryCopy::take()
{
  QByteArray out;
  out.swap( mBuffer );
  return out;
}

bool OrvPostgresBinaryCopy::add( const QVariant &value, Kind kind, QString &error )
{
  auto refuse = [&]( const char *what ) {
    error = QStringLiteral( "the value '%1' is no %2" ).arg( value.toString().left( 40 ), QLatin1String( what ) );
    return false;
  };
  switch ( kind )
  {
    case Int2:
    case Int4:
    case Int8:
    {
      static const qint64 mins[] = { std::numeric_limits<qint16>::min(), std::numeric_limits<qint32>::min(), std::numeric_limits<qint64>::min() };
      static const qint64 maxs[] = { std::numeric_limits<qint16>::max(), std::numeric_limits<qint32>::max(), std::numeric_limits<qint64>::max() };
      static const char *names[] = { "smallint", "integer", "bigint" };
      qint64 v = 0;
      if ( !toInteger( value, mins[kind - Int2], maxs[kind - Int2], v ) )
        return refuse( names[kind - Int2] );
      if ( kind == Int2 )
      {
        put32( 2 );
        put16( qint16( v ) );
      }
      else if ( kind == Int4 )
      {
        put32( 4 );
        put32( qint32( v ) );
      }
      else
      {
        put32( 8 );
        put64( v );
      }
      return true;
    }
    case Float4:
    case Float8:
    {
      bool ok = false;
      const double d = value.toDouble( &ok );
      if ( !ok )
        return refuse( "number" );
      if ( kind == Float4 )
      {
        const float f = float( d );
        quint32 bits;
        std::memcpy( &bits, &f, 4 );
        put32( 4 );
        put32( qint32( bits ) );
      }
      else
      {
        quint64 bits;
        std::memcpy( &bits, &d, 8 );
        put32( 8 );
        put64( qint64( bits ) );
      }
      return true;
    }
    case Numeric:
    {
      QString text;
      if ( value.type() == QVariant::Double )
      {
        const double d = value.toDouble();
        // Seventeen significant digits give the double back exactly.
        text = std::isfinite( d ) ? QString::number( d, 'g', 17 ) : QString();
      }
      else
        text = value.toString().trimmed();
      const QByteArray bytes = numeric( text );
      if ( bytes.isEmpty() )
        return refuse( "decimal number" );
      addBytes( bytes );
      return true;
    }
    case Text:
    {
      const QString s = value.toString();
      if ( s.contains( QChar( 0 ) ) )
      {
        error = QStringLiteral( "a text value holds a NUL character" );
        return false;
      }
      addBytes( s.toUtf8() );
      return true;
    }
    case Bool:
    {
      bool b = false;
      switch ( value.type() )
      {
        case QVariant::Bool:
          b = value.toBool();
          break;
        case QVariant::String:
        {
          const QString s = value.toString().trimmed().toLower();
          if ( s == QLatin1String( "t" ) || s == QLatin1String( "true" ) || s == QLatin1String( "1" ) || s == QLatin1String( "yes" ) )
            b = true;
          else if ( !( s == QLatin1String( "f" ) || s == QLatin1String( "false" ) || s == QLatin1String( "0" ) || s == QLatin1String( "no" ) ) )
            return refuse( "boolean" );
          break;
        }
        default:
        {
          qint64 v = 0;
          if ( !toInteger( value, 0, 1, v ) )
            return refuse( "boolean" );
          b = v;
        }
      }
      put32( 1 );
      mBuffer.append( char( b ? 1 : 0 ) );
      return true;
    }
    case Date:
    {
      const QDate d = value.type() == QVariant::DateTime ? value.toDateTime().date() : value.toDate();
      if ( !d.isValid() )
        return refuse( "date" );
      put32( 4 );
      put32( qint32( d.toJulianDay() - EPOCH_JULIAN_DAY ) );
      return true;
    }
    case Time:
    {
      const QTime t = value.type() == QVariant::DateTime ? value.toDateTime().time() : value.toTime();
      if ( !t.isValid() )
        return refuse( "time" );
      put32( 8 );
      put64( usecsOfTime( t ) );
      return true;
    }
    case Timestamp:
    {
      // The date and time as written (the column keeps no time zone).
      const QDateTime dt = value.type() == QVariant::Date ? QDateTime( value.toDate(), QTime( 0, 0 ) ) : value.toDateTime();
      if ( !dt.isValid() )
        return refuse( "date and time" );
      put32( 8 );
      put64( ( dt.date().toJulianDay() - EPOCH_JULIAN_DAY ) * USECS_PER_DAY + usecsOfTime( dt.time() ) );
      return true;
    }
    case TimestampTz:
    {
      QDateTime dt = value.type() == QVariant::Date ? QDateTime( value.toDate(), QTime( 0, 0 ) ) : value.toDateTime();
      if ( !dt.isValid() )
        return refuse( "date and time" );
      dt = dt.toUTC();
      put32( 8 );
      put64( ( dt.date().toJulianDay() - EPOCH_JULIAN_DAY ) * USECS_PER_DAY + usecsOfTime( dt.time() ) );
      return true;
    }
    case Bytea:
    case Geometry:
      addBytes( value.toByteArray() );
      return true;
  }
  return false;
}

QByteArray OrvPostgresBinaryCopy::numeric( const QString &decimal )
{
  // [sign] digits [. digits] [e [sign] digits]
  QString s = decimal.trimmed();
  bool negative = false;
  if ( s.startsWith( QLatin1Char( '-' ) ) || s.startsWith( QLatin1Char( '+' ) ) )
  {
    negative = s.at( 0 ) == QLatin1Char( '-' );
    s = s.mid( 1 );
  }
  int exponent = 0;
  const int e = s.indexOf( QLatin1Char( 'e' ), 0, Qt::CaseInsensitive );
  if ( e >= 0 )
  {
    bool ok = false;
    exponent = s.mid( e + 1 ).toInt( &ok );
    if ( !ok || std::abs( exponent ) > 100000 )
      return QByteArray();
    s.truncate( e );
  }
  const int dot = s.indexOf( QLatin1Char( '.' ) );
  QString intPart = dot < 0 ? s : s.left( dot );
  QString fracPart = dot < 0 ? QString() : s.mid( dot + 1 );
  if ( intPart.isEmpty() && fracPart.isEmpty() )
    return QByteArray();
  for ( const QString &part : { intPart, fracPart } )
    for ( QChar c : part )
      if ( !c.isDigit() || c.unicode() > '9' )
        return QByteArray();
  // Move the decimal point by the exponent.
  if ( exponent > 0 )
  {
    fracPart += QString( exponent, QLatin1Char( '0' ) );
    intPart += fracPart.left( exponent );
    fracPart = fracPart.mid( exponent );
  }
  else if ( exponent < 0 )
  {
    intPart = QString( -exponent, QLatin1Char( '0' ) ) + intPart;
    fracPart = intPart.right( -exponent ) + fracPart;
    intPart.chop( -exponent );
  }
  const int dscale = fracPart.size();
  // Base-10000 digits, grouped from the decimal point.
  if ( intPart.size() % 4 )
    intPart = QString( 4 - intPart.size() % 4, QLatin1Char( '0' ) ) + intPart;
  if ( fracPart.size() % 4 )
    fracPart += QString( 4 - fracPart.size() % 4, QLatin1Char( '0' ) );
  const QString all = intPart + fracPart;
  QVector<qint16> digits;
  for ( int i = 0; i < all.size(); i += 4 )
    digits << qint16( all.midRef( i, 4 ).toInt() );
  int weight = intPart.size() / 4 - 1;
  while ( !digits.isEmpty() && digits.first() == 0 )
  {
    digits.removeFirst();
    --weight;
  }
  while ( !digits.isEmpty() && digits.last() == 0 )
    digits.removeLast();
  if ( digits.isEmpty() )
  {
    weight = 0;
    negative = false;
  }
  if ( dscale > 0x3FFF || weight > 0x7FFF || weight < -0x8000 || digits.size() > 0x7FFF )
    return QByteArray();
  OrvPostgresBinaryCopy out;
  out.mBuffer.clear();
  out.put16( qint16( digits.size() ) );
  out.put16( qint16( weight ) );
  out.put16( negative ? qint16( 0x4000 ) : qint16( 0 ) );
  out.put16( qint16( dscale ) );
  for ( qint16 d : digits )
    out.put16( d );
  return out.mBuffer;
}
