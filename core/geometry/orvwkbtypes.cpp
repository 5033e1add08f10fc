/*
 * Classifies geometry type codes and converts between their variants without keeping any state.
 * ISO codes are a flat code from 1 to 12 plus 1000 for Z, 2000 for M or 3000 for both, while the
 * 2.5D codes set the top bit of a flat code from 1 to 6. flatType() strips the dimension part, and
 * the other functions switch on its result or add an offset back to it. Text names and the older
 * enumeration are mapped through the same flat codes.
 */
#include "geometry/orvwkbtypes.h"

#include <QRegularExpression>

namespace
{
  // Callers subtract 1000, 2000 or 3000 first to test for an ISO variant. NoGeometry (100) lies
  // outside the range and therefore needs its own branch wherever it matters.
  bool isFlat( int t ) { return t >= 1 && t <= 12; }
  // The 2.5D codes are negative as int, so the range is compared unsigned. It ends at
  // MultiPolygon25D: collections and curves have no 2.5D code.
  bool is25D( int t ) { return static_cast<unsigned>( t ) >= 0x80000001u && static_cast<unsigned>( t ) <= 0x80000006u; }
  int flat25D( int t ) { return static_cast<int>( static_cast<unsigned>( t ) - 0x80000000u ); }

  // Indexed by flat code, so the order must follow the enumeration. displayString() and
  // parseType() both read it, and an entry out of place would change names in both directions.
  const char *const FLAT_NAMES[] =
  {
    "Unknown", "Point", "LineString", "Polygon", "MultiPoint", "MultiLineString", "MultiPolygon",
    "GeometryCollection", "CircularString", "CompoundCurve", "CurvePolygon", "MultiCurve", "MultiSurface"
  };
}

OrvWKBTypes::Type OrvWKBTypes::flatType( Type type )
{
  const int t = type;
  if ( t == NoGeometry )
    return NoGeometry;
  if ( isFlat( t ) )
    return type;
  if ( isFlat( t - 1000 ) )
    return static_cast<Type>( t - 1000 );
  if ( isFlat( t - 2000 ) )
    return static_cast<Type>( t - 2000 );
  if ( isFlat( t - 3000 ) )
    return static_cast<Type>( t - 3000 );
  if ( is25D( t ) )
    return static_cast<Type>( flat25D( t ) );
  // Callers take Unknown to mean that the code has no flat form, and let it fall into their
  // default branches.
  return Unknown;
}

bool OrvWKBTypes::hasZ( Type type )
{
  const int t = type;
  return isFlat( t - 1000 ) || isFlat( t - 3000 ) || is25D( t );
}

bool OrvWKBTypes::hasM( Type type )
{
  const int t = type;
  return isFlat( t - 2000 ) || isFlat( t - 3000 );
}

int OrvWKBTypes::coordDimensions( Type type )
{
  // Without this exit both values would be given the two dimensions of X and Y.
  if ( type == Unknown || type == NoGeometry )
    return 0;
  return 2 + ( hasZ( type ) ? 1 : 0 ) + ( hasM( type ) ? 1 : 0 );
}

OrvWKBTypes::GeometryType OrvWKBTypes::geometryType( Type type )
{
  switch ( flatType( type ) )
  {
    case Point:
    case MultiPoint:
      return PointGeometry;
    case LineString:
    case MultiLineString:
    case CircularString:
    case CompoundCurve:
    case MultiCurve:
      return LineGeometry;
    case Polygon:
    case MultiPolygon:
    case CurvePolygon:
    case MultiSurface:
      return PolygonGeometry;
    case NoGeometry:
      return NullGeometry;
    default:
      return UnknownGeometry;
  }
}

// The topological dimension, not the number of ordinates: a LineStringZM gives 1 here but 4 from
// coordDimensions(). Points, collections and NoGeometry all give 0.
int OrvWKBTypes::wkbDimensions( Type type )
{
  switch ( geometryType( type ) )
  {
    case LineGeometry:
      return 1;
    case PolygonGeometry:
      return 2;
    default:
      return 0;
  }
}

bool OrvWKBTypes::isMultiType( Type type )
{
  if ( type == Unknown || type == NoGeometry )
    return false;
  const int t = type;
  if ( is25D( t ) )
    return flat25D( t ) >= 4;
  const Type f = flatType( type );
  switch ( f )
  {
    case Point:
    case LineString:
    case Polygon:
    case CircularString:
    case CompoundCurve:
    case CurvePolygon:
      return false;
    default:
      return true;  // multi types, collections and values outside the enumeration
  }
}

// NoGeometry counts as single, because isMultiType() answers false for it and just Unknown is
// excluded here.
bool OrvWKBTypes::isSingleType( Type type )
{
  return type != Unknown && !isMultiType( type );
}

// Any M is lost on the way, since the 2.5D codes cannot express it: LineStringZM (3002) becomes
// 0x80000002. Collections and curves give Unknown.
OrvWKBTypes::Type OrvWKBTypes::to25D( Type type )
{
  const Type f = flatType( type );
  if ( f >= Point && f <= MultiPolygon )
    return static_cast<Type>( static_cast<int>( 0x80000000u + static_cast<unsigned>( f ) ) );
  if ( type == NoGeometry )
    return NoGeometry;
  return Unknown;
}

// A type that has Z already, 2.5D included, keeps its code. An M type moves to the ZM range:
// PointM (2001) becomes 3001.
OrvWKBTypes::Type OrvWKBTypes::addZ( Type type )
{
  if ( type == Unknown || type == NoGeometry || hasZ( type ) )
    return type;
  const int f = flatType( type );
  return static_cast<Type>( f + ( hasM( type ) ? 3000 : 1000 ) );
}

// A 2.5D type comes back unchanged because it has no measured variant; callers that need M must
// convert it to an ISO Z code first, for which zmType() serves.
OrvWKBTypes::Type OrvWKBTypes::addM( Type type )
{
  if ( type == Unknown || type == NoGeometry || hasM( type ) || is25D( type ) )
    return type;
  const int f = flatType( type );
  return static_cast<Type>( f + ( hasZ( type ) ? 3000 : 2000 ) );
}

// Rebuilds the code from the flat type, so M survives: PointZM (3001) becomes 2001, and Polygon25D
// becomes plain Polygon (3).
OrvWKBTypes::Type OrvWKBTypes::dropZ( Type type )
{
  if ( !hasZ( type ) )
    return type;
  const int f = flatType( type );
  return static_cast<Type>( f + ( hasM( type ) ? 2000 : 0 ) );
}

OrvWKBTypes::Type OrvWKBTypes::dropM( Type type )
{
  if ( !hasM( type ) )
    return type;
  const int f = flatType( type );
  return static_cast<Type>( f + ( hasZ( type ) ? 1000 : 0 ) );
}

// Judges by the type code alone: a MultiCurve counts as curved even if its members are straight,
// and a GeometryCollection does not, whatever it holds.
bool OrvWKBTypes::isCurvedType( Type type )
{
  const int t = type;
  if ( is25D( t ) )
    return false;
  switch ( flatType( type ) )
  {
    case CircularString:
    case CompoundCurve:
    case CurvePolygon:
    case MultiCurve:
    case MultiSurface:
      return true;
    default:
      return false;
  }
}

namespace
{
  // The same dimension variant of another flat type.
  OrvWKBTypes::Type withFlat( OrvWKBTypes::Type type, OrvWKBTypes::Type flat )
  {
    const int t = type;
    if ( is25D( t ) )
    {
      // Just the six linear types have a 2.5D code; a curve type asked for here has no counterpart
      // and gives Unknown.
      if ( flat >= OrvWKBTypes::Point && flat <= OrvWKBTypes::MultiPolygon )
        return static_cast<OrvWKBTypes::Type>( static_cast<int>( 0x80000000u + static_cast<unsigned>( flat ) ) );
      return OrvWKBTypes::Unknown;
    }
    if ( flat == OrvWKBTypes::Unknown )
      return OrvWKBTypes::Unknown;
    // The offset is the dimension part of the code. PolygonZM (3003) has offset 3000, so asking
    // for MultiPolygon (6) yields 3006.
    const int offset = t - OrvWKBTypes::flatType( type );
    return static_cast<OrvWKBTypes::Type>( flat + offset );
  }
}

OrvWKBTypes::Type OrvWKBTypes::multiType( Type type )
{
  if ( type == Unknown || type == NoGeometry )
    return type;
  switch ( flatType( type ) )
  {
    case Point:
    case MultiPoint:
      return withFlat( type, MultiPoint );
    case LineString:
    case MultiLineString:
      return withFlat( type, MultiLineString );
    case Polygon:
    case MultiPolygon:
      return withFlat( type, MultiPolygon );
    // A collection already holds several parts, so it is its own multi type. singleType() has no
    // such answer for it and returns Unknown.
    case GeometryCollection:
      return type;
    // Both single curve kinds share one multi type, so going to the multi type and back turns a
    // CircularString into a CompoundCurve.
    case CircularString:
    case CompoundCurve:
    case MultiCurve:
      return withFlat( type, MultiCurve );
    case CurvePolygon:
    case MultiSurface:
      return withFlat( type, MultiSurface );
    default:
      return Unknown;
  }
}

OrvWKBTypes::Type OrvWKBTypes::singleType( Type type )
{
  if ( type == Unknown || type == NoGeometry )
    return type;
  switch ( flatType( type ) )
  {
    case Point:
    case MultiPoint:
      return withFlat( type, Point );
    case LineString:
    case MultiLineString:
      return withFlat( type, LineString );
    case Polygon:
    case MultiPolygon:
      return withFlat( type, Polygon );
    case CircularString:
      return type;
    case CompoundCurve:
    case MultiCurve:
      return withFlat( type, CompoundCurve );
    case CurvePolygon:
    case MultiSurface:
      return withFlat( type, CurvePolygon );
    default:
      return Unknown;
  }
}

// The flags replace the dimensions of the type rather than add to them. Z and M together add up to
// the 3000 of the ZM range, and a 2.5D type comes out with an ISO code.
OrvWKBTypes::Type OrvWKBTypes::zmType( Type type, bool hasZ, bool hasM )
{
  const int base = flatType( type );
  return static_cast<Type>( base + ( hasZ ? 1000 : 0 ) + ( hasM ? 2000 : 0 ) );
}

QString OrvWKBTypes::displayString( Type type )
{
  // Must come before the table lookup: the flat type of NoGeometry is 100, far past the end of
  // FLAT_NAMES.
  if ( type == NoGeometry )
    return QStringLiteral( "NoGeometry" );
  const int t = type;
  const int f = flatType( type );
  if ( f == Unknown )
    return QStringLiteral( "Unknown" );
  QString name = QString::fromLatin1( FLAT_NAMES[f] );
  if ( is25D( t ) )
    return name + QStringLiteral( "25D" );
  if ( hasZ( type ) )
    name += QLatin1Char( 'Z' );
  if ( hasM( type ) )
    name += QLatin1Char( 'M' );
  return name;
}

OrvWKBTypes::Type OrvWKBTypes::parseType( const QString &text )
{
  const QString t = text.trimmed().toLower();
  if ( t == QLatin1String( "nogeometry" ) )
    return NoGeometry;
  for ( int f = 1; f <= 12; ++f )
  {
    const QString name = QString::fromLatin1( FLAT_NAMES[f] ).toLower();
    // No name in the table is the beginning of another, so at most one entry matches and the order
    // of the search does not matter.
    if ( !t.startsWith( name ) )
      continue;
    QString suffix = t.mid( name.size() ).trimmed();
    if ( suffix.isEmpty() )
      return static_cast<Type>( f );
    if ( suffix == QLatin1String( "z" ) )
      return static_cast<Type>( f + 1000 );
    if ( suffix == QLatin1String( "m" ) )
      return static_cast<Type>( f + 2000 );
    if ( suffix == QLatin1String( "zm" ) )
      return static_cast<Type>( f + 3000 );
    // The limit of 6 keeps text such as "CurvePolygon25D" from producing a code outside the 2.5D
    // range.
    if ( suffix == QLatin1String( "25d" ) && f <= 6 )
      return static_cast<Type>( static_cast<int>( 0x80000000u + static_cast<unsigned>( f ) ) );
  }
  return Unknown;
}

Orvo::WkbType OrvWKBTypes::toOldWkbType( Type type )
{
  if ( type == NoGeometry )
    return Orvo::WKBNoGeometry;
  // The old enumeration has no curves and no measures: a curve type is the
  // linear type it is drawn as, and M is dropped (ZM is 25D).
  switch ( flatType( type ) )
  {
    case CircularString:
    case CompoundCurve:
      // Recurses once with a linear type, which then passes through the default branch.
      // CircularStringZM becomes LineStringZ (1002) and ends as 0x80000002.
      return toOldWkbType( zmType( LineString, hasZ( type ), false ) );
    case CurvePolygon:
      return toOldWkbType( zmType( Polygon, hasZ( type ), false ) );
    case MultiCurve:
      return toOldWkbType( zmType( MultiLineString, hasZ( type ), false ) );
    case MultiSurface:
      return toOldWkbType( zmType( MultiPolygon, hasZ( type ), false ) );
    default:
      break;
  }
  if ( hasM( type ) )
    type = dropM( type );
  // Read after M was dropped, so that ZM codes are already in the Z range tested below.
  const int t = static_cast<int>( type );
  if ( t >= Point && t <= MultiPolygon )
    return static_cast<Orvo::WkbType>( t );
  if ( t >= PointZ && t <= MultiPolygonZ )
    return static_cast<Orvo::WkbType>( ( t - 1000 ) | static_cast<int>( 0x80000000 ) );
  if ( is25D( t ) )
    return static_cast<Orvo::WkbType>( t );
  return Orvo::WKBUnknown;
}

OrvWKBTypes::Type OrvWKBTypes::fromOldWkbType( Orvo::WkbType type )
{
  if ( type == Orvo::WKBNoGeometry )
    return NoGeometry;
  const int t = static_cast<int>( type );
  // These codes have the same numbers in both enumerations, so a cast is enough.
  if ( ( t >= Point && t <= MultiPolygon ) || is25D( t ) )
    return static_cast<Type>( t );
  return Unknown;
}
