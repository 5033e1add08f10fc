/*
 * Defines the library's version and default values and answers questions about its enumerations
 * from their numbers. The geometry helpers split a WKB type into a flat code and a 2.5-D bit, so
 * range tests and the step between single and multi forms work on small consecutive numbers.
 * Number parsing goes from strict to lenient and stops at the first reading that succeeds. Unit
 * names run both ways: one function holds the plain names, and the reverse lookups walk a shared
 * table and compare against them.
 */
#include "types/orvo.h"

#include <QCoreApplication>
#include <QLocale>

#include "types/orvunittypes.h"

QString Orvo::ORVO_VERSION = QStringLiteral( "0.1.0" );
// Has to change together with the text above: 0.1.0 gives 0 * 10000 + 1 * 100 + 0 = 100.
const int Orvo::ORVO_VERSION_INT = 100;
QString Orvo::ORVO_RELEASE_NAME = QStringLiteral( "Orvo" );
const char *Orvo::ORVO_DEV_VERSION = "";

const QColor Orvo::DEFAULT_HIGHLIGHT_COLOR = QColor( 255, 0, 0, 128 );
double Orvo::DEFAULT_HIGHLIGHT_BUFFER_MM = 0.5;
double Orvo::DEFAULT_HIGHLIGHT_MIN_WIDTH_MM = 1.0;
double Orvo::SCALE_PRECISION = 0.9999999999;
const double Orvo::DEFAULT_IDENTIFY_RADIUS = 0.5;
const double Orvo::DEFAULT_SEARCH_RADIUS_MM = 2.0;
const float Orvo::DEFAULT_MAPTOPIXEL_THRESHOLD = 1.0f;

namespace
{
  // This is the sign bit of an int, so 2.5-D types are negative numbers and range tests have to
  // run on the flat() code. WKBPoint25D, 0x80000001, flattens to 1.
  const int k25DBit = static_cast<int>( 0x80000000 );

  int flat( int type ) { return type & ~k25DBit; }
  bool is25D( int type ) { return type & k25DBit; }
}

Orvo::WkbType Orvo::flatType( WkbType type )
{
  if ( !is25D( type ) )
    return type;
  return static_cast<WkbType>( flat( type ) );
}

Orvo::WkbType Orvo::singleType( WkbType type )
{
  const int f = flat( type );
  // The multi codes 4 to 6 lie exactly 3 above their single forms, and the 2.5-D bit is put back
  // afterwards: WKBMultiPolygon25D flattens to 6, becomes 3 and returns as WKBPolygon25D.
  // Reordering the enum would break this.
  if ( f >= WKBMultiPoint && f <= WKBMultiPolygon )
    return static_cast<WkbType>( ( f - 3 ) | ( type & k25DBit ) );
  return type;
}

Orvo::WkbType Orvo::multiType( WkbType type )
{
  const int f = flat( type );
  if ( f >= WKBPoint && f <= WKBPolygon )
    return static_cast<WkbType>( ( f + 3 ) | ( type & k25DBit ) );
  return type;
}

bool Orvo::isSingleType( WkbType type )
{
  const int f = flat( type );
  return f >= WKBPoint && f <= WKBPolygon;
}

bool Orvo::isMultiType( WkbType type )
{
  const int f = flat( type );
  return f >= WKBMultiPoint && f <= WKBMultiPolygon;
}

int Orvo::wkbDimensions( WkbType type )
{
  const int f = flat( type );
  // WKBUnknown (0) and WKBNoGeometry (100) both fall outside 1 to 6.
  if ( f < WKBPoint || f > WKBMultiPolygon )
    return 0;
  return is25D( type ) ? 3 : 2;
}

const char *Orvo::featureType( WkbType type )
{
  switch ( type )
  {
    case WKBUnknown: return "WKBUnknown";
    case WKBPoint: return "WKBPoint";
    case WKBLineString: return "WKBLineString";
    case WKBPolygon: return "WKBPolygon";
    case WKBMultiPoint: return "WKBMultiPoint";
    case WKBMultiLineString: return "WKBMultiLineString";
    case WKBMultiPolygon: return "WKBMultiPolygon";
    case WKBNoGeometry: return "WKBNoGeometry";
    case WKBPoint25D: return "WKBPoint25D";
    case WKBLineString25D: return "WKBLineString25D";
    case WKBPolygon25D: return "WKBPolygon25D";
    case WKBMultiPoint25D: return "WKBMultiPoint25D";
    case WKBMultiLineString25D: return "WKBMultiLineString25D";
    case WKBMultiPolygon25D: return "WKBMultiPolygon25D";
  }
  return nullptr;
}

const char *Orvo::vectorGeometryType( GeometryType type )
{
  switch ( type )
  {
    case Point: return "Point";
    case Line: return "Line";
    case Polygon: return "Polygon";
    case UnknownGeometry: return "Unknown geometry";
    case NoGeometry: return "No geometry";
  }
  return nullptr;
}

double Orvo::permissiveToDouble( QString string, bool &ok )
{
  string = string.trimmed();
  double v = QLocale::c().toDouble( string, &ok );
  if ( !ok )
    v = QLocale().toDouble( string, &ok );
  if ( !ok )
  {
    // Group separators anywhere: drop them and try again.
    QString s = string;
    s.remove( QLocale().groupSeparator() );
    v = QLocale().toDouble( s, &ok );
  }
  // A failed parse and the text "0" both give 0.0; only ok tells them apart.
  return ok ? v : 0.0;
}

int Orvo::permissiveToInt( QString string, bool &ok )
{
  string = string.trimmed();
  int v = QLocale::c().toInt( string, &ok );
  if ( !ok )
    v = QLocale().toInt( string, &ok );
  if ( !ok )
  {
    QString s = string;
    s.remove( QLocale().groupSeparator() );
    // A whole number has no decimal sign to protect, so the C locale's comma goes too; in
    // permissiveToDouble() that comma may be the user's decimal sign.
    s.remove( QLocale::c().groupSeparator() );
    v = QLocale().toInt( s, &ok );
  }
  return ok ? v : 0;
}

namespace
{
  // Both reverse lookups find just the units listed here, so a new enumerator needs an entry as
  // well as a case in toLiteral(). UnknownUnit is included, which makes "<unknown>" read back as
  // itself and not as the caller's default.
  const Orvo::UnitType kUnits[] = { Orvo::Meters, Orvo::Feet, Orvo::Degrees, Orvo::UnknownUnit,
                                     Orvo::NauticalMiles, Orvo::Kilometers, Orvo::Yards, Orvo::Miles };
}

QString Orvo::toLiteral( UnitType unit )
{
  switch ( unit )
  {
    case Meters: return QStringLiteral( "meters" );
    case Feet: return QStringLiteral( "feet" );
    case Degrees: return QStringLiteral( "degrees" );
    case NauticalMiles: return QStringLiteral( "nautical miles" );
    case Kilometers: return QStringLiteral( "kilometers" );
    case Yards: return QStringLiteral( "yards" );
    case Miles: return QStringLiteral( "miles" );
    case UnknownUnit: break;
  }
  return QStringLiteral( "<unknown>" );
}

Orvo::UnitType Orvo::fromLiteral( const QString &literal, UnitType defaultType )
{
  for ( UnitType u : kUnits )
  {
    if ( literal.compare( toLiteral( u ), Qt::CaseInsensitive ) == 0 )
      return u;
  }
  return defaultType;
}

QString Orvo::tr( UnitType unit )
{
  return QCoreApplication::translate( "Orvo", toLiteral( unit ).toUtf8().constData() );
}

// Matches names in the language active now, so text stored under another language may not be
// found; toLiteral() and fromLiteral() are the pair that does not depend on it.
Orvo::UnitType Orvo::fromTr( const QString &literal, UnitType defaultType )
{
  for ( UnitType u : kUnits )
  {
    if ( literal.compare( tr( u ), Qt::CaseInsensitive ) == 0 )
      return u;
  }
  return defaultType;
}

double Orvo::fromUnitToUnitFactor( UnitType fromUnit, UnitType toUnit )
{
  return OrvUnitTypes::fromUnitToUnitFactor( fromUnit, toUnit );
}
