/*
 * Maps declared column types to Qt field types, field types back to declarations, and geometry
 * types to the words SpatiaLite uses. The three functions are independent of one another and share
 * no state. Reading is lenient and looks for fragments of the declared text, while writing picks
 * from a few fixed names. A type can therefore come back wider than it was written: Bool is
 * written as INTEGER, which reads as LongLong.
 */
#include "providers/spatialite/orvspatialitetypes.h"

#include <QStringList>

QVariant::Type OrvSpatialiteTypes::typeOfDeclared( const QString &declared )
{
  const QString t = declared.toUpper();
  // A geometry column that is not registered as one holds SpatiaLite's
  // geometry blobs, though its name may contain "INT" (POINT, MULTIPOINT).
  static const QStringList geometryTypes { QStringLiteral( "GEOMETRY" ), QStringLiteral( "POINT" ), QStringLiteral( "LINESTRING" ),
      QStringLiteral( "POLYGON" ), QStringLiteral( "MULTIPOINT" ), QStringLiteral( "MULTILINESTRING" ), QStringLiteral( "MULTIPOLYGON" ),
      QStringLiteral( "GEOMETRYCOLLECTION" ) };
  // Takes off one dimension suffix, with or without a space, but only where a known geometry name
  // remains: "MultiPoint Z" becomes MULTIPOINT, while an ordinary type ending in M or Z is left
  // alone.
  QString base = t.trimmed();
  for ( const QString &suffix : { QStringLiteral( " ZM" ), QStringLiteral( " Z" ), QStringLiteral( " M" ), QStringLiteral( "ZM" ), QStringLiteral( "Z" ), QStringLiteral( "M" ) } )
  {
    if ( base.endsWith( suffix ) && geometryTypes.contains( base.left( base.size() - suffix.size() ).trimmed() ) )
    {
      base = base.left( base.size() - suffix.size() ).trimmed();
      break;
    }
  }
  if ( geometryTypes.contains( base ) )
    return QVariant::ByteArray;
  // The order of these tests decides for text that fits several. INT goes first, so BIGINT and
  // INTEGER end here; VARCHAR(20) goes on to the text test and NUMERIC(10,2) to the Double one.
  if ( t.contains( QLatin1String( "INT" ) ) )
    return t.contains( QLatin1String( "BOOL" ) ) ? QVariant::Bool : QVariant::LongLong;
  if ( t.startsWith( QLatin1String( "BOOL" ) ) )
    return QVariant::Bool;
  if ( t.contains( QLatin1String( "CHAR" ) ) || t.contains( QLatin1String( "CLOB" ) ) || t.contains( QLatin1String( "TEXT" ) ) )
    return QVariant::String;
  if ( t.contains( QLatin1String( "BLOB" ) ) )
    return QVariant::ByteArray;
  if ( t.contains( QLatin1String( "REAL" ) ) || t.contains( QLatin1String( "FLOA" ) ) || t.contains( QLatin1String( "DOUB" ) )
       || t.contains( QLatin1String( "NUMERIC" ) ) || t.contains( QLatin1String( "DECIMAL" ) ) )
    return QVariant::Double;
  // Dates and times must match the whole text, unlike the fragments above.
  if ( t == QLatin1String( "DATE" ) )
    return QVariant::Date;
  if ( t == QLatin1String( "DATETIME" ) || t == QLatin1String( "TIMESTAMP" ) )
    return QVariant::DateTime;
  if ( t == QLatin1String( "TIME" ) )
    return QVariant::Time;
  // Anything unrecognised, an empty declaration included, is read as text.
  return QVariant::String;
}

QString OrvSpatialiteTypes::declaredOfType( QVariant::Type type )
{
  switch ( type )
  {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
      return QStringLiteral( "INTEGER" );
    case QVariant::LongLong:
    case QVariant::ULongLong:
      return QStringLiteral( "BIGINT" );
    case QVariant::Double:
      return QStringLiteral( "REAL" );
    case QVariant::Date:
      return QStringLiteral( "DATE" );
    case QVariant::DateTime:
      return QStringLiteral( "DATETIME" );
    case QVariant::Time:
      return QStringLiteral( "TIME" );
    case QVariant::ByteArray:
      return QStringLiteral( "BLOB" );
    default:
      return QStringLiteral( "TEXT" );
  }
}

// Splits a type into its flat name and its dimensions, so a point with Z and M gives "POINT" and
// "XYZM". A type outside the list returns false before either output is written.
bool OrvSpatialiteTypes::geometryTypeName( OrvWKBTypes::Type type, QString &name, QString &dims )
{
  switch ( OrvWKBTypes::flatType( type ) )
  {
    case OrvWKBTypes::Point: name = QStringLiteral( "POINT" ); break;
    case OrvWKBTypes::LineString: name = QStringLiteral( "LINESTRING" ); break;
    case OrvWKBTypes::Polygon: name = QStringLiteral( "POLYGON" ); break;
    case OrvWKBTypes::MultiPoint: name = QStringLiteral( "MULTIPOINT" ); break;
    case OrvWKBTypes::MultiLineString: name = QStringLiteral( "MULTILINESTRING" ); break;
    case OrvWKBTypes::MultiPolygon: name = QStringLiteral( "MULTIPOLYGON" ); break;
    case OrvWKBTypes::GeometryCollection: name = QStringLiteral( "GEOMETRYCOLLECTION" ); break;
    case OrvWKBTypes::Unknown: name = QStringLiteral( "GEOMETRY" ); break;
    default: return false;
  }
  const bool z = OrvWKBTypes::hasZ( type ), m = OrvWKBTypes::hasM( type );
  dims = z && m ? QStringLiteral( "XYZM" ) : z ? QStringLiteral( "XYZ" ) : m ? QStringLiteral( "XYM" ) : QStringLiteral( "XY" );
  return true;
}
