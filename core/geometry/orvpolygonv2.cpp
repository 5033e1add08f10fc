/*
 * Reads, writes and converts polygons whose rings are line strings. The setters pass each ring
 * through asLine(), so curves are segmentized before the base class stores them, while fromWkb()
 * builds line strings itself and stores them directly. The polygon's dimensions come from the WKB
 * header when read, or from the exterior ring when set. Conversions and boundary() hand out new
 * objects, and the polygon keeps its own rings.
 */
#include "geometry/orvpolygonv2.h"

#include <memory>

#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonsurfaces.h"

namespace
{
  // A line-string copy of any ring (the ring itself when it is one).
  OrvLineStringV2 *asLine( OrvCurveV2 *ring )
  {
    if ( OrvLineStringV2 *l = dynamic_cast<OrvLineStringV2 *>( ring ) )
      return l;
    OrvLineStringV2 *line = ring->curveToLine();
    // The ring is consumed: after a conversion the caller's pointer is dangling and the returned
    // line takes its place.
    delete ring;
    return line;
  }
}

OrvPolygonV2::OrvPolygonV2()
{
  mWkbType = OrvWKBTypes::Polygon;
}

OrvPolygonV2 *OrvPolygonV2::clone() const
{
  return new OrvPolygonV2( *this );
}

void OrvPolygonV2::clear()
{
  OrvCurvePolygonV2::clear();
  // Set after the base call, so the type ends as Polygon whatever the base class leaves there.
  mWkbType = OrvWKBTypes::Polygon;
}

bool OrvPolygonV2::fromWkb( OrvConstWkbPtr wkb )
{
  clear();
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    // A triangle passes this test, since readHeader() reports it as a polygon type.
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::Polygon )
      return false;
    mWkbType = type;
    const OrvWKBTypes::Type ringType = OrvWKBTypes::zmType( OrvWKBTypes::LineString, OrvWKBTypes::hasZ( type ), OrvWKBTypes::hasM( type ) );
    // Must follow readHeader(), which sets the surface code anew for each header.
    const bool triangle = wkb.surfaceCode() == OrvPolygonSurfaces::Triangle;
    // Each ring takes at least the 4 bytes of its point count, so an impossible ring count is
    // refused before the loop.
    const int n = wkb.readCount( 4 );
    if ( n > 0 )
      wkb.enterParts();
    for ( int i = 0; i < n; ++i )
    {
      // Owned here because readPoints() may throw halfway through a ring.
      std::unique_ptr<OrvLineStringV2> line( new OrvLineStringV2() );
      line->readPoints( wkb, type );
      line->convertTo( ringType );
      // The 2.5D types lie outside the ISO numbering that zmType() is used for, so the ring is
      // matched to its polygon in a separate step.
      if ( type == OrvWKBTypes::Polygon25D )
        line->convertTo( OrvWKBTypes::LineString25D );
      QString reason;
      // Ownership passes to readRing() with the call, so nothing is left to delete here when it
      // returns null.
      OrvCurveV2 *ring = OrvGeometryUtils::readRing( line.release(), triangle, reason );
      if ( !ring )
      {
        clear();
        return OrvGeometryUtils::refuseReading( QStringLiteral( "WKB" ), reason );
      }
      if ( i == 0 )
        mExteriorRing = ring;
      else
        mInteriorRings << ring;
    }
    return true;
  }
  catch ( const OrvWkbException & )
  {
    // Rings read before the failure are dropped too: a failed read leaves an empty polygon, not a
    // partial one.
    clear();
    return false;
  }
}

int OrvPolygonV2::wkbSize() const
{
  // 1 byte order mark, 4 bytes of type and 4 of ring count. One XY ring of 5 points gives 9 + 4 +
  // 8 * 2 * 5 = 93.
  int size = 9;
  const int dims = OrvWKBTypes::coordDimensions( mWkbType );
  for ( int r = 0; r < ringCount(); ++r )
    size += 4 + 8 * dims * ringN( r )->numPoints();
  return size;
}

QByteArray OrvPolygonV2::asWkb() const
{
  OrvWkbWriter w( wkbSize() );
  w.writeHeader( mWkbType );
  w.writeUInt32( ringCount() );
  for ( int r = 0; r < ringCount(); ++r )
  {
    const OrvCurveV2 *ring = ringN( r );
    if ( const OrvLineStringV2 *l = dynamic_cast<const OrvLineStringV2 *>( ring ) )
      l->writePoints( w );
    else
    {
      // A ring that is not a line string is written through a temporary line; the polygon itself
      // is not changed.
      std::unique_ptr<OrvLineStringV2> line( ring->curveToLine() );
      line->writePoints( w );
    }
  }
  return w.data();
}

OrvPolygonV2 *OrvPolygonV2::surfaceToPolygon() const
{
  return clone();
}

OrvPolygonV2 *OrvPolygonV2::toPolygon( double, SegmentationToleranceType ) const
{
  // The rings are already straight, so the tolerance has no use.
  return clone();
}

OrvAbstractGeometryV2 *OrvPolygonV2::toCurveType() const
{
  OrvCurvePolygonV2 *cp = new OrvCurvePolygonV2();
  // Without an exterior ring the result is an empty curve polygon, and interior rings are not
  // looked at.
  if ( mExteriorRing )
  {
    cp->setExteriorRing( static_cast<OrvCurveV2 *>( mExteriorRing->toCurveType() ) );
    for ( const OrvCurveV2 *r : mInteriorRings )
      cp->addInteriorRing( static_cast<OrvCurveV2 *>( r->toCurveType() ) );
  }
  return cp;
}

OrvAbstractGeometryV2 *OrvPolygonV2::boundary() const
{
  if ( !mExteriorRing )
    return nullptr;
  // Without holes the boundary is a single line; with holes it is a multi line string, exterior
  // first. Callers must handle both, and null.
  if ( mInteriorRings.isEmpty() )
    return mExteriorRing->clone();
  OrvMultiLineStringV2 *multi = new OrvMultiLineStringV2();
  multi->addGeometry( mExteriorRing->clone() );
  for ( const OrvCurveV2 *r : mInteriorRings )
    multi->addGeometry( r->clone() );
  return multi;
}

void OrvPolygonV2::setExteriorRing( OrvCurveV2 *ring )
{
  // Setting the ring already held must do nothing, as replacing it would put the polygon's own
  // ring at risk.
  if ( ring == mExteriorRing )
    return;
  OrvCurvePolygonV2::setExteriorRing( ring ? asLine( ring ) : nullptr );
  // The polygon takes on the Z and M of its new exterior ring.
  if ( mExteriorRing )
    setZMTypeFromSubGeometry( mExteriorRing, OrvWKBTypes::Polygon );
}

void OrvPolygonV2::addInteriorRing( OrvCurveV2 *ring )
{
  // Taking a ring twice would give one object two owners, so rings already held are ignored, as is
  // null.
  if ( !ring || ring == mExteriorRing || mInteriorRings.contains( ring ) )
    return;
  OrvCurvePolygonV2::addInteriorRing( asLine( ring ) );
}
