/*
 * Converts between geometries and plain lists of screen rings. polygons() walks a geometry through
 * collect(), which sends each ring through toScreen() and keeps what still forms a polygon.
 * toGeometry() and fromGeometry() wrap and unwrap rings without transforming them, so their input
 * must already be in painter coordinates.
 */
#include "symbology/symbols/orvscreenpolygons.h"

#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "rendering/orvrendercontext.h"

namespace
{
  void collect( const OrvAbstractGeometryV2 *g, const OrvRenderContext &context, QList<OrvScreenPolygon> &out, int depth )
  {
    // Null members are skipped, and the depth limit keeps deeply nested collections from
    // exhausting the stack.
    if ( !g || depth > 200 )
      return;
    if ( const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      for ( int i = 0; i < c->numGeometries(); ++i )
        collect( c->geometryN( i ), context, out, depth + 1 );
      return;
    }
    const OrvCurvePolygonV2 *poly = dynamic_cast<const OrvCurvePolygonV2 *>( g );
    if ( !poly || !poly->exteriorRing() )
      return;
    OrvScreenPolygon p;
    p.exterior = OrvScreenPolygons::toScreen( poly->exteriorRing()->asQPolygonF(), context );
    // A ring that failed to transform comes back empty and ends here too, so the polygon is
    // dropped with its holes. A bad hole, in contrast, is only left out and its polygon stays.
    if ( p.exterior.size() < 3 )
      return;
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
    {
      if ( const OrvCurveV2 *ring = poly->interiorRing( i ) )
      {
        const QPolygonF hole = OrvScreenPolygons::toScreen( ring->asQPolygonF(), context );
        if ( hole.size() >= 3 )
          p.holes << hole;
      }
    }
    out << p;
  }

  OrvPolyline toClosedPolyline( const QPolygonF &ring )
  {
    OrvPolyline line;
    line.reserve( ring.size() + 1 );
    for ( const QPointF &p : ring )
      line << OrvPoint( p.x(), p.y() );
    // The first point is repeated only for an open ring: A B C becomes A B C A, while A B C A
    // stays as it is.
    if ( !ring.isEmpty() && ring.first() != ring.last() )
      line << OrvPoint( ring.first().x(), ring.first().y() );
    return line;
  }

  QPolygonF toRing( const OrvPolyline &line )
  {
    QPolygonF ring;
    ring.reserve( line.size() );
    for ( const OrvPoint &p : line )
      ring << QPointF( p.x(), p.y() );
    return ring;
  }
}

QPolygonF OrvScreenPolygons::toScreen( const QPolygonF &ring, const OrvRenderContext &context )
{
  QPolygonF poly = ring;
  if ( const OrvCoordinateTransform *ct = context.coordinateTransform() )
  {
    try
    {
      ct->transformPolygon( poly );
    }
    catch ( ... )
    {
      // One failure discards the whole ring, because transformPolygon() may have changed only some
      // of the points.
      return QPolygonF();
    }
  }
  for ( QPointF &p : poly )
  {
    double x = p.x(), y = p.y();
    context.mapToPixel().transformInPlace( x, y );
    if ( !std::isfinite( x ) || !std::isfinite( y ) )
      return QPolygonF();
    p = QPointF( x, y );
  }
  return poly;
}

QList<OrvScreenPolygon> OrvScreenPolygons::polygons( const OrvAbstractGeometryV2 *geometry, const OrvRenderContext &context )
{
  QList<OrvScreenPolygon> out;
  collect( geometry, context, out, 0 );
  return out;
}

QList<OrvScreenPolygon> OrvScreenPolygons::fromGeometry( const OrvGeometry &geometry )
{
  QList<OrvScreenPolygon> out;
  if ( geometry.isEmpty() || geometry.type() != Orvo::Polygon )
    return out;
  // A single polygon is wrapped as a list of one, so one loop serves both cases.
  OrvMultiPolygon parts = geometry.isMultipart() ? geometry.asMultiPolygon() : OrvMultiPolygon() << geometry.asPolygon();
  for ( const OrvPolygon &part : qAsConst( parts ) )
  {
    if ( part.isEmpty() )
      continue;
    OrvScreenPolygon p;
    // Ring 0 is the exterior and the later ones are holes, the same order toGeometry() writes.
    p.exterior = toRing( part.first() );
    for ( int i = 1; i < part.size(); ++i )
      p.holes << toRing( part.at( i ) );
    out << p;
  }
  return out;
}

OrvGeometry OrvScreenPolygons::toGeometry( const OrvScreenPolygon &polygon )
{
  OrvPolygon rings;
  rings << toClosedPolyline( polygon.exterior );
  for ( const QPolygonF &hole : polygon.holes )
    rings << toClosedPolyline( hole );
  return OrvGeometry::fromPolygon( rings );
}
