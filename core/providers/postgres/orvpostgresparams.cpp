/*
 * Gathers the values of one SQL statement in parallel lists, in the layout libpq takes for bound
 * parameters. Each add call puts a value at the end and returns its placeholder for the SQL text,
 * so the order of the calls sets the numbering.
 */
#include "providers/postgres/orvpostgresparams.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// The five lists must grow together, as one index describes one parameter. The first value gives
// $1, the second $2.
QString OrvPostgresParams::push( const QByteArray &value, bool null, Oid type, int format )
{
  mValues << value;
  mNull << null;
  mTypes << type;
  mLengths << value.size();
  mFormats << format;
  return QStringLiteral( "$%1" ).arg( mValues.size() );
}

QString OrvPostgresParams::addNull( Oid type )
{
  return push( QByteArray(), true, type, 0 );
}

QString OrvPostgresParams::addText( const QString &value, Oid type )
{
  // A null string becomes SQL NULL, while an empty one that is not null stays an empty text.
  if ( value.isNull() )
    return addNull( type );
  if ( value.contains( QChar( 0 ) ) )
  {
    // A text parameter is a C string: a NUL would cut the value short.
    mOk = false;
    mError = QStringLiteral( "a text value holds a NUL character, which the database cannot store" );
  }
  return push( value.toUtf8(), false, type, 0 );
}

QString OrvPostgresParams::addBytes( const QByteArray &value, Oid type )
{
  if ( value.isNull() )
    return addNull( type );
  // Format 1 is binary: the length counts, so zero bytes are allowed here.
  return push( value, false, type, 1 );
}

QString OrvPostgresParams::add( const QVariant &value, Oid type )
{
  if ( !value.isValid() || value.isNull() )
    return addNull( type );
  switch ( value.type() )
  {
    case QVariant::Bool:
      // A type of 0 leaves the choice to the server; here it is replaced by the known type.
      return addText( value.toBool() ? QStringLiteral( "t" ) : QStringLiteral( "f" ), type ? type : Bool );
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::UInt:
    case QVariant::ULongLong:
      return addText( value.toString(), type );
    case QVariant::Double:
      // 17 significant digits bring back the same double when read: 0.1 is sent as
      // 0.10000000000000001.
      return addText( QString::number( value.toDouble(), 'g', 17 ), type );
    case QVariant::Date:
      return addText( value.toDate().toString( Qt::ISODate ), type );
    case QVariant::Time:
      return addText( value.toTime().toString( Qt::ISODateWithMs ), type );
    case QVariant::DateTime:
    {
      // A local time carries the process's offset, so a column with a zone
      // stores the instant it names (a column without one ignores the offset).
      QDateTime dt = value.toDateTime();
      if ( dt.isValid() && dt.timeSpec() == Qt::LocalTime )
        dt.setOffsetFromUtc( dt.offsetFromUtc() );
      return addText( dt.toString( Qt::ISODateWithMs ), type );
    }
    case QVariant::ByteArray:
      return addBytes( value.toByteArray(), type ? type : Bytea );
    default:
      return addText( value.toString(), type );
  }
}

const char *const *OrvPostgresParams::values() const
{
  // The pointers lead into mValues and hold only until the next value is added. A null pointer is
  // how libpq recognises NULL.
  mPointers.resize( mValues.size() );
  for ( int i = 0; i < mValues.size(); ++i )
    mPointers[i] = mNull.at( i ) ? nullptr : mValues.at( i ).constData();
  return mPointers.constData();
}
