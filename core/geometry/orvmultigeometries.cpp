/*
 * Builds and writes collections whose parts are all points, all curves or all surfaces. The GML
 * and GeoJSON writers hand the shared part list, mGeometries, to one common helper each, so a
 * class adds little more than element names. acceptsPart() decides by dynamic_cast which parts
 * fit, and the curve code relies on this when it casts parts statically. Boundaries, reversed
 * copies and curve-type conversions are new objects for the caller to own, and the collection they
 * come from stays unchanged.
 */
#include "geometry/orvmultigeometries.h"

#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvpointv2.h"
#include "geometry/orvpolygonv2.h"

#include <cmath>
#include <map>
#include <utility>

using namespace OrvGeometryUtils;

namespace
{
  // The coordinates member of a child's GeoJSON object.
  QString jsonCoordinates( const QString &json )
  {
    // The space after the colon is part of the key, so the text must match what the parts'
    // asJSON() writes, as OrvPointV2::asJSON() does.
    const QString key = QStringLiteral( "\"coordinates\": " );
    const int i = json.indexOf( key );
    // A part without this member still yields a valid array, so the joined list stays well-formed.
    if ( i < 0 )
      return QStringLiteral( "[]" );
    // The final -1 drops the object's closing brace: {"type": "Point", "coordinates": [1, 2]}
    // gives [1, 2]. This needs coordinates to be the last member of the object.
    return json.mid( i + key.size(), json.size() - i - key.size() - 1 );
  }

  //! x then y, a NaN after every number (so that any coordinates keep a strict order).
  struct XyOrder
  {
    // With plain < a NaN would be equivalent to every number, which breaks the ordering std::map
    // requires. Here less( 1, NaN ) is true and less( NaN, 1 ) false, while two NaNs are
    // equivalent and share a key.
    static bool less( double a, double b )
    {
      if ( std::isnan( a ) || std::isnan( b ) )
        return !std::isnan( a ) && std::isnan( b );
      return a < b;
    }
    // y decides only when neither x is less: (1, 7) comes before (2, 0), and (1, 5) before (1, 7).
    bool operator()( const std::pair<double, double> &a, const std::pair<double, double> &b ) const
    {
      if ( less( a.first, b.first ) )
        return true;
      if ( less( b.first, a.first ) )
        return false;
      return less( a.second, b.second );
    }
  };

  // Points (1, 2) and (3, 4) give the coordinates [[1, 2], [3, 4]]; no parts give []. The type and
  // the list go into a single arg() call, so neither text is searched for place markers.
  QString multiJson( const char *type, const QVector<OrvAbstractGeometryV2 *> &parts, int precision )
  {
    QStringList c;
    for ( const OrvAbstractGeometryV2 *g : parts )
      c << jsonCoordinates( g->asJSON( precision ) );
    return QStringLiteral( "{\"type\": \"%1\", \"coordinates\": [%2]}" ).arg( QLatin1String( type ), c.join( QStringLiteral( ", " ) ) );
  }
}

// Multi point

OrvMultiPointV2::OrvMultiPointV2()
{
  mWkbType = OrvWKBTypes::MultiPoint;
}

OrvMultiPointV2 *OrvMultiPointV2::clone() const
{
  return new OrvMultiPointV2( *this );
}

QDomElement OrvMultiPointV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiPoint" ), QStringLiteral( "pointMember" ), mGeometries, precision, false );
}

QDomElement OrvMultiPointV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiPoint" ), QStringLiteral( "pointMember" ), mGeometries, precision, true );
}

QString OrvMultiPointV2::asJSON( int precision ) const
{
  return multiJson( "MultiPoint", mGeometries, precision );
}

// A null part is refused too, because dynamic_cast of null gives null.
bool OrvMultiPointV2::acceptsPart( const OrvAbstractGeometryV2 *g ) const
{
  return dynamic_cast<const OrvPointV2 *>( g );
}

// Multi curve

OrvMultiCurveV2::OrvMultiCurveV2()
{
  mWkbType = OrvWKBTypes::MultiCurve;
}

OrvMultiCurveV2 *OrvMultiCurveV2::clone() const
{
  return new OrvMultiCurveV2( *this );
}

QDomElement OrvMultiCurveV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  // GML 2 has no curve members, so parts of every curve kind go under lineStringMember; the GML 3
  // writer uses curveMember.
  return gmlMembers( doc, ns, QStringLiteral( "MultiLineString" ), QStringLiteral( "lineStringMember" ), mGeometries, precision, false );
}

QDomElement OrvMultiCurveV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiCurve" ), QStringLiteral( "curveMember" ), mGeometries, precision, true );
}

QString OrvMultiCurveV2::asJSON( int precision ) const
{
  // GeoJSON has no curve types, so a multi curve is also named MultiLineString.
  return multiJson( "MultiLineString", mGeometries, precision );
}

bool OrvMultiCurveV2::acceptsPart( const OrvAbstractGeometryV2 *g ) const
{
  return dynamic_cast<const OrvCurveV2 *>( g );
}

// Lines A-B and B-C count A once, B twice and C once, so the boundary is A and C. The result is
// null when no end point has an odd count, as with closed curves only.
OrvAbstractGeometryV2 *OrvMultiCurveV2::boundary() const
{
  // The mod-2 rule: an end point shared by an even number of curve ends
  // (a closed curve counts its own twice) is interior, one shared by an odd
  // number is boundary. The points come in x then y order.
  std::map<std::pair<double, double>, std::pair<OrvPointV2, int>, XyOrder> ends;
  // emplace() adds an entry with count 0 only for a new position. A later end at the same x and y
  // just raises the count, so the point kept, with its z and m, is the first one met.
  auto count = [&ends]( const OrvPointV2 &p )
  {
    auto it = ends.emplace( std::make_pair( p.x(), p.y() ), std::make_pair( p, 0 ) ).first;
    ++it->second.second;
  };
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
  {
    const OrvCurveV2 *c = static_cast<const OrvCurveV2 *>( g );
    // An empty curve has no ends; a point sequence would answer with default points, which must
    // not enter the map.
    if ( c->isEmpty() )
      continue;
    count( c->startPoint() );
    count( c->endPoint() );
  }
  OrvMultiPointV2 *mp = new OrvMultiPointV2();
  for ( const auto &e : ends )
  {
    if ( e.second.second % 2 == 1 )
      mp->addGeometry( new OrvPointV2( e.second.first ) );
  }
  if ( mp->numGeometries() == 0 )
  {
    delete mp;
    return nullptr;
  }
  return mp;
}

// Works on a clone, whose parts are replaced one by one, so this collection keeps its own. clone()
// is virtual, so a multi line string yields a multi line string.
OrvMultiCurveV2 *OrvMultiCurveV2::reversed() const
{
  OrvMultiCurveV2 *r = clone();
  for ( int i = 0; i < r->mGeometries.size(); ++i )
  {
    OrvCurveV2 *c = static_cast<OrvCurveV2 *>( r->mGeometries.at( i ) );
    r->mGeometries[i] = c->reversed();
    // The slot is written directly, not through addGeometry(), so the new part has to be passed to
    // adopt() here.
    r->adopt( r->mGeometries[i] );
    // The cloned curve can go only now, after reversed() has read it and its slot has been
    // refilled.
    delete c;
  }
  return r;
}

// Multi line string

OrvMultiLineStringV2::OrvMultiLineStringV2()
{
  // Runs after the multi curve's constructor and replaces the type set there.
  mWkbType = OrvWKBTypes::MultiLineString;
}

OrvMultiLineStringV2 *OrvMultiLineStringV2::clone() const
{
  return new OrvMultiLineStringV2( *this );
}

bool OrvMultiLineStringV2::acceptsPart( const OrvAbstractGeometryV2 *g ) const
{
  return dynamic_cast<const OrvLineStringV2 *>( g );
}

// Returns the wider multi curve, because this class accepts line strings only and converted parts
// may be of another curve type.
OrvAbstractGeometryV2 *OrvMultiLineStringV2::toCurveType() const
{
  OrvMultiCurveV2 *mc = new OrvMultiCurveV2();
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    mc->addGeometry( g->toCurveType() );
  return mc;
}

// Multi surface

OrvMultiSurfaceV2::OrvMultiSurfaceV2()
{
  mWkbType = OrvWKBTypes::MultiSurface;
}

OrvMultiSurfaceV2 *OrvMultiSurfaceV2::clone() const
{
  return new OrvMultiSurfaceV2( *this );
}

QDomElement OrvMultiSurfaceV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiPolygon" ), QStringLiteral( "polygonMember" ), mGeometries, precision, false );
}

QDomElement OrvMultiSurfaceV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  return gmlMembers( doc, ns, QStringLiteral( "MultiSurface" ), QStringLiteral( "surfaceMember" ), mGeometries, precision, true );
}

QString OrvMultiSurfaceV2::asJSON( int precision ) const
{
  return multiJson( "MultiPolygon", mGeometries, precision );
}

bool OrvMultiSurfaceV2::acceptsPart( const OrvAbstractGeometryV2 *g ) const
{
  return dynamic_cast<const OrvSurfaceV2 *>( g );
}

OrvAbstractGeometryV2 *OrvMultiSurfaceV2::boundary() const
{
  // Every part's rings: a multi polygon's boundary is a multi line string
  // (a line string for one ring), as its parts' are.
  QVector<OrvAbstractGeometryV2 *> rings;
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
  {
    // A part's boundary may be a collection, a single geometry or null, and null adds nothing. A
    // part with two rings and a part with one give a flat list of three.
    OrvAbstractGeometryV2 *b = g->boundary();
    if ( OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( b ) )
    {
      // The members belong to the collection deleted below, so the list takes clones; a single
      // ring is taken over as it is.
      for ( int i = 0; i < c->numGeometries(); ++i )
        rings << c->geometryN( i )->clone();
      delete b;
    }
    else if ( b )
      rings << b;
  }
  return boundaryOfRings( rings );
}

// Multi polygon

OrvMultiPolygonV2::OrvMultiPolygonV2()
{
  mWkbType = OrvWKBTypes::MultiPolygon;
}

OrvMultiPolygonV2 *OrvMultiPolygonV2::clone() const
{
  return new OrvMultiPolygonV2( *this );
}

bool OrvMultiPolygonV2::acceptsPart( const OrvAbstractGeometryV2 *g ) const
{
  return dynamic_cast<const OrvPolygonV2 *>( g );
}

// The multi surface is needed as the result because this class accepts OrvPolygonV2 parts only.
OrvAbstractGeometryV2 *OrvMultiPolygonV2::toCurveType() const
{
  OrvMultiSurfaceV2 *ms = new OrvMultiSurfaceV2();
  for ( const OrvAbstractGeometryV2 *g : mGeometries )
    ms->addGeometry( g->toCurveType() );
  return ms;
}
