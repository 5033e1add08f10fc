/*
 * Thins out the vertices of geometries, either through the geometry's own simplify() or with one
 * of three point-run algorithms. In the map-to-pixel class, simplify() and simplifyGeometry() lead
 * to simplifyAny(), which walks a const geometry, hands its lines and rings to simplifyPointRun()
 * and builds a new geometry; the in-place form then puts that result into the caller's object.
 * simplifyPoints() needs no geometry object and feeds simplifyPointRun() straight from a WKB
 * cursor.
 */
#include "geometry/orvgeometrysimplifier.h"

#include <cmath>
#include <memory>

#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvgeos.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"

// Both sides must be strictly below the tolerance: with 1.0, a box of 0.5 by 3 does not qualify,
// nor does one exactly 1.0 wide.
bool OrvAbstractGeometrySimplifier::isGeneralizableByDeviceBoundingBox( const OrvRectangle &envelope, float mapToPixelTol )
{
  return ( envelope.xMaximum() - envelope.xMinimum() ) < mapToPixelTol && ( envelope.yMaximum() - envelope.yMinimum() ) < mapToPixelTol;
}

bool OrvAbstractGeometrySimplifier::isGeneralizableByDeviceBoundingBox( const QVector<QPointF> &points, float mapToPixelTol )
{
  // Without points there is no box to measure, and first() below needs at least one.
  if ( points.isEmpty() )
    return false;
  double xmin = points.first().x(), xmax = xmin, ymin = points.first().y(), ymax = ymin;
  for ( const QPointF &p : points )
  {
    xmin = qMin( xmin, p.x() );
    xmax = qMax( xmax, p.x() );
    ymin = qMin( ymin, p.y() );
    ymax = qMax( ymax, p.y() );
  }
  return isGeneralizableByDeviceBoundingBox( OrvRectangle( xmin, ymin, xmax, ymax ), mapToPixelTol );
}

OrvGeometry *OrvTopologyPreservingSimplifier::simplify( OrvGeometry *geometry ) const
{
  return geometry ? geometry->simplify( mTolerance ) : nullptr;
}

// The result is built aside and copied in only when it holds something, so on false the caller's
// geometry is as it was.
bool OrvTopologyPreservingSimplifier::simplifyGeometry( OrvGeometry *geometry ) const
{
  if ( !geometry || geometry->isEmpty() )
    return false;
  std::unique_ptr<OrvGeometry> g( geometry->simplify( mTolerance ) );
  if ( !g || g->isEmpty() )
    return false;
  *geometry = *g;
  return true;
}

// The differences are taken in double and only then narrowed: two large coordinates that lie close
// together could become the same float if narrowed first.
float OrvMapToPixelSimplifier::calculateLengthSquared2D( double x1, double y1, double x2, double y2 )
{
  const float vx = static_cast<float>( x2 - x1 );
  const float vy = static_cast<float>( y2 - y1 );
  return vx * vx + vy * vy;
}

// Two points are equal when they round to the same grid cell, not when they are near. With inverse
// size 0.1 and origin 0, x values 12 and 14 both give 1, while 14 and 16 give 1 and 2.
bool OrvMapToPixelSimplifier::equalSnapToGrid( double x1, double y1, double x2, double y2, double gridOriginX, double gridOriginY, float gridInverseSizeXY )
{
  const int grid_x1 = std::round( ( x1 - gridOriginX ) * gridInverseSizeXY );
  const int grid_x2 = std::round( ( x2 - gridOriginX ) * gridInverseSizeXY );
  if ( grid_x1 != grid_x2 )
    return false;
  const int grid_y1 = std::round( ( y1 - gridOriginY ) * gridInverseSizeXY );
  const int grid_y2 = std::round( ( y2 - gridOriginY ) * gridInverseSizeXY );
  return grid_y1 == grid_y2;
}

bool OrvMapToPixelSimplifier::isGeneralizableByMapBoundingBox( const OrvRectangle &envelope, double map2pixelTol )
{
  return ( envelope.xMaximum() - envelope.xMinimum() ) < map2pixelTol && ( envelope.yMaximum() - envelope.yMinimum() ) < map2pixelTol;
}

QVector<QPointF> OrvMapToPixelSimplifier::simplifyPointRun( const QVector<QPointF> &pts, bool isRing, double tolerance, SimplifyAlgorithm algorithm )
{
  const int n = pts.size();
  // A closed triangle is the smallest ring, three corners plus the repeated first point. A run
  // already at its minimum, or a tolerance of zero or less, comes back unchanged.
  const int minPoints = isRing ? 4 : 2;
  if ( n <= minPoints || tolerance <= 0 )
    return pts;
  QVector<QPointF> out;
  out.reserve( n );
  switch ( algorithm )
  {
    case Distance:
    {
      // Each point is measured from the last one kept, not from its neighbour, so slow drift still
      // adds up. With tolerance 1 and x values 0, 0.6, 1.2, 1.5, the 0.6 is dropped, 1.2 is kept
      // (1.44 >= 1) and 1.5 stays as the last point. Keeping both ends keeps a ring closed.
      const double tol2 = tolerance * tolerance;
      out << pts.first();
      for ( int i = 1; i < n - 1; ++i )
      {
        const QPointF &last = out.last();
        const double dx = pts[i].x() - last.x(), dy = pts[i].y() - last.y();
        if ( dx * dx + dy * dy >= tol2 )
          out << pts[i];
      }
      out << pts.last();
      break;
    }
    case SnapToGrid:
    {
      // The grid starts at the first point, so that point does not move, and a last point equal to
      // it lands on it again. With tolerance 10 and origin 0, x = 14 becomes 10.
      const double ox = pts.first().x(), oy = pts.first().y();
      const float inv = static_cast<float>( 1.0 / tolerance );
      for ( int i = 0; i < n; ++i )
      {
        const QPointF snapped( ox + std::round( ( pts[i].x() - ox ) * inv ) * tolerance, oy + std::round( ( pts[i].y() - oy ) * inv ) * tolerance );
        if ( out.isEmpty() || out.last() != snapped || i == n - 1 )
          out << snapped;
      }
      if ( out.size() >= 2 && out.at( out.size() - 1 ) == out.at( out.size() - 2 ) && !isRing )
        out.removeLast();
      break;
    }
    case Visvalingam:
    {
      // Drop the point whose triangle with its neighbours is smallest until
      // every remaining triangle is at least tolerance² large.
      QVector<QPointF> cur = pts;
      const double limit = tolerance * tolerance;
      // The scan starts at 1 and stops before the last index, so the ends stay. With tolerance 2
      // the limit is 4: in (0,0), (1,1), (2,0) the middle triangle has area 1 and its point goes.
      // Areas are worked out afresh after each removal, because the neighbours' triangles have
      // changed.
      while ( cur.size() > minPoints )
      {
        double best = -1;
        int bestAt = -1;
        for ( int i = 1; i < cur.size() - 1; ++i )
        {
          const QPointF &a = cur[i - 1], &b = cur[i], &c = cur[i + 1];
          const double area = std::fabs( ( b.x() - a.x() ) * ( c.y() - a.y() ) - ( c.x() - a.x() ) * ( b.y() - a.y() ) ) / 2;
          if ( bestAt < 0 || area < best )
          {
            best = area;
            bestAt = i;
          }
        }
        if ( bestAt < 0 || best >= limit )
          break;
        cur.remove( bestAt );
      }
      out = cur;
      break;
    }
  }
  if ( out.size() < minPoints )
    return pts;  // too little left: keep the shape
  return out;
}

namespace
{
  // Arcs are turned into straight pieces first, since the point run knows only vertices. The
  // points are rebuilt from x and y alone, so z and m are not carried over. The caller owns the
  // returned line.
  OrvLineStringV2 *simplifyLine( const OrvCurveV2 *curve, bool isRing, double tolerance, OrvMapToPixelSimplifier::SimplifyAlgorithm algorithm )
  {
    std::unique_ptr<OrvLineStringV2> line( curve->curveToLine() );
    QVector<QPointF> pts;
    pts.reserve( line->numPoints() );
    for ( int i = 0; i < line->numPoints(); ++i )
      pts << QPointF( line->xAt( i ), line->yAt( i ) );
    const QVector<QPointF> out = OrvMapToPixelSimplifier::simplifyPointRun( pts, isRing, tolerance, algorithm );
    QList<OrvPointV2> p;
    for ( const QPointF &q : out )
      p << OrvPointV2( q.x(), q.y() );
    OrvLineStringV2 *res = new OrvLineStringV2();
    res->setPoints( p );
    return res;
  }

  // Returns a new geometry that the caller owns, also when nothing is simplified (a clone). The
  // envelope test comes first because a tiny geometry needs no vertex work; points, of dimension
  // 0, pass it by.
  OrvAbstractGeometryV2 *simplifyAny( const OrvAbstractGeometryV2 *g, int flags, double tolerance, OrvMapToPixelSimplifier::SimplifyAlgorithm algorithm )
  {
    if ( ( flags & OrvMapToPixelSimplifier::SimplifyEnvelope ) && g->dimension() > 0 )
    {
      const OrvRectangle box = g->boundingBox();
      if ( OrvMapToPixelSimplifier::isGeneralizableByMapBoundingBox( box, tolerance ) )
      {
        // Too small to show its shape: its box does.
        if ( g->dimension() == 2 )
          return OrvGeometry::fromRect( box ).constGet()->clone();
        OrvLineStringV2 *l = new OrvLineStringV2();
        l->setPoints( QList<OrvPointV2>() << OrvPointV2( box.xMinimum(), box.yMinimum() ) << OrvPointV2( box.xMaximum(), box.yMaximum() ) );
        return l;
      }
    }
    if ( !( flags & OrvMapToPixelSimplifier::SimplifyGeometry ) )
      return g->clone();
    if ( const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( g ) )
      return simplifyLine( c, false, tolerance, algorithm );
    if ( const OrvCurvePolygonV2 *p = dynamic_cast<const OrvCurvePolygonV2 *>( g ) )
    {
      OrvPolygonV2 *poly = new OrvPolygonV2();
      if ( p->exteriorRing() )
      {
        poly->setExteriorRing( simplifyLine( p->exteriorRing(), true, tolerance, algorithm ) );
        for ( int i = 0; i < p->numInteriorRings(); ++i )
          poly->addInteriorRing( simplifyLine( p->interiorRing( i ), true, tolerance, algorithm ) );
      }
      return poly;
    }
    if ( const OrvGeometryCollectionV2 *col = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      // Segmentizing first makes the output container match its parts, which simplifyLine()
      // returns as plain line strings.
      std::unique_ptr<OrvAbstractGeometryV2> seg( col->segmentize() );
      OrvGeometryCollectionV2 *out = static_cast<OrvGeometryCollectionV2 *>( OrvGeometryUtils::geometryForType( seg->wkbType() ) );
      const OrvGeometryCollectionV2 *src = static_cast<const OrvGeometryCollectionV2 *>( seg.get() );
      for ( int i = 0; i < src->numGeometries(); ++i )
      {
        // The envelope flag is taken off for the parts: a part smaller than the tolerance has its
        // vertices thinned but is not swapped for its box. A part that the container refuses is
        // still ours to delete.
        OrvAbstractGeometryV2 *part = simplifyAny( src->geometryN( i ), flags & ~OrvMapToPixelSimplifier::SimplifyEnvelope, tolerance, algorithm );
        if ( part && !out->addGeometry( part ) )
          delete part;
      }
      return out;
    }
    return g->clone();
  }
}

OrvGeometry *OrvMapToPixelSimplifier::simplify( OrvGeometry *geometry ) const
{
  if ( !geometry || !geometry->constGet() )
    return nullptr;
  return new OrvGeometry( simplifyAny( geometry->constGet(), mSimplifyFlags, mTolerance, mSimplifyAlgorithm ) );
}

bool OrvMapToPixelSimplifier::simplifyGeometry( OrvGeometry *geometry ) const
{
  return simplifyGeometry( geometry, mSimplifyFlags, mTolerance, mSimplifyAlgorithm );
}

// True means the content was replaced, even if no vertex was dropped. With NoFlags the geometry is
// left alone and false is returned, whereas simplify() still hands out a copy.
bool OrvMapToPixelSimplifier::simplifyGeometry( OrvGeometry *geometry, int simplifyFlags, double tolerance, SimplifyAlgorithm simplifyAlgorithm )
{
  if ( !geometry || !geometry->constGet() || simplifyFlags == NoFlags )
    return false;
  geometry->setGeometry( simplifyAny( geometry->constGet(), simplifyFlags, tolerance, simplifyAlgorithm ) );
  return true;
}

bool OrvMapToPixelSimplifier::simplifyPoints( OrvWKBTypes::Type wkbType, OrvConstWkbPtr &sourceWkbPtr, QPolygonF &targetPoints ) const
{
  return simplifyPoints( wkbType, sourceWkbPtr, targetPoints, mSimplifyFlags, mTolerance, mSimplifyAlgorithm );
}

// Only SimplifyGeometry matters here; the envelope flag has no effect. The target is assigned
// after the whole run has been read, so a read that throws leaves it untouched, though the cursor
// may already have moved.
bool OrvMapToPixelSimplifier::simplifyPoints( OrvWKBTypes::Type wkbType, OrvConstWkbPtr &sourceWkbPtr, QPolygonF &targetPoints, int simplifyFlags,
                                              double tolerance, SimplifyAlgorithm simplifyAlgorithm )
{
  // The cursor stands at a point count followed by that many points of the
  // given type's dimension; it is left after them.
  try
  {
    const int dims = qMax( 2, OrvWKBTypes::coordDimensions( wkbType ) );
    const int n = sourceWkbPtr.readCount( 8 * dims );
    QVector<QPointF> pts;
    pts.reserve( n );
    for ( int i = 0; i < n; ++i )
    {
      const double x = sourceWkbPtr.readDouble();
      const double y = sourceWkbPtr.readDouble();
      // Further ordinates are read and dropped, or the next x would be taken from this point's z
      // or m.
      for ( int k = 2; k < dims; ++k )
        sourceWkbPtr.readDouble();
      pts << QPointF( x, y );
    }
    const bool isRing = OrvWKBTypes::geometryType( wkbType ) == OrvWKBTypes::PolygonGeometry;
    targetPoints = ( simplifyFlags & SimplifyGeometry ) ? QPolygonF( simplifyPointRun( pts, isRing, tolerance, simplifyAlgorithm ) ) : QPolygonF( pts );
    return true;
  }
  catch ( const OrvWkbException & )
  {
    return false;
  }
}
