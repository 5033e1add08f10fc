/*
 * Maps surface kinds without a class of their own to the polygon types they are read as, and
 * checks that what was read fits the kind. Names go through codeOfWktWord() to a flat code, and
 * then, with the dimension added, through typeOfCode(), so names and codes share one mapping.
 * isTin() applies isTriangle() to each part. The functions keep no state.
 */
#include "geometry/orvpolygonsurfaces.h"

#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometrycollectionv2.h"

namespace OrvPolygonSurfaces
{

OrvWKBTypes::Type typeOfCode( int code )
{
  // The upper bound limits the thousands to 0 (2D), 1000 (Z), 2000 (M) and 3000 (ZM).
  if ( code < 0 || code > 3999 )
    return OrvWKBTypes::Unknown;
  const int flat = code % 1000;
  // For 1016, flat is 16 and dimension 1000, which gives MultiPolygon with Z; 2017 gives Polygon
  // with M.
  const int dimension = code - flat;
  if ( flat == PolyhedralSurface || flat == Tin )
    return static_cast<OrvWKBTypes::Type>( OrvWKBTypes::MultiPolygon + dimension );
  if ( flat == Triangle )
    return static_cast<OrvWKBTypes::Type>( OrvWKBTypes::Polygon + dimension );
  return OrvWKBTypes::Unknown;
}

int codeOfWktWord( const QString &word )
{
  if ( word == QLatin1String( "polyhedralsurface" ) )
    return PolyhedralSurface;
  if ( word == QLatin1String( "tin" ) )
    return Tin;
  if ( word == QLatin1String( "triangle" ) )
    return Triangle;
  return 0;
}

OrvWKBTypes::Type typeOfName( const QString &name )
{
  const QString text = name.trimmed().toLower();
  const struct { const char *suffix; int dimension; } forms[] = { { "", 0 }, { "zm", 3000 }, { "z", 1000 }, { "m", 2000 } };
  for ( const auto &form : forms )
  {
    const QString suffix = QLatin1String( form.suffix );
    if ( !text.endsWith( suffix ) )
      continue;
    // "Triangle ZM" is lowered, loses "zm" and is trimmed to "triangle": 17 + 3000 = 3017. A
    // suffix that leaves no known word does not end the search.
    const int code = codeOfWktWord( text.left( text.size() - suffix.size() ).trimmed() );
    if ( code )
      return typeOfCode( code + form.dimension );
  }
  return OrvWKBTypes::Unknown;
}

bool partAllowed( int holder, OrvWKBTypes::Type holderType, int part )
{
  if ( holder == Tin )
    return part == Triangle;
  if ( holder == PolyhedralSurface )
    return part == 0;
  // Here the holder is no TIN or polyhedral surface: plain parts pass, surfaces need a collection
  // around them.
  return part == 0 || OrvWKBTypes::flatType( holderType ) == OrvWKBTypes::GeometryCollection;
}

bool isTriangle( const OrvAbstractGeometryV2 *polygon )
{
  // A null argument also fails the cast and gives false.
  const OrvCurvePolygonV2 *p = dynamic_cast<const OrvCurvePolygonV2 *>( polygon );
  if ( !p || p->numInteriorRings() > 0 )
    return false;
  const OrvCurveV2 *ring = p->exteriorRing();
  if ( !ring || ring->numPoints() == 0 )
    return true;
  const OrvPointV2 start = ring->startPoint(), end = ring->endPoint();
  // Four points because the closing point repeats the first. Closure is tested exactly and in x
  // and y alone.
  return ring->numPoints() == 4 && start.x() == end.x() && start.y() == end.y();
}

bool isTin( const OrvAbstractGeometryV2 *multiPolygon )
{
  const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( multiPolygon );
  if ( !c )
    return false;
  for ( int i = 0; i < c->numGeometries(); ++i )
  {
    if ( !isTriangle( c->geometryN( i ) ) )
      return false;
  }
  // Reached with no parts as well, so an empty collection counts as a TIN.
  return true;
}

}
