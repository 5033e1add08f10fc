/*
 * Clips rings and lines by walking their edges and writing the kept points to a second buffer, one
 * boundary after another. inside() decides on which side of a boundary a point lies and
 * intersect() gives the crossing point, both for the fixed bounds and for a caller's rectangle.
 * Each trim runs four passes, where the output of one is the input of the next, and leaves its
 * result in the caller's containers. Lines read from WKB go another way: each segment is clipped
 * against all four sides at once while the cursor moves on.
 */
#include "geometry/orvclipper.h"

#include <cmath>

const double OrvClipper::MAX_X = 30000;
const double OrvClipper::MIN_X = -30000;
const double OrvClipper::MAX_Y = 30000;
const double OrvClipper::MIN_Y = -30000;
const double OrvClipper::SMALL_NUM = 1e-12;

namespace
{
  // Tests one side only, so a point far above the rectangle is still inside for XMax; the four
  // passes together make the full test. The comparison is strict: a point exactly on the boundary
  // is outside and comes back as the crossing point of an edge that leads inside.
  bool inside( double x, double y, OrvClipper::Boundary b, double xmin, double ymin, double xmax, double ymax )
  {
    switch ( b )
    {
      case OrvClipper::XMax: return x < xmax;
      case OrvClipper::XMin: return x > xmin;
      case OrvClipper::YMax: return y < ymax;
      case OrvClipper::YMin: return y > ymin;
    }
    return false;
  }

  // Where the edge p1-p2 crosses the boundary. An edge (nearly) parallel to
  // the boundary, or one starting on it, gives its start point: never a
  // point that is not on the edge.
  QPointF intersect( double x1, double y1, double x2, double y2, OrvClipper::Boundary b, double xmin, double ymin, double xmax, double ymax, double small )
  {
    // r is the place of the crossing along the edge, 0 at its start and 1 at its end. For XMax at
    // 30000, the edge (20000, 0)-(40000, 100) gives 10000 / 20000 = 0.5 and so the point (30000,
    // 50). The side of the rectangle is a factor of both rn and rd and cancels out.
    double rn = 0, rd = 0;
    switch ( b )
    {
      case OrvClipper::XMax:
        rn = -( x1 - xmax ) * ( ymax - ymin );
        rd = ( x2 - x1 ) * ( ymax - ymin );
        break;
      case OrvClipper::XMin:
        rn = -( x1 - xmin ) * ( ymax - ymin );
        rd = ( x2 - x1 ) * ( ymax - ymin );
        break;
      case OrvClipper::YMax:
        rn = ( y1 - ymax ) * ( xmax - xmin );
        rd = -( y2 - y1 ) * ( xmax - xmin );
        break;
      case OrvClipper::YMin:
        rn = ( y1 - ymin ) * ( xmax - xmin );
        rd = -( y2 - y1 ) * ( xmax - xmin );
        break;
    }
    double r = 0;
    if ( std::fabs( rd ) > small && std::fabs( rn ) > small )
      r = rn / rd;
    else if ( std::fabs( rd ) > small )
      r = 0;  // the edge starts on the boundary
    // A degenerate rectangle (zero width or height) makes rd zero too: the
    // start point is the nearest point of the edge on the boundary then.
    return QPointF( x1 + r * ( x2 - x1 ), y1 + r * ( y2 - y1 ) );
  }
}

// An edge adds its end point when that is inside, preceded by the crossing point if the edge
// enters, and only the crossing point if it leaves. Its start point is left to the edge before.
// Input and output must be different vectors, as the output grows while the input is read.
void OrvClipper::trimFeatureToBoundary( const QVector<double> &inX, const QVector<double> &inY, QVector<double> &outX, QVector<double> &outY,
                                        Boundary b, bool shapeOpen )
{
  const int n = qMin( inX.size(), inY.size() );
  if ( n < 1 )
    return;
  int i1 = n - 1;
  for ( int i2 = 0; i2 < n; i1 = i2, ++i2 )
  {
    const double x1 = inX[i1], y1 = inY[i1], x2 = inX[i2], y2 = inY[i2];
    if ( !std::isfinite( x1 ) || !std::isfinite( y1 ) || !std::isfinite( x2 ) || !std::isfinite( y2 ) )
      continue;
    const bool in1 = inside( x1, y1, b, MIN_X, MIN_Y, MAX_X, MAX_Y );
    const bool in2 = inside( x2, y2, b, MIN_X, MIN_Y, MAX_X, MAX_Y );
    // An open line has no edge from its last point to its first. The round for i2 == 0 must still
    // run, because it is the one that adds the first point; only its crossing points are left out.
    const bool closingEdgeOfLine = i2 == 0 && shapeOpen;
    if ( in2 )
    {
      if ( !in1 && !closingEdgeOfLine )
      {
        const QPointF p = intersect( x1, y1, x2, y2, b, MIN_X, MIN_Y, MAX_X, MAX_Y, SMALL_NUM );
        outX << p.x();
        outY << p.y();
      }
      outX << x2;
      outY << y2;
    }
    else if ( in1 && !closingEdgeOfLine )
    {
      const QPointF p = intersect( x1, y1, x2, y2, b, MIN_X, MIN_Y, MAX_X, MAX_Y, SMALL_NUM );
      outX << p.x();
      outY << p.y();
    }
  }
}

// The passes alternate between the caller's vectors and tx, ty. A pass only appends, so its target
// has to be emptied first. After four passes the result is back in x and y, empty if nothing lies
// inside.
void OrvClipper::trimFeature( QVector<double> &x, QVector<double> &y, bool shapeOpen )
{
  QVector<double> tx, ty;
  trimFeatureToBoundary( x, y, tx, ty, XMax, shapeOpen );
  x.clear();
  y.clear();
  trimFeatureToBoundary( tx, ty, x, y, YMax, shapeOpen );
  tx.clear();
  ty.clear();
  trimFeatureToBoundary( x, y, tx, ty, XMin, shapeOpen );
  x.clear();
  y.clear();
  trimFeatureToBoundary( tx, ty, x, y, YMin, shapeOpen );
}

// The same edge walk as for the fixed bounds, but the ring is always taken as closed, so the edge
// from the last point to the first counts too.
void OrvClipper::trimPolygonToBoundary( const QPolygonF &inPts, QPolygonF &outPts, const OrvRectangle &rect, Boundary b, double )
{
  const int n = inPts.size();
  if ( n < 1 )
    return;
  const double xmin = rect.xMinimum(), ymin = rect.yMinimum(), xmax = rect.xMaximum(), ymax = rect.yMaximum();
  const double small = 4 * std::numeric_limits<double>::epsilon();
  int i1 = n - 1;
  for ( int i2 = 0; i2 < n; i1 = i2, ++i2 )
  {
    const QPointF &p1 = inPts.at( i1 ), &p2 = inPts.at( i2 );
    const bool in1 = inside( p1.x(), p1.y(), b, xmin, ymin, xmax, ymax );
    const bool in2 = inside( p2.x(), p2.y(), b, xmin, ymin, xmax, ymax );
    if ( in2 )
    {
      if ( !in1 )
        outPts << intersect( p1.x(), p1.y(), p2.x(), p2.y(), b, xmin, ymin, xmax, ymax, small );
      outPts << p2;
    }
    else if ( in1 )
      outPts << intersect( p1.x(), p1.y(), p2.x(), p2.y(), b, xmin, ymin, xmax, ymax, small );
  }
}

void OrvClipper::trimPolygon( QPolygonF &pts, const OrvRectangle &clipRect )
{
  QPolygonF tmp;
  tmp.reserve( pts.size() );
  trimPolygonToBoundary( pts, tmp, clipRect, XMax, clipRect.xMaximum() );
  pts.clear();
  trimPolygonToBoundary( tmp, pts, clipRect, YMax, clipRect.yMaximum() );
  tmp.clear();
  trimPolygonToBoundary( pts, tmp, clipRect, XMin, clipRect.xMinimum() );
  pts.clear();
  trimPolygonToBoundary( tmp, pts, clipRect, YMin, clipRect.yMinimum() );
}

OrvConstWkbPtr OrvClipper::clippedLineWKB( OrvConstWkbPtr &wkb, const OrvRectangle &clipExtent, QPolygonF &line )
{
  line.clear();
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    const int dims = qMax( 2, OrvWKBTypes::coordDimensions( type ) );
    const int n = wkb.readCount( 8 * dims );
    const double xmin = clipExtent.xMinimum(), ymin = clipExtent.yMinimum(), xmax = clipExtent.xMaximum(), ymax = clipExtent.yMaximum();
    double px = 0, py = 0;
    for ( int i = 0; i < n; ++i )
    {
      const double x = wkb.readDouble(), y = wkb.readDouble();
      // Z and M values are not used, but they must be read to bring the cursor to the next point.
      for ( int k = 2; k < dims; ++k )
        wkb.readDouble();
      if ( i > 0 )
      {
        // Liang-Barsky clipping of the segment (px, py)-(x, y).
        double t0 = 0, t1 = 1;
        // A point on the segment is (px + t * dx, py + t * dy) with t from 0 to 1, and t0 to t1 is
        // the visible stretch. In a rectangle from 0 to 10, the segment (-5, 5)-(15, 5) has dx =
        // 20, which gives t0 = 5 / 20 and t1 = 15 / 20, hence (0, 5) and (10, 5).
        const double dx = x - px, dy = y - py;
        const double p[4] = { -dx, dx, -dy, dy };
        const double q[4] = { px - xmin, xmax - px, py - ymin, ymax - py };
        bool visible = true;
        for ( int k = 0; k < 4 && visible; ++k )
        {
          // The segment is parallel to this side, so there is no crossing to divide by; a negative
          // q puts all of it outside.
          if ( p[k] == 0 )
          {
            if ( q[k] < 0 )
              visible = false;
          }
          else
          {
            const double r = q[k] / p[k];
            // A negative p means that the segment comes in across this side, which raises t0; a
            // positive one means that it goes out, which lowers t1.
            if ( p[k] < 0 )
              t0 = qMax( t0, r );
            else
              t1 = qMin( t1, r );
            if ( t0 > t1 )
              visible = false;
          }
        }
        if ( visible )
        {
          const QPointF a( px + t0 * dx, py + t0 * dy ), b( px + t1 * dx, py + t1 * dy );
          // Consecutive segments share a point, which is added once.
          if ( line.isEmpty() || line.last() != a )
            line << a;
          if ( line.last() != b )
            line << b;
        }
      }
      px = x;
      py = y;
    }
    // A single point forms no segment, so it is tested here, with the sides of the rectangle
    // counted as inside.
    if ( n == 1 && px >= xmin && px <= xmax && py >= ymin && py <= ymax )
      line << QPointF( px, py );
  }
  catch ( const OrvWkbException & )
  {
    // Points read before the error are dropped, so a broken line gives an empty result and not a
    // part of one.
    line.clear();
  }
  return wkb;
}
