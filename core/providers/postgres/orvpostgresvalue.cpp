/*
 * Converts PostgreSQL column values to QVariant and maps column types to field types. The three
 * switches depend on each other: readsBinary() settles how a column is fetched, variantType() what
 * field it becomes, and decode() reads the bytes accordingly, so a new type has to be considered
 * in all of them. Fixed-size values are checked for length first, and a wrong length gives a null
 * of the matching type.
 */
#include "providers/postgres/orvpostgresvalue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace
{
  // The binary format counts dates and times from 2000-01-01.
  const qint64 sEpochJulianDay = QDate( 2000, 1, 1 ).toJulianDay();
}

qint64 OrvPostgresValue::readInt64( const char *data )
{
  // Reads eight bytes without checking, so the caller tests the length first; the pointer need not
  // be aligned.
  return qFromBigEndian<qint64>( data );
}

qint32 OrvPostgresValue::readInt32( const char *data )
{
  return qFromBigEndian<qint32>( data );
}

bool OrvPostgresValue::readsBinary( Oid type )
{
  // NumericOid is left out on purpose of the format: such a column is fetched as text, and
  // decode() parses the number from it.
  switch ( type )
  {
    case BoolOid:
    case ByteaOid:
    case NameOid:
    case Int8Oid:
    case Int2Oid:
    case Int4Oid:
    case TextOid:
    case OidOid:
    case Float4Oid:
    case Float8Oid:
    case BpcharOid:
    case VarcharOid:
    case DateOid:
    case TimeOid:
    case TimestampOid:
    case TimestampTzOid:
      return true;
    default:
      return false;
  }
}

QVariant::Type OrvPostgresValue::variantType( Oid type )
{
  switch ( type )
  {
    case BoolOid:
      return QVariant::Bool;
    case ByteaOid:
      return QVariant::ByteArray;
    case Int2Oid:
    case Int4Oid:
      return QVariant::Int;
    // An oid is an unsigned 32-bit number, so values above 2147483647 would not fit an Int field.
    case Int8Oid:
    case OidOid:
      return QVariant::LongLong;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
      return QVariant::Double;
    case DateOid:
      return QVariant::Date;
    case TimeOid:
      return QVariant::Time;
    case TimestampOid:
    case TimestampTzOid:
      return QVariant::DateTime;
    default:
      return QVariant::String;
  }
}

QVariant OrvPostgresValue::decode( Oid type, const char *data, int length, QVariant::Type fieldType )
{
  switch ( type )
  {
    case BoolOid:
      return length == 1 ? QVariant( data[0] != 0 ) : QVariant( QVariant::Bool );
    case ByteaOid:
      return QByteArray( data, length );
    case Int2Oid:
      return length == 2 ? QVariant( int( qFromBigEndian<qint16>( data ) ) ) : QVariant( QVariant::Int );
    case Int4Oid:
      return length == 4 ? QVariant( int( readInt32( data ) ) ) : QVariant( QVariant::Int );
    case OidOid:
      return length == 4 ? QVariant( qlonglong( qFromBigEndian<quint32>( data ) ) ) : QVariant( QVariant::LongLong );
    case Int8Oid:
      return length == 8 ? QVariant( qlonglong( readInt64( data ) ) ) : QVariant( QVariant::LongLong );
    case Float4Oid:
    {
      if ( length != 4 )
        return QVariant( QVariant::Double );
      // The bytes are swapped as an integer and then copied into the float, since a swapped
      // pattern should not pass through a float variable.
      const quint32 bits = qFromBigEndian<quint32>( data );
      float f;
      std::memcpy( &f, &bits, 4 );
      return double( f );
    }
    case Float8Oid:
    {
      if ( length != 8 )
        return QVariant( QVariant::Double );
      const quint64 bits = qFromBigEndian<quint64>( data );
      double d;
      std::memcpy( &d, &bits, 8 );
      return d;
    }
    case DateOid:
      if ( length != 4 )
        return QVariant( QVariant::Date );
      // The value is a signed day count: 31 gives 2000-02-01 and -1 gives 1999-12-31.
      return QDate::fromJulianDay( sEpochJulianDay + readInt32( data ) );
    case TimeOid:
      if ( length != 8 )
        return QVariant( QVariant::Time );
      // Microseconds since midnight become milliseconds, so 3600000000 gives 01:00 and finer
      // digits are dropped.
      return QTime::fromMSecsSinceStartOfDay( int( readInt64( data ) / 1000 ) );
    case TimestampOid:
    case TimestampTzOid:
    {
      if ( length != 8 )
        return QVariant( QVariant::DateTime );
      const qint64 us = readInt64( data );
      // infinity and -infinity have no date: read as null.
      if ( us == std::numeric_limits<qint64>::max() || us == std::numeric_limits<qint64>::min() )
        return QVariant( QVariant::DateTime );
      // Moves the count from 2000 to the Unix epoch, 10957 days or 946684800000 ms earlier. A
      // value of 1500000 microseconds gives 946684801500, which is 2000-01-01 00:00:01.5.
      const qint64 msecs = ( sEpochJulianDay - QDate( 1970, 1, 1 ).toJulianDay() ) * 86400000LL + us / 1000;
      const QDateTime utc = QDateTime::fromMSecsSinceEpoch( msecs, Qt::UTC );
      // A timestamp with time zone is an instant (in UTC); one without is a wall-clock time.
      return type == TimestampTzOid ? utc : QDateTime( utc.date(), utc.time() );
    }
    default:
    {
      // Text (or a column selected as text).
      const QString text = QString::fromUtf8( data, length );
      // This is how a numeric column gets its number: "12.50" becomes 12.5, and text that does not
      // parse becomes a null double.
      if ( fieldType == QVariant::Double )
      {
        bool ok = false;
        const double d = text.toDouble( &ok );
        return ok ? QVariant( d ) : QVariant( QVariant::Double );
      }
      return text;
    }
  }
}
