/*
 * Carries data between GDAL/OGR's C interface and the program's own fields, values, geometries and
 * coordinate systems, in both directions. For reading, readFields() turns a layer definition into
 * fields, and readFeature() then fills a feature through readValue() and readGeometry(), with
 * variantType() deciding the value type on both paths. For writing, createFieldDefn() settles on a
 * type the driver can create, writeValue() converts and range-checks a value into an OGR feature,
 * and storeFeature() checks its text before handing it to the layer. Failures are collected by
 * OrvOgrErrorTrap, which hooks GDAL's error handler stack for the length of a scope. The last
 * functions reach the SQLite connection beneath a data set. OGR handles returned by the create
 * functions belong to the caller.
 */
#include "providers/orvogrutils.h"

#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonsurfaces.h"
#include "geometry/orvpolygonv2.h"
#include "geometry/orvsimplegeometrybuilder.h"
#include "runtime/orvvariantutils.h"

#include <QDate>
#include <QMap>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <cpl_conv.h>
#include <sqlite3.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "runtime/orvsqlitebusywait.h"
#include "runtime/orvthreadwait.h"

// Meant to live on the stack around the OGR calls it watches: GDAL keeps the pointer to this
// object as the handler's user data until the destructor pops it. GDAL's handler stack belongs to
// the calling thread, so errors raised on other threads do not arrive here.
OrvOgrErrorTrap::OrvOgrErrorTrap()
{
  CPLPushErrorHandlerEx( handle, this );
  // Without the reset, message() could return an error left over from a call made before the trap
  // was set.
  CPLErrorReset();
}

// A static function, as GDAL calls it through a C function pointer; the trap it works for comes
// back through the user data given to CPLPushErrorHandlerEx().
void CPL_STDCALL OrvOgrErrorTrap::handle( CPLErr type, CPLErrorNum, const char *message )
{
  // Kept off the console; the first failure is remembered.
  OrvOgrErrorTrap *trap = static_cast<OrvOgrErrorTrap *>( CPLGetErrorHandlerUserData() );
  // Warnings and debug messages rank below CE_Failure and are dropped here. A later failure does
  // not overwrite the first, since it is often only a consequence of it.
  if ( trap && type >= CE_Failure && trap->mFirstFailure.isEmpty() )
    trap->mFirstFailure = QString::fromUtf8( message ? message : "" );
}

// Prefers the first failure to the last error. If a write fails with "disk full" and the closing
// then fails with "cannot close", this gives "disk full" where message() gives "cannot close".
// With no failure caught it falls back to message(), which may be a warning.
QString OrvOgrErrorTrap::cause() const
{
  return mFirstFailure.isEmpty() ? message() : mFirstFailure;
}

// Pops whatever handler is on top, so nested traps must end in the reverse order of their
// creation, as scopes do by themselves.
OrvOgrErrorTrap::~OrvOgrErrorTrap()
{
  CPLPopErrorHandler();
}

// Reads GDAL's last error state rather than what handle() kept, so it can return a warning as
// well, and a later error replaces an earlier one. Empty when no error was raised since the trap
// began.
QString OrvOgrErrorTrap::message() const
{
  return CPLGetLastErrorType() == CE_None ? QString() : QString::fromUtf8( CPLGetLastErrorMsg() );
}

namespace OrvOgrUtils
{

// May be called before any use of OGR and as often as wanted: the drivers are registered only
// while GDAL has none.
void registerDrivers()
{
  static std::mutex lock;
  // The count and the registration have to be one step, or two threads could both see zero drivers
  // and both register them.
  std::lock_guard<std::mutex> guard( lock );
  if ( GDALGetDriverCount() == 0 )
    GDALAllRegister();
}

// Only the Boolean subtype changes the result; other subtypes keep the type of their base, so a
// 16-bit integer is an Int. The three numeric list types all become QVariant::List, which loses
// the element type: readFields() keeps it in the type name, where createFieldDefn() looks for it.
QVariant::Type variantType( OGRFieldType type, OGRFieldSubType subType )
{
  switch ( type )
  {
    case OFTInteger:
      return subType == OFSTBoolean ? QVariant::Bool : QVariant::Int;
    case OFTInteger64:
      return QVariant::LongLong;
    case OFTReal:
      return QVariant::Double;
    case OFTDate:
      return QVariant::Date;
    case OFTTime:
      return QVariant::Time;
    case OFTDateTime:
      return QVariant::DateTime;
    case OFTBinary:
      return QVariant::ByteArray;
    case OFTStringList:
      return QVariant::StringList;
    case OFTIntegerList:
    case OFTInteger64List:
    case OFTRealList:
      return QVariant::List;
    default:
      return QVariant::String;
  }
}

// Fields come out in OGR's order, so the position of a field here is its OGR index in this
// definition. A null definition gives no fields.
OrvFields readFields( OGRFeatureDefnH defn )
{
  OrvFields fields;
  const int count = defn ? OGR_FD_GetFieldCount( defn ) : 0;
  for ( int i = 0; i < count; ++i )
  {
    OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, i );
    const OGRFieldType type = OGR_Fld_GetType( fd );
    const OGRFieldSubType sub = OGR_Fld_GetSubType( fd );
    // The type name holds what the variant type cannot: "Integer64List" and "RealList" are both
    // QVariant::List but stay apart by name. A subtype's name, when there is one, takes the place
    // of the base type's.
    QString typeName = QString::fromUtf8( OGR_GetFieldTypeName( type ) );
    if ( sub != OFSTNone )
      typeName = QString::fromUtf8( OGR_GetFieldSubTypeName( sub ) );
    OrvField field( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ), variantType( type, sub ), typeName,
                    OGR_Fld_GetWidth( fd ), OGR_Fld_GetPrecision( fd ) );
    const char *alias = OGR_Fld_GetAlternativeNameRef( fd );
    if ( alias && *alias )
      field.setAlias( QString::fromUtf8( alias ) );
    fields.append( field );
  }
  return fields;
}

namespace
{
  // Whether the driver's list of field types (or subtypes) it creates names name.
  bool driverCreates( GDALDriverH driver, const char *item, const char *name )
  {
    // Whole words are compared, so a driver that lists only "Integer64" does not count as creating
    // "Integer". A driver without the metadata item gives an empty list and the answer false.
    const QStringList names = QString::fromUtf8( GDALGetMetadataItem( driver, item, nullptr ) ).split( ' ', Qt::SkipEmptyParts );
    return names.contains( QString::fromLatin1( name ) );
  }

  // The type of a field of \a type as the driver creates it: the type
  // itself where the driver says it creates it; else a type that holds
  // the same values (a 64-bit integer as a real, as text where the
  // driver makes no reals; a list, a date or a time as text). A driver
  // that names no types of its own takes a 64-bit integer as a real too,
  // as its reader would guess a narrower type from the text.
  OGRFieldType creatableType( GDALDriverH driver, OGRFieldType type )
  {
    // With no driver to ask, the type is kept as it is.
    if ( !driver )
      return type;
    const char *declared = GDALGetMetadataItem( driver, GDAL_DMD_CREATIONFIELDDATATYPES, nullptr );
    if ( !declared || !*declared )
      return type == OFTInteger64 ? OFTReal : type;
    if ( driverCreates( driver, GDAL_DMD_CREATIONFIELDDATATYPES, OGR_GetFieldTypeName( type ) ) )
      return type;
    // Reached only for a type missing from the driver's own list. With "Integer Real String" a
    // 64-bit integer becomes a Real, with "Integer String" it becomes a String, and a Date becomes
    // a String in both cases.
    switch ( type )
    {
      case OFTInteger64:
        return driverCreates( driver, GDAL_DMD_CREATIONFIELDDATATYPES, "Real" ) ? OFTReal : OFTString;
      case OFTInteger64List:
        return driverCreates( driver, GDAL_DMD_CREATIONFIELDDATATYPES, "RealList" ) ? OFTRealList : OFTString;
      case OFTBinary:
        // Binary data is no text: the driver refuses the field, as it says.
        return type;
      default:
        return OFTString;
    }
  }
}

// Maps the field to an OGR type first, then adapts it to what the driver can create. The caller
// owns the definition returned and destroys it. A variant type with no OGR counterpart gives null,
// so the result has to be checked before use.
OGRFieldDefnH createFieldDefn( const OrvField &field, GDALDriverH driver )
{
  OGRFieldType type;
  OGRFieldSubType sub = OFSTNone;
  int width = field.length(), precision = field.precision();
  switch ( field.type() )
  {
    case QVariant::Bool:
      type = OFTInteger;
      sub = OFSTBoolean;
      // Width and precision are cleared for types whose size is fixed by the type itself, so that
      // a length carried over from another source does not reach the driver.
      width = precision = 0;
      break;
    case QVariant::Int:
    case QVariant::UInt:
      type = OFTInteger;
      precision = 0;
      break;
    case QVariant::LongLong:
    case QVariant::ULongLong:
      type = OFTInteger64;
      precision = 0;
      break;
    case QVariant::Double:
      type = OFTReal;
      break;
    case QVariant::Date:
      type = OFTDate;
      width = precision = 0;
      break;
    case QVariant::Time:
      type = OFTTime;
      width = precision = 0;
      break;
    case QVariant::DateTime:
      type = OFTDateTime;
      width = precision = 0;
      break;
    case QVariant::ByteArray:
      type = OFTBinary;
      width = precision = 0;
      break;
    case QVariant::StringList:
      type = OFTStringList;
      width = precision = 0;
      break;
    case QVariant::List:
    {
      // The list's element type, as the field's type name tells it.
      const QString name = field.typeName().toLower();
      // "integer64" has to be tested before "integer", as "integer64list" contains both. A name
      // with neither gives a list of reals, which can hold whole numbers too.
      type = name.contains( QLatin1String( "integer64" ) ) ? OFTInteger64List
             : name.contains( QLatin1String( "integer" ) ) ? OFTIntegerList : OFTRealList;
      width = precision = 0;
      break;
    }
    case QVariant::String:
    case QVariant::Char:
      type = OFTString;
      precision = 0;
      break;
    default:
      return nullptr;
  }
  const OGRFieldType created = creatableType( driver, type );
  // A 64-bit integer stored as a real keeps its width: length 10 becomes a Real of width 10 and
  // precision 0. Where it becomes text the width is dropped, and a subtype such as Boolean goes as
  // well, since it belongs to the type that was replaced.
  if ( created != type )
  {
    // The width and precision of the field's own type do not bound the other's.
    if ( created != OFTReal || type != OFTInteger64 )
      width = 0;
    precision = 0;
    sub = OFSTNone;
    type = created;
  }
  // The subtype is dropped only when the driver publishes a list of subtypes that lacks it. A
  // driver without such a list is still given the subtype.
  if ( sub != OFSTNone && driver && GDALGetMetadataItem( driver, GDAL_DMD_CREATIONFIELDDATASUBTYPES, nullptr )
       && !driverCreates( driver, GDAL_DMD_CREATIONFIELDDATASUBTYPES, OGR_GetFieldSubTypeName( sub ) ) )
    sub = OFSTNone;
  OGRFieldDefnH fd = OGR_Fld_Create( field.name().toUtf8().constData(), type );
  OGR_Fld_SetSubType( fd, sub );
  // OGR takes a width of 0 as "no limit", which a new definition already has, so only positive
  // values are set.
  if ( width > 0 )
    OGR_Fld_SetWidth( fd, width );
  if ( precision > 0 )
    OGR_Fld_SetPrecision( fd, precision );
  if ( !field.alias().isEmpty() )
    OGR_Fld_SetAlternativeName( fd, field.alias().toUtf8().constData() );
  return fd;
}

namespace
{
  QDateTime readDateTime( OGRFeatureH feature, int i )
  {
    int year, month, day, hour, minute, tz;
    float second;
    if ( !OGR_F_GetFieldAsDateTimeEx( feature, i, &year, &month, &day, &hour, &minute, &second, &tz ) )
      return QDateTime();
    // OGR gives the seconds as one float, split here into whole seconds and rounded milliseconds:
    // 12.345 gives 12 and 345. For 59.9996 the rounding reaches 1000, which QTime would refuse as
    // invalid, hence the cap at 999.
    const int whole = static_cast<int>( second );
    const int msec = static_cast<int>( ( second - whole ) * 1000 + 0.5 );
    const QTime time( hour, minute, whole, std::min( msec, 999 ) );
    const QDate date( year, month, day );
    // OGR's zone flag: 0 unknown, 1 local time, 100 UTC, 100 + n quarter hours off UTC.
    if ( tz == 100 )
      return QDateTime( date, time, Qt::UTC );
    // A flag of 122 is 22 quarter hours, so 22 * 15 * 60 = 19800 seconds, or +05:30. writeValue()
    // computes the same flag the other way round.
    if ( tz > 1 )
      return QDateTime( date, time, Qt::OffsetFromUTC, ( tz - 100 ) * 15 * 60 );
    // The flags 0 (unknown) and 1 (local) both end here and are taken as local time.
    return QDateTime( date, time );
  }
}

// Takes OGR's typed getter when the wanted type matches what the field holds; otherwise the case
// breaks out of the switch and the value is converted from OGR's text. A missing value is a null
// variant that still carries the wanted type, so callers can rely on the type even without a
// value.
QVariant readValue( OGRFeatureH feature, int i, QVariant::Type type )
{
  // A negative index stands for a field with no OGR counterpart, as readFeature() passes it; OGR
  // must not be asked about it. Unset and null are treated alike.
  if ( i < 0 || !OGR_F_IsFieldSetAndNotNull( feature, i ) )
    return QVariant( type );
  OGRFieldDefnH fd = OGR_F_GetFieldDefnRef( feature, i );
  const OGRFieldType ogrType = OGR_Fld_GetType( fd );
  switch ( ogrType )
  {
    case OFTInteger:
      if ( type == QVariant::Bool )
        return QVariant( OGR_F_GetFieldAsInteger( feature, i ) != 0 );
      if ( type == QVariant::Int )
        return QVariant( OGR_F_GetFieldAsInteger( feature, i ) );
      break;
    case OFTInteger64:
      if ( type == QVariant::LongLong )
        return QVariant( static_cast<qlonglong>( OGR_F_GetFieldAsInteger64( feature, i ) ) );
      break;
    case OFTReal:
      if ( type == QVariant::Double )
        return QVariant( OGR_F_GetFieldAsDouble( feature, i ) );
      break;
    case OFTString:
      if ( type == QVariant::String )
        return QVariant( QString::fromUtf8( OGR_F_GetFieldAsString( feature, i ) ) );
      break;
    case OFTDate:
    case OFTTime:
    case OFTDateTime:
    {
      // One read serves all three types. A value of a time field need not have a valid date, which
      // makes the whole QDateTime invalid, so for Date and Time the matching part is checked
      // instead of the whole.
      const QDateTime dt = readDateTime( feature, i );
      if ( type == QVariant::Date )
        return dt.isValid() || dt.date().isValid() ? QVariant( dt.date() ) : QVariant( type );
      if ( type == QVariant::Time )
        return dt.time().isValid() ? QVariant( dt.time() ) : QVariant( type );
      if ( type == QVariant::DateTime )
        return dt.isValid() ? QVariant( dt ) : QVariant( type );
      break;
    }
    case OFTBinary:
    {
      int size = 0;
      const GByte *bytes = OGR_F_GetFieldAsBinary( feature, i, &size );
      // The bytes belong to the feature, so they are copied. The explicit size keeps zero bytes
      // inside the data, where a plain C string would end.
      if ( type == QVariant::ByteArray )
        return QVariant( QByteArray( reinterpret_cast<const char *>( bytes ), size ) );
      break;
    }
    case OFTStringList:
    {
      QStringList list;
      // OGR's list ends with a null pointer, and the list itself is null when it has no entries;
      // the loop condition covers both.
      for ( char **s = OGR_F_GetFieldAsStringList( feature, i ); s && *s; ++s )
        list << QString::fromUtf8( *s );
      if ( type == QVariant::StringList )
        return QVariant( list );
      break;
    }
    case OFTIntegerList:
    {
      int n = 0;
      const int *v = OGR_F_GetFieldAsIntegerList( feature, i, &n );
      QVariantList list;
      for ( int k = 0; k < n; ++k )
        list << v[k];
      // Numeric lists are returned as a QVariantList without looking at the wanted type, unlike
      // the cases above.
      return QVariant( list );
    }
    case OFTInteger64List:
    {
      int n = 0;
      const GIntBig *v = OGR_F_GetFieldAsInteger64List( feature, i, &n );
      QVariantList list;
      for ( int k = 0; k < n; ++k )
        list << static_cast<qlonglong>( v[k] );
      return QVariant( list );
    }
    case OFTRealList:
    {
      int n = 0;
      const double *v = OGR_F_GetFieldAsDoubleList( feature, i, &n );
      QVariantList list;
      for ( int k = 0; k < n; ++k )
        list << v[k];
      return QVariant( list );
    }
    default:
      break;
  }
  // The field's type differs from what OGR holds: convert OGR's text.
  QVariant v( QString::fromUtf8( OGR_F_GetFieldAsString( feature, i ) ) );
  // Text that does not convert gives a null of the wanted type, not a zero: "abc" read as an Int
  // is null, while "42" read as a LongLong is 42.
  if ( type != QVariant::String && !v.convert( type ) )
    return QVariant( type );
  return v;
}

namespace
{
  // A list as OGR writes one into a text field (a driver that makes no lists): "(2:a,b)".
  QString listText( const QVariant &value )
  {
    // Finds the narrowest list type that holds every item. [1, 2] stays an integer list, [1,
    // 3000000000] needs 64 bits, and one double makes it a list of reals, which later integers do
    // not narrow again. An empty QVariantList counts as an integer list.
    OGRFieldType type = OFTStringList;
    if ( value.type() == QVariant::List )
    {
      type = OFTIntegerList;
      for ( const QVariant &item : value.toList() )
      {
        if ( item.type() == QVariant::Double )
          type = OFTRealList;
        else if ( type == OFTIntegerList && ( item.toLongLong() < std::numeric_limits<int>::min() || item.toLongLong() > std::numeric_limits<int>::max() ) )
          type = OFTInteger64List;
      }
    }
    // A scratch feature with one list field lets OGR produce the text, so it matches what OGR
    // writes elsewhere. The definition is declared first and so released last, after the feature
    // that refers to it.
    OrvOgrFeatureDefnH defn( OGR_FD_Create( "list" ) );
    OGR_FD_Reference( defn.get() );
    OrvOgrFieldDefnH fd( OGR_Fld_Create( "v", type ) );
    OGR_FD_AddFieldDefn( defn.get(), fd.get() );
    OrvOgrFeatureH f( OGR_F_Create( defn.get() ) );
    // writeValue() calls this function for a list in a text field; here the field is of a list
    // type, so the call takes the list case and does not come back.
    writeValue( f.get(), 0, value, nullptr );
    return QString::fromUtf8( OGR_F_GetFieldAsString( f.get(), 0 ) );
  }
}

// Converts the value to the field's type, checks it and sets it; on false the feature's field has
// not been touched. The index must be a valid one: readValue() accepts -1, but here it is used as
// given. The error text may be left out by passing null.
bool writeValue( OGRFeatureH feature, int i, const QVariant &given, QString *error )
{
  if ( given.isNull() || !given.isValid() )
  {
    // Sets the field to an explicit null, which OGR tells apart from a field that was not set at
    // all.
    OGR_F_SetFieldNull( feature, i );
    return true;
  }
  OGRFieldDefnH fd = OGR_F_GetFieldDefnRef( feature, i );
  const OGRFieldType type = OGR_Fld_GetType( fd );
  // Builds the message with the field's name and returns false, so that each refusal below is a
  // single return statement.
  auto fail = [&]( const QString &why ) {
    if ( error )
      *error = QStringLiteral( "field %1: %2" ).arg( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ), why );
    return false;
  };
  // A list in a text field (of a driver that makes no lists) is its text as OGR writes it.
  if ( type == OFTString && ( given.type() == QVariant::List || given.type() == QVariant::StringList ) )
  {
    OGR_F_SetFieldString( feature, i, listText( given ).toUtf8().constData() );
    return true;
  }
  // The value the field holds for it, by the rule of every write of a value into a field.
  const OrvField field( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ), variantType( type, OGR_Fld_GetSubType( fd ) ) );
  QVariant converted = given;
  // The target field is described with the same variantType() that readFields() uses, so a value
  // is converted to the type it will have when read back. The conversion works on a copy, as the
  // given value is const.
  if ( !field.convertCompatible( converted, error ) )
    return false;
  const QVariant &value = converted;
  bool ok = true;
  // Integers past 64 bits of sign (2**63 and more) fit no field of OGR's integers.
  const bool bigUnsigned = value.userType() == QMetaType::ULongLong && value.toULongLong() > static_cast<qulonglong>( std::numeric_limits<qlonglong>::max() );
  // Binary data is no text, no number and no date.
  if ( value.userType() == QMetaType::QByteArray && type != OFTBinary )
    return fail( QStringLiteral( "%1 is binary data, not a value of the field's type" ).arg( orvVariantRepr( value ) ) );
  switch ( type )
  {
    case OFTInteger:
    {
      if ( value.type() == QVariant::Bool )
      {
        OGR_F_SetFieldInteger( feature, i, value.toBool() ? 1 : 0 );
        return true;
      }
      const qlonglong v = value.toLongLong( &ok );
      if ( bigUnsigned || !ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() )
      {
        // A whole double in range is taken; anything else does not fit.
        const double d = value.toDouble( &ok );
        if ( bigUnsigned || !ok || d != static_cast<double>( static_cast<qlonglong>( d ) ) || d < std::numeric_limits<int>::min()
             || d > std::numeric_limits<int>::max() )
          return fail( QStringLiteral( "%1 is not a 32-bit integer" ).arg( orvVariantRepr( value ) ) );
        OGR_F_SetFieldInteger( feature, i, static_cast<int>( d ) );
        return true;
      }
      OGR_F_SetFieldInteger( feature, i, static_cast<int>( v ) );
      return true;
    }
    case OFTInteger64:
    {
      const qlonglong v = value.toLongLong( &ok );
      // The check of bigUnsigned is needed beside ok: converting 9223372036854775808 to a signed
      // number reports success but comes out negative.
      if ( bigUnsigned || !ok )
        return fail( QStringLiteral( "%1 is not a 64-bit integer" ).arg( orvVariantRepr( value ) ) );
      OGR_F_SetFieldInteger64( feature, i, v );
      return true;
    }
    case OFTReal:
    {
      const double v = value.toDouble( &ok );
      if ( !ok )
        return fail( QStringLiteral( "%1 is not a number" ).arg( orvVariantRepr( value ) ) );
      OGR_F_SetFieldDouble( feature, i, v );
      return true;
    }
    case OFTDate:
    case OFTTime:
    case OFTDateTime:
    {
      // OGR takes date and time together, so the missing half is filled in: midnight for a date,
      // 2000-01-01 for a time. The filler does no harm in a time field, as readValue() takes only
      // the time from it.
      QDateTime dt;
      if ( value.type() == QVariant::Date )
        dt = QDateTime( value.toDate(), QTime( 0, 0 ) );
      else if ( value.type() == QVariant::Time )
        dt = QDateTime( QDate( 2000, 1, 1 ), value.toTime() );
      else if ( value.type() == QVariant::DateTime )
        dt = value.toDateTime();
      else
      {
        // Text is tried as a full date and time first, then as a date, then as a time, so
        // "12:30:00" ends up as 2000-01-01 12:30:00. If none of them parses, dt stays invalid and
        // the value is refused below.
        dt = QDateTime::fromString( value.toString(), Qt::ISODateWithMs );
        if ( !dt.isValid() )
        {
          const QDate d = QDate::fromString( value.toString(), Qt::ISODate );
          const QTime t = QTime::fromString( value.toString(), Qt::ISODateWithMs );
          if ( d.isValid() )
            dt = QDateTime( d, QTime( 0, 0 ) );
          else if ( t.isValid() )
            dt = QDateTime( QDate( 2000, 1, 1 ), t );
        }
      }
      if ( !dt.isValid() )
        return fail( QStringLiteral( "%1 is not a date or time" ).arg( orvVariantRepr( value ) ) );
      // The zone flag that readDateTime() reads: UTC is 100, and +05:30 is 100 + 19800 / 900 =
      // 122. Dates, times and local date-times keep 0, which is read back as local time.
      int tz = 0;
      if ( dt.timeSpec() == Qt::UTC )
        tz = 100;
      else if ( dt.timeSpec() == Qt::OffsetFromUTC )
        tz = 100 + dt.offsetFromUtc() / ( 15 * 60 );
      else if ( dt.timeSpec() == Qt::LocalTime && value.type() == QVariant::DateTime )
        tz = 0;
      const QTime t = dt.time();
      // Seconds and milliseconds go into one float, so 12 s and 345 ms are passed as 12.345.
      OGR_F_SetFieldDateTimeEx( feature, i, dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(),
                                static_cast<float>( t.second() + t.msec() / 1000.0 ), tz );
      return true;
    }
    case OFTBinary:
    {
      if ( value.userType() != QMetaType::QByteArray )
        return fail( QStringLiteral( "%1 is not binary data" ).arg( orvVariantRepr( value ) ) );
      const QByteArray bytes = value.toByteArray();
      OGR_F_SetFieldBinary( feature, i, bytes.size(), reinterpret_cast<const GByte *>( bytes.constData() ) );
      return true;
    }
    case OFTStringList:
    {
      char **list = toCsl( value.toStringList() );
      OGR_F_SetFieldStringList( feature, i, list );
      // OGR copies the strings into the feature, so the list made by toCsl() is still ours to
      // free.
      CSLDestroy( list );
      return true;
    }
    case OFTIntegerList:
    case OFTInteger64List:
    case OFTRealList:
    {
      const QVariantList list = value.toList();
      if ( type == OFTRealList )
      {
        QVector<double> v;
        for ( const QVariant &item : list )
          v << item.toDouble();
        OGR_F_SetFieldDoubleList( feature, i, v.size(), v.constData() );
      }
      else if ( type == OFTIntegerList )
      {
        QVector<int> v;
        for ( const QVariant &item : list )
          v << item.toInt();
        OGR_F_SetFieldIntegerList( feature, i, v.size(), v.constData() );
      }
      else
      {
        QVector<GIntBig> v;
        for ( const QVariant &item : list )
          v << item.toLongLong();
        OGR_F_SetFieldInteger64List( feature, i, v.size(), v.constData() );
      }
      return true;
    }
    default:
    {
      // A double that arrives here is written with 17 significant digits, enough for it to read
      // back as exactly the same number; the default of QString::number() would keep only six.
      QString text;
      if ( value.type() == QVariant::Double )
        text = QString::number( value.toDouble(), 'g', 17 );
      else if ( value.type() == QVariant::StringList || value.type() == QVariant::List )
        text = listText( value );
      else if ( value.type() == QVariant::DateTime )
        text = value.toDateTime().toString( Qt::ISODateWithMs );
      else
        text = value.toString();
      OGR_F_SetFieldString( feature, i, text.toUtf8().constData() );
      return true;
    }
  }
}

namespace
{
  // The encoding a layer stores text in, when OGR recodes it from UTF-8 on
  // writing (a shapefile's dBase file in another); else empty.
  QByteArray recodedEncoding( OGRLayerH layer )
  {
    // The item exists only for layers that publish it in the SHAPEFILE domain. For others GDAL
    // returns null, the array is empty, and storeFeature() skips the encoding check.
    const QByteArray encoding( GDALGetMetadataItem( layer, "SOURCE_ENCODING", "SHAPEFILE" ) );
    const QByteArray upper = encoding.toUpper();
    return upper == "UTF-8" || upper == "UTF8" ? QByteArray() : encoding;
  }

  // Whether the UTF-8 text reads the same after a trip through encoding.
  bool holds( const char *utf8, const QByteArray &encoding )
  {
    // Plain ASCII is accepted without a conversion, which spares most of the work for ordinary
    // text.
    const char *p = utf8;
    while ( *p && static_cast<unsigned char>( *p ) < 0x80 )
      ++p;
    if ( !*p )
      return true;
    // OGR's warning for a character it cannot convert is ours to give.
    CPLPushErrorHandler( CPLQuietErrorHandler );
    // Converts there and back and compares: "é" survives a trip through ISO-8859-1, a Greek letter
    // does not. CPLRecode() allocates both results, and each is freed separately.
    char *there = CPLRecode( utf8, CPL_ENC_UTF8, encoding.constData() );
    char *back = CPLRecode( there, encoding.constData(), CPL_ENC_UTF8 );
    CPLPopErrorHandler();
    const bool same = strcmp( back, utf8 ) == 0;
    CPLFree( there );
    CPLFree( back );
    return same;
  }
}

// The short name is the form storeFeature() expects, as it compares it with "ESRI Shapefile".
// Empty for a null data set or one without a driver.
QString driverName( GDALDatasetH dataset )
{
  GDALDriverH driver = dataset ? GDALGetDatasetDriver( dataset ) : nullptr;
  return driver ? QString::fromUtf8( GDALGetDriverShortName( driver ) ) : QString();
}

// Checks the text fields first, so a refused feature does not reach the layer at all. The error
// text is set only for these refusals; when the OGR call itself fails, the caller has just the
// return code and must get the cause from its own error trap.
OGRErr storeFeature( const QString &driverName, OGRLayerH layer, OGRFeatureH feature, bool replace, QString *error )
{
  const QByteArray encoding = recodedEncoding( layer );
  // The widest text field of a dBase file.
  const int textLimit = driverName == QLatin1String( "ESRI Shapefile" ) ? 254 : -1;
  // For other drivers and UTF-8 layers without a limit the loop over the fields is skipped
  // altogether.
  if ( !encoding.isEmpty() || textLimit > 0 )
  {
    OGRFeatureDefnH defn = OGR_F_GetDefnRef( feature );
    for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
    {
      OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, i );
      if ( OGR_Fld_GetType( fd ) != OFTString || !OGR_F_IsFieldSetAndNotNull( feature, i ) )
        continue;
      const char *text = OGR_F_GetFieldAsString( feature, i );
      const QString field = QString::fromUtf8( OGR_Fld_GetNameRef( fd ) );
      if ( !encoding.isEmpty() && !holds( text, encoding ) )
      {
        if ( error )
          *error = QStringLiteral( "field %1: the value '%2' cannot be written in %3" )
                   .arg( field, QString::fromUtf8( text ), QString::fromLatin1( encoding ) );
        return OGRERR_FAILURE;
      }
      if ( textLimit > 0 )
      {
        // The limit counts bytes as stored, not characters. 200 times "é" is 400 bytes in UTF-8
        // but 200 in ISO-8859-1, so it fits a layer with that encoding and is refused in a UTF-8
        // one. The recoding is done only when the UTF-8 form is too long.
        qsizetype bytes = static_cast<qsizetype>( strlen( text ) );
        if ( bytes > textLimit && !encoding.isEmpty() )
        {
          CPLPushErrorHandler( CPLQuietErrorHandler );
          char *there = CPLRecode( text, CPL_ENC_UTF8, encoding.constData() );
          CPLPopErrorHandler();
          bytes = static_cast<qsizetype>( strlen( there ) );
          CPLFree( there );
        }
        if ( bytes > textLimit )
        {
          if ( error )
            *error = QStringLiteral( "field %1: the text is %2 characters long (%3 bytes), and a Shapefile's text field holds at most %4 bytes" )
                     .arg( field ).arg( QString::fromUtf8( text ).size() ).arg( bytes ).arg( textLimit );
          return OGRERR_FAILURE;
        }
      }
    }
  }
  // Replacing needs a feature whose id exists in the layer; creating adds a new one.
  return replace ? OGR_L_SetFeature( layer, feature ) : OGR_L_CreateFeature( layer, feature );
}

namespace
{
  /*
   * An OGR geometry as a source of the simple geometry builder: points,
   * line strings, polygons and their multi forms are made straight from
   * OGR's coordinates, without a round trip through WKB.
   */
  struct OgrGeometrySource
  {
    // Borrowed, not owned: part() and curve() hand out children that OGR keeps inside their
    // parent, so the outermost geometry must outlive the source.
    OGRGeometryH g = nullptr;

    // Z and M are stripped before the comparison and reported by hasZ() and hasM() instead.
    // Curves, collections and the rest give Unknown and are left to the WKB path of
    // readGeometry().
    OrvWKBTypes::Type kind() const
    {
      switch ( wkbFlatten( OGR_G_GetGeometryType( g ) ) )
      {
        case wkbPoint:
          return OrvWKBTypes::Point;
        case wkbLineString:
          return OrvWKBTypes::LineString;
        case wkbPolygon:
          return OrvWKBTypes::Polygon;
        case wkbMultiPoint:
          return OrvWKBTypes::MultiPoint;
        case wkbMultiLineString:
          return OrvWKBTypes::MultiLineString;
        case wkbMultiPolygon:
          return OrvWKBTypes::MultiPolygon;
        default:
          return OrvWKBTypes::Unknown;
      }
    }
    bool hasZ() const { return OGR_G_Is3D( g ); }
    bool hasM() const { return OGR_G_IsMeasured( g ); }
    bool point( double &x, double &y, double &z, double &m ) const
    {
      // An empty point has no coordinates, and OGR's getters would return zeros for it, which
      // would look like a real point at the origin.
      if ( OGR_G_IsEmpty( g ) )
        return false;
      x = OGR_G_GetX( g, 0 );
      y = OGR_G_GetY( g, 0 );
      z = OGR_G_GetZ( g, 0 );
      m = OGR_G_GetM( g, 0 );
      return true;
    }
    int count() const { return OGR_G_GetGeometryCount( g ); }
    // A negative ring means the geometry itself, as for a line string; from 0 on it is a ring of a
    // polygon, 0 being the outer one.
    OGRGeometryH curve( int ring ) const { return ring < 0 ? g : OGR_G_GetGeometryRef( g, ring ); }
    int pointCount( int ring ) const { return OGR_G_GetPointCount( curve( ring ) ); }
    bool points( int ring, double *x, double *y, double *z, double *m ) const
    {
      // The stride of one double packs each ordinate into an array of its own. The arrays must
      // have room for pointCount( ring ) values.
      OGR_G_GetPointsZM( curve( ring ), x, sizeof( double ), y, sizeof( double ), z, sizeof( double ), m, sizeof( double ) );
      return true;
    }
    bool part( int i, OgrGeometrySource &out ) const
    {
      out.g = OGR_G_GetGeometryRef( g, i );
      return out.g;
    }
  };
}

// Takes the direct path through OgrGeometrySource first and falls back to WKB. The OGR geometry is
// only read and stays the caller's. Null, or a geometry that OGR cannot export, gives an empty
// value and no error.
OrvGeometry readGeometry( OGRGeometryH geometry )
{
  if ( !geometry )
    return OrvGeometry();
  // The value is made around the geometry: setting it into an empty value
  // would first drop what that holds (its engines, under their lock).
  // Anything else (curves, collections, empty parts, surfaces of polygons)
  // is read through WKB, so that every geometry comes out as WKB would give it.
  OgrGeometrySource source{ geometry };
  if ( OrvAbstractGeometryV2 *simple = OrvSimpleGeometryBuilder::build( source ) )
    return OrvGeometry( simple );
  OrvGeometry g;
  const int size = OGR_G_WkbSize( geometry );
  if ( size <= 0 )
    return g;
  // One buffer per thread: the geometry copies what it needs.
  thread_local QByteArray buffer;
  // The buffer grows but is not shrunk, so it may be larger than this geometry and hold bytes of
  // an earlier one behind it. That is why fromWkb() is given the size of this geometry and not
  // that of the buffer.
  if ( buffer.size() < size )
    buffer.resize( size );
  unsigned char *data = reinterpret_cast<unsigned char *>( buffer.data() );
  if ( OGR_G_ExportToIsoWkb( geometry, wkbNDR, data ) == OGRERR_NONE )
    g.fromWkb( data, size );
  return g;
}

// Fills a feature that may be reused from one row to the next: id, attributes, geometry and
// validity are all set anew. ogrIndexes maps the position of a field to its OGR index, and a
// position it lacks or maps to -1 reads as null.
void readFeature( OGRFeatureH feature, const OrvFields &fields, const QVector<int> &ogrIndexes, bool fetchGeometry,
                  const QVector<int> *subset, OrvFeature &out )
{
  out.setFeatureId( OGR_F_GetFID( feature ) );
  const int count = fields.count();
  // A reused feature often shares the same field list already; setting it again for each row would
  // be wasted work.
  if ( !out.fields()->sharesDataWith( fields ) )
    out.setFields( fields, false );
  OrvAttributes attributes( count );
  QVariant *values = attributes.data();
  if ( subset )
  {
    // Fields outside the subset still get a null of their own type, so the attributes keep the
    // length and positions of the field list.
    for ( int i = 0; i < count; ++i )
      values[i] = QVariant( fields[i].type() );
    for ( int i : *subset )
    {
      if ( i >= 0 && i < count )
        values[i] = readValue( feature, ogrIndexes.value( i, -1 ), fields[i].type() );
    }
  }
  else
  {
    for ( int i = 0; i < count; ++i )
      values[i] = readValue( feature, ogrIndexes.value( i, -1 ), fields[i].type() );
  }
  out.setAttributes( attributes );
  if ( fetchGeometry )
    out.setGeometry( readGeometry( OGR_F_GetGeometryRef( feature ) ) );
  else
    out.setGeometry( OrvGeometry() );
  out.setValid( true );
}

// Converts through WKB. Null has two meanings: an empty geometry, where the error is left alone,
// and a failed conversion, where it is set. The caller owns the geometry returned until it hands
// it to a feature.
OGRGeometryH createGeometry( const OrvGeometry &geometry, QString *error )
{
  if ( geometry.isEmpty() )
    return nullptr;
  const QByteArray wkb = geometry.asWkb();
  OGRGeometryH g = nullptr;
  OrvOgrErrorTrap trap;
  const OGRErr err = OGR_G_CreateFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), nullptr, &g, wkb.size() );
  if ( err != OGRERR_NONE )
  {
    if ( error )
      *error = QStringLiteral( "the geometry could not be converted for OGR: %1" )
               .arg( trap.message().isEmpty() ? QStringLiteral( "error %1" ).arg( err ) : trap.message() );
    // OGR may have built part of the geometry before it failed.
    if ( g )
      OGR_G_DestroyGeometry( g );
    return nullptr;
  }
  return g;
}

// Works on the type without Z and M and adds both back at the end. NoGeometry is decided first, as
// wkbNone is a marker and not a shape. Codes past MultiSurface that are not surfaces of polygons
// give Unknown.
OrvWKBTypes::Type fromOgrType( OGRwkbGeometryType type )
{
  if ( type == wkbNone )
    return OrvWKBTypes::NoGeometry;
  int flat = static_cast<int>( OGR_GT_Flatten( type ) );
  // Surfaces of polygons are read as the polygons they are made of.
  const OrvWKBTypes::Type polygons = OrvPolygonSurfaces::typeOfCode( flat );
  if ( polygons != OrvWKBTypes::Unknown )
    flat = polygons;
  if ( flat == wkbUnknown || flat > OrvWKBTypes::MultiSurface )
    return OrvWKBTypes::Unknown;
  return OrvWKBTypes::zmType( static_cast<OrvWKBTypes::Type>( flat ), OGR_GT_HasZ( type ), OGR_GT_HasM( type ) );
}

// Reads through the whole layer and counts its non-empty geometries by point, line and polygon.
// Three Polygons and one MultiPolygon Z give a single entry, MultiPolygonZ with count 4: one multi
// or Z geometry lifts its whole kind. M is not reported. Filters set on the layer apply to the
// count.
QList<QPair<OrvWKBTypes::Type, qint64>> geometryKinds( OGRLayerH layer )
{
  // By kind: whether any is multi, whether any has Z, how many.
  struct Kind
  {
    bool multi = false;
    bool z = false;
    qint64 count = 0;
  };
  QMap<int, Kind> kinds;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  // Only the geometries are read.
  CPLStringList ignored;
  for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
    ignored.AddString( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) );
  ignored.AddString( "OGR_STYLE" );
  // Skipping attributes and style lets the driver leave them undecoded, which matters as every
  // feature is visited.
  OGR_L_SetIgnoredFields( layer, const_cast<const char **>( ignored.List() ) );
  OGR_L_ResetReading( layer );
  while ( OGRFeatureH f = OGR_L_GetNextFeature( layer ) )
  {
    OGRGeometryH g = OGR_F_GetGeometryRef( f );
    if ( g && !OGR_G_IsEmpty( g ) )
    {
      const OrvWKBTypes::Type type = fromOgrType( OGR_G_GetGeometryType( g ) );
      const OrvWKBTypes::GeometryType kind = OrvWKBTypes::geometryType( type );
      Kind &k = kinds[kind];
      k.multi = k.multi || OrvWKBTypes::isMultiType( type );
      k.z = k.z || OrvWKBTypes::hasZ( type );
      ++k.count;
    }
    OGR_F_Destroy( f );
  }
  // Clears the ignored fields again, or later reads of this layer would come back without
  // attributes. Fields the caller had ignored before are cleared too, and its reading position is
  // lost with the reset.
  OGR_L_SetIgnoredFields( layer, nullptr );
  OGR_L_ResetReading( layer );
  QList<QPair<OrvWKBTypes::Type, qint64>> out;
  for ( auto it = kinds.constBegin(); it != kinds.constEnd(); ++it )
  {
    OrvWKBTypes::Type base = OrvWKBTypes::Unknown;
    switch ( it.key() )
    {
      case OrvWKBTypes::PointGeometry:
        base = it->multi ? OrvWKBTypes::MultiPoint : OrvWKBTypes::Point;
        break;
      case OrvWKBTypes::LineGeometry:
        base = it->multi ? OrvWKBTypes::MultiLineString : OrvWKBTypes::LineString;
        break;
      case OrvWKBTypes::PolygonGeometry:
        base = it->multi ? OrvWKBTypes::MultiPolygon : OrvWKBTypes::Polygon;
        break;
      default:
        break;
    }
    // Geometries that are not points, lines or polygons share an Unknown entry, which stays
    // without Z.
    out << qMakePair( base == OrvWKBTypes::Unknown ? base : OrvWKBTypes::zmType( base, it->z, false ), it->count );
  }
  return out;
}

// The opposite of fromOgrType(). Both sides use the same numbers for flat types, so the number is
// passed through and Z and M are set as OGR's modifiers. Unknown and codes above 17 become
// wkbUnknown, which lets a layer take any geometry.
OGRwkbGeometryType toOgrType( OrvWKBTypes::Type type )
{
  if ( type == OrvWKBTypes::NoGeometry )
    return wkbNone;
  const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( type );
  if ( flat == OrvWKBTypes::Unknown || static_cast<int>( flat ) > 17 )
    return wkbUnknown;
  return OGR_GT_SetModifier( static_cast<OGRwkbGeometryType>( static_cast<int>( flat ) ), OrvWKBTypes::hasZ( type ),
                             OrvWKBTypes::hasM( type ) );
}

// Looks the system up by its EPSG code first and uses the full WKT only when that does not work.
// The result is an invalid system when srs is null, undefined or not understood; GDAL's complaints
// on the way are held back by the trap.
OrvCoordinateReferenceSystem readCrs( OGRSpatialReferenceH srs )
{
  OrvCoordinateReferenceSystem crs;
  if ( !srs )
    return crs;
  OrvOgrErrorTrap trap;
  // What GDAL reads for a GeoPackage table of the undefined systems (srs_id 0 and -1): no CRS.
  const QByteArray name( OSRGetName( srs ) );
  if ( name == "Undefined geographic SRS" || name == "Undefined Cartesian SRS" )
    return crs;
  const char *authority = OSRGetAuthorityName( srs, nullptr );
  const char *code = OSRGetAuthorityCode( srs, nullptr );
  if ( authority && code && QByteArray( authority ).toUpper() == "EPSG" )
  {
    // A failed lookup is not the end: the definition itself is still tried below.
    if ( crs.createFromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( QString::fromUtf8( code ) ) ) )
      return crs;
  }
  char *wkt = nullptr;
  const char *options[] = { "FORMAT=WKT2_2018", nullptr };
  if ( OSRExportToWktEx( srs, &wkt, options ) == OGRERR_NONE && wkt )
    crs.createFromWkt( QString::fromUtf8( wkt ) );
  // The text is allocated by GDAL even though the export fills it in through a pointer, and
  // freeing null is harmless.
  CPLFree( wkt );
  return crs;
}

// Tries the EPSG code, then WKT, then a PROJ string, each only when the one before it failed. The
// caller owns the result and gives it back with OSRRelease(). Null for an invalid system or when
// none of the three is accepted.
OGRSpatialReferenceH createSpatialReference( const OrvCoordinateReferenceSystem &crs )
{
  if ( !crs.isValid() )
    return nullptr;
  OrvOgrErrorTrap trap;
  OGRSpatialReferenceH srs = OSRNewSpatialReference( nullptr );
  const QString authid = crs.authid();
  bool ok = false;
  if ( authid.startsWith( QLatin1String( "EPSG:" ), Qt::CaseInsensitive ) )
    ok = OSRSetFromUserInput( srs, authid.toUtf8().constData() ) == OGRERR_NONE;
  if ( !ok )
  {
    const QByteArray wkt = crs.toWkt().toUtf8();
    ok = !wkt.isEmpty() && OSRSetFromUserInput( srs, wkt.constData() ) == OGRERR_NONE;
  }
  if ( !ok )
  {
    const QByteArray proj = crs.toProj4().toUtf8();
    ok = !proj.isEmpty() && OSRImportFromProj4( srs, proj.constData() ) == OGRERR_NONE;
  }
  if ( !ok )
  {
    OSRRelease( srs );
    return nullptr;
  }
  // Coordinates here are x, y, that is longitude before latitude. GDAL 3 would otherwise follow
  // the authority's axis order, which for EPSG:4326 is latitude first, and transformed coordinates
  // would come out swapped.
  OSRSetAxisMappingStrategy( srs, OAMS_TRADITIONAL_GIS_ORDER );
  return srs;
}

// The caller frees the result with CSLDestroy() or gives it to an owner such as CPLStringList. An
// empty list gives null, which GDAL accepts as a list without entries.
char **toCsl( const QStringList &list )
{
  char **csl = nullptr;
  for ( const QString &s : list )
    csl = CSLAddString( csl, s.toUtf8().constData() );
  return csl;
}

QString defaultExtension( GDALDriverH driver )
{
  const QString name = QString::fromUtf8( GDALGetDriverShortName( driver ) );
  // Fixed by hand so that the choice does not depend on which extension the driver names first.
  if ( name == QLatin1String( "GeoJSON" ) )
    return QStringLiteral( "geojson" );
  const QString ext = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSION, nullptr ) );
  if ( !ext.isEmpty() )
    return ext;
  // Some drivers publish only a list separated by spaces; its first entry is used. Empty when the
  // driver names no extension at all.
  return QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) ).section( ' ', 0, 0 );
}

// For SQL identifiers, where a quote inside the name is doubled: a"b becomes "a""b". String values
// need single quotes instead.
QString quotedIdentifier( const QString &name )
{
  QString q = name;
  q.replace( '"', QLatin1String( "\"\"" ) );
  return '"' + q + '"';
}

}

// Works on a connection that GDAL has already opened, so it can only follow the opening, as in
// openWaitingAside().
void OrvOgrUtils::waitForLocksAside( GDALDatasetH ds )
{
  if ( ds )
    OrvSqliteBusyWait::install( sqliteHandle( ds ) );
}

// The connection belongs to GDAL: it must not be closed here and is valid only while the data set
// is open. Data sets not built on SQLite give null.
sqlite3 *OrvOgrUtils::sqliteHandle( GDALDatasetH ds )
{
  return ds ? static_cast<sqlite3 *>( GDALGetInternalHandle( ds, "SQLITE_HANDLE" ) ) : nullptr;
}

// Gives "table" or "view", or an empty string when there is no such name, no connection or the
// query fails. Names are compared without regard to ASCII case, as SQLite does for identifiers.
QString OrvOgrUtils::sqliteTableKind( sqlite3 *db, const QString &name )
{
  sqlite3_stmt *stmt = nullptr;
  QString kind;
  // SQLITE_STATIC makes SQLite use these bytes without a copy, so they have to stay alive until
  // the statement has run. Binding the name also spares any quoting.
  const QByteArray utf8 = name.toUtf8();
  if ( db && sqlite3_prepare_v2( db, "SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view')",
                                 -1, &stmt, nullptr ) == SQLITE_OK
       && sqlite3_bind_text( stmt, 1, utf8.constData(), utf8.size(), SQLITE_STATIC ) == SQLITE_OK && sqlite3_step( stmt ) == SQLITE_ROW )
    kind = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, 0 ) ) );
  // Comes after the text was copied into kind, as the column's text dies with the statement.
  // Finalizing null, when the preparation failed, does nothing.
  sqlite3_finalize( stmt );
  return kind;
}

// Opens the data set with this thread's wait state suspended, then sets up the lock handling on
// the new connection. Null when GDAL cannot open the path; otherwise the caller closes the data
// set.
GDALDatasetH OrvOgrUtils::openWaitingAside( const QString &path, unsigned int flags, const char *const *drivers,
                                            const QStringList &openOptions )
{
  const QByteArray name = path.toUtf8();
  // TRUE hands the list from toCsl() over to the CPLStringList, which frees it on return.
  const CPLStringList options( toCsl( openOptions ), TRUE );
  // Each suspend() is matched by a resume() with its token, so no return may be put between the
  // two. The arguments are prepared beforehand, which leaves only the opening itself in between.
  void *token = OrvThreadWait::suspend();
  GDALDatasetH ds = GDALOpenEx( name.constData(), flags, drivers, options.List(), nullptr );
  OrvThreadWait::resume( token );
  waitForLocksAside( ds );
  return ds;
}
