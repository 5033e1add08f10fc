/*
 * Finds a place for map labels by a greedy search, in output pixels with y growing downwards.
 * Features and obstacles are registered first; run() then sorts the features, asks candidatesFor()
 * for the possible positions of each, raises the cost of those that meet obstacles and takes the
 * cheapest one that fits the map and the labels placed before it. A placed label is never moved
 * again, so the order of the features decides who wins a contested spot. Two uniform grids keep
 * the searches for nearby obstacles and placed labels short. Labels, obstacles and grid entries
 * refer to each other by index.
 */
#include "labeling/orvlabelplacer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

  QRectF boundsOf( const QPolygonF &p ) { return p.boundingRect(); }

  // Brings an angle into the range above -pi up to and including pi, one full turn at a time, so
  // it expects a finite angle. For example 3*pi/2 becomes -pi/2, and -pi becomes pi.
  double normAngle( double a )
  {
    while ( a > M_PI )
      a -= 2 * M_PI;
    while ( a <= -M_PI )
      a += 2 * M_PI;
    return a;
  }

  // Projections of a convex outline on an axis.
  void project( const QPolygonF &p, double ax, double ay, double &lo, double &hi )
  {
    // Both ends start at the first corner, so the outline must have at least one point. With an
    // axis of length 1 the results are distances in pixels.
    lo = hi = p.at( 0 ).x() * ax + p.at( 0 ).y() * ay;
    for ( int i = 1; i < p.size(); ++i )
    {
      const double d = p.at( i ).x() * ax + p.at( i ).y() * ay;
      lo = std::min( lo, d );
      hi = std::max( hi, d );
    }
  }

  // Whether two boxes share a point; a box of no height or width (a straight
  // horizontal or vertical line's) still meets what it touches.
  bool boundsMeet( const QRectF &a, const QRectF &b )
  {
    // The comparisons include equality because QRectF::intersects() reports false for a rectangle
    // of zero width or height.
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
  }

  // Each segment must have its ends strictly on opposite sides of the other. Segments that merely
  // touch or lie on one line give a zero and do not count, so an outline resting on an edge is not
  // taken as crossing it.
  bool segmentsCross( const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d )
  {
    auto orient = []( const QPointF &p, const QPointF &q, const QPointF &r ) {
      return ( q.x() - p.x() ) * ( r.y() - p.y() ) - ( q.y() - p.y() ) * ( r.x() - p.x() );
    };
    const double d1 = orient( c, d, a ), d2 = orient( c, d, b ), d3 = orient( a, b, c ), d4 = orient( a, b, d );
    return ( ( d1 > 0 && d2 < 0 ) || ( d1 < 0 && d2 > 0 ) ) && ( ( d3 > 0 && d4 < 0 ) || ( d3 < 0 && d4 > 0 ) );
  }

  // Cumulative lengths along a line.
  QVector<double> lengths( const QPolygonF &line )
  {
    // The first entry is 0 and the last is the whole length: the points (0,0), (3,4), (3,10) give
    // 0, 5, 11. An empty line gives an empty list.
    QVector<double> d( line.size(), 0.0 );
    for ( int i = 1; i < line.size(); ++i )
      d[i] = d[i - 1] + std::hypot( line.at( i ).x() - line.at( i - 1 ).x(), line.at( i ).y() - line.at( i - 1 ).y() );
    return d;
  }

  // Returns the point at distance s along the line, held to the first or last point when s lies
  // beyond an end. It needs the lengths() of the same line. With lengths 0, 5, 11 and s = 8 the
  // search stops at index 2, t is 3/6, and the point is halfway along the second segment.
  QPointF pointAt( const QPolygonF &line, const QVector<double> &cum, double s, int *segment = nullptr )
  {
    if ( s <= 0 )
    {
      if ( segment )
        *segment = 0;
      return line.first();
    }
    const int n = line.size();
    // The first length greater than s is taken, so points that repeat the previous one are stepped
    // over and the segment found has a length above zero.
    int i = static_cast<int>( std::upper_bound( cum.begin(), cum.end(), s ) - cum.begin() );
    if ( i >= n )
    {
      if ( segment )
        *segment = n - 2;
      return line.last();
    }
    const double seg = cum[i] - cum[i - 1];
    const double t = seg > 0 ? ( s - cum[i - 1] ) / seg : 0.0;
    if ( segment )
      *segment = i - 1;
    return line.at( i - 1 ) + ( line.at( i ) - line.at( i - 1 ) ) * t;
  }

  // Counts the edges crossed by a ray going right from the point; an odd number means inside. The
  // wrap from the last point to the first closes the ring whether or not the first point is
  // repeated.
  bool ringContains( const QPolygonF &ring, const QPointF &p )
  {
    bool in = false;
    const int n = ring.size();
    for ( int i = 0, j = n - 1; i < n; j = i++ )
    {
      const QPointF &a = ring.at( i ), &b = ring.at( j );
      // An edge counts when exactly one of its ends lies below the ray's height. This counts a
      // shared vertex once, and it rules out horizontal edges before the division by the height
      // difference.
      if ( ( ( a.y() > p.y() ) != ( b.y() > p.y() ) ) && ( p.x() < ( b.x() - a.x() ) * ( p.y() - a.y() ) / ( b.y() - a.y() ) + a.x() ) )
        in = !in;
    }
    return in;
  }

  // The first ring is the outer one and the rest are holes, so a point inside a later ring is
  // outside the polygon.
  bool polygonContains( const QVector<QPolygonF> &rings, const QPointF &p )
  {
    if ( rings.isEmpty() || !ringContains( rings.first(), p ) )
      return false;
    for ( int i = 1; i < rings.size(); ++i )
      if ( ringContains( rings.at( i ), p ) )
        return false;
    return true;
  }

  bool polygonContainsOutline( const QVector<QPolygonF> &rings, const QPolygonF &o )
  {
    // Corners inside are not enough: a notch of the polygon may cut into a side between two
    // corners, which the edge test below finds. Ring edges run from one stored point to the next,
    // so the closing edge takes part when the ring repeats its first point.
    for ( const QPointF &p : o )
      if ( !polygonContains( rings, p ) )
        return false;
    // No ring edge may cross the outline.
    for ( const QPolygonF &ring : rings )
      for ( int i = 1; i < ring.size(); ++i )
        for ( int k = 0; k < o.size(); ++k )
          if ( segmentsCross( ring.at( i - 1 ), ring.at( i ), o.at( k ), o.at( ( k + 1 ) % o.size() ) ) )
            return false;
    return true;
  }
}

// A uniform grid of item indices over the map.
struct OrvLabelPlacer::Grid
{
  Grid( const QSizeF &size, double cell )
    : cell( cell )
  {
    // Items may stick out of the map: the grid covers a margin around it.
    x0 = -size.width() * 0.5;
    // The grid starts half a map before the origin and is two maps wide and high. A map 800 wide
    // is covered from -400 to 1200.
    y0 = -size.height() * 0.5;
    cols = std::max( 1, static_cast<int>( std::ceil( size.width() * 2 / cell ) ) );
    rows = std::max( 1, static_cast<int>( std::ceil( size.height() * 2 / cell ) ) );
    // Limits the number of cells when the map is huge compared with the cell. With 4000 by 4000
    // cells k is 2, the cell size doubles and 2001 by 2001 cells remain. The product is taken in
    // 64 bits because it could overflow an int before this step.
    if ( static_cast<qint64>( cols ) * rows > 4000000 )
    {
      const double k = std::sqrt( static_cast<double>( cols ) * rows / 4000000.0 );
      // The parameter hides the member of the same name, so this-> is needed; range() must work
      // with the enlarged cell.
      this->cell *= k;
      cols = std::max( 1, static_cast<int>( cols / k ) + 1 );
      rows = std::max( 1, static_cast<int>( rows / k ) + 1 );
    }
    cells.resize( cols * rows );
  }
  void range( const QRectF &r, int &c0, int &c1, int &r0, int &r1 ) const
  {
    // Clamps while the value is still a double, so a far-away coordinate never reaches the cast to
    // int. Whatever lies outside the grid goes to its border cells, and since insert() and the
    // searches both come through here, they still meet there.
    auto clampi = []( double v, int hi ) { return v < 0 ? 0 : ( v >= hi ? hi - 1 : static_cast<int>( v ) ); };
    c0 = clampi( ( r.left() - x0 ) / cell, cols );
    c1 = clampi( ( r.right() - x0 ) / cell, cols );
    r0 = clampi( ( r.top() - y0 ) / cell, rows );
    r1 = clampi( ( r.bottom() - y0 ) / cell, rows );
  }
  // An item is listed in each cell its bounds touch, so a search over several cells can see it
  // more than once. Those who search must skip repeats themselves.
  void insert( const QRectF &r, int item )
  {
    int c0, c1, r0, r1;
    range( r, c0, c1, r0, r1 );
    for ( int y = r0; y <= r1; ++y )
      for ( int x = c0; x <= c1; ++x )
        cells[y * cols + x].append( item );
  }
  double cell, x0, y0;
  int cols, rows;
  QVector<QVector<int>> cells;
};

// The lower limit of 1 matters: the candidate counts are used as divisors later. The upper limits
// bound the work spent on a feature.
OrvLabelPlacer::OrvLabelPlacer( const QSizeF &mapSize, int pointCandidates, int lineCandidates, int polygonCandidates )
  : mSize( mapSize )
  , mPointCandidates( std::clamp( pointCandidates, 1, 64 ) )
  , mLineCandidates( std::clamp( lineCandidates, 1, 256 ) )
  , mPolygonCandidates( std::clamp( polygonCandidates, 1, 256 ) )
{
}

OrvLabelPlacer::~OrvLabelPlacer()
{
  // The grid is created by run() and kept afterwards, so it is released here; it is null when no
  // run had obstacles.
  delete mObstacleGrid;
}

int OrvLabelPlacer::addFeature( const OrvLabelPlacerFeature &feature )
{
  mFeatures.push_back( feature );
  // The index is the feature's identity from here on: OrvPlacedLabel::feature carries it back to
  // the caller.
  return static_cast<int>( mFeatures.size() ) - 1;
}

int OrvLabelPlacer::addFeature( OrvLabelPlacerFeature &&feature )
{
  mFeatures.push_back( std::move( feature ) );
  return static_cast<int>( mFeatures.size() ) - 1;
}

void OrvLabelPlacer::addObstacle( int layer, qint64 fid, const QVector<QPolygonF> &parts, bool boundary, bool interior, double factor )
{
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if ( !( factor > 0 ) || !std::isfinite( factor ) )
    return;
  if ( boundary )
  {
    for ( const QPolygonF &p : parts )
    {
      if ( p.size() < 2 )
        continue;
      // Long outlines are cut in pieces so that the grid stays selective.
      const int step = 16;
      // Neighbouring pieces share a point so that no segment is lost between them. A line of 40
      // points gives the pieces 0 to 16, 16 to 32 and 32 to 39.
      for ( int i = 0; i < p.size() - 1; i += step )
      {
        QPolygonF piece;
        for ( int k = i; k <= std::min<int>( i + step, p.size() - 1 ); ++k )
          piece << p.at( k );
        // Each piece is an obstacle of its own with empty rings, which is how meets() knows it for
        // a line. A label lying over two pieces of one outline therefore pays twice.
        mObstacles.append( Obstacle { layer, fid, piece, false, factor, piece.boundingRect(), {} } );
      }
    }
  }
  // The parts are read as the rings of one polygon, outer ring first, so the bounds of the first
  // ring cover the whole area.
  if ( interior && !parts.isEmpty() && parts.first().size() >= 3 )
    mObstacles.append( Obstacle { layer, fid, QPolygonF(), false, factor, parts.first().boundingRect(), parts } );
}

void OrvLabelPlacer::addObstaclePoint( int layer, qint64 fid, const QPointF &p, double radius, double factor )
{
  QPolygonF box;
  box << QPointF( p.x() - radius, p.y() - radius ) << QPointF( p.x() + radius, p.y() - radius )
      << QPointF( p.x() + radius, p.y() + radius ) << QPointF( p.x() - radius, p.y() + radius );
  if ( !( factor > 0 ) || !std::isfinite( factor ) )
    return;
  // The square is marked closed, so meets() tests it as a filled convex shape and also finds a
  // label lying wholly inside it.
  mObstacles.append( Obstacle { layer, fid, box, true, factor, box.boundingRect(), {} } );
}

namespace
{
  // The corners of a w x h box around centre, turned by the angle of cosine ca and sine sa.
  QPolygonF turnedBox( const QPointF &centre, double w, double h, double ca, double sa )
  {
    // The corners follow each other around the box, starting at the lower left before turning,
    // because the edge loops elsewhere join neighbours. The first point is not repeated at the
    // end. A 40 x 10 box around (0,0) turned by 90 degrees has its first corner (-20,5) moved to
    // (-5,-20).
    const double hw = w / 2, hh = h / 2;
    // One allocation for the four corners: candidates are many.
    QPolygonF p( 4 );
    QPointF *corners = p.data();
    const double xs[4] = { -hw, hw, hw, -hw };
    const double ys[4] = { hh, hh, -hh, -hh };
    for ( int i = 0; i < 4; ++i )
      corners[i] = QPointF( centre.x() + xs[i] * ca - ys[i] * sa, centre.y() + xs[i] * sa + ys[i] * ca );
    return p;
  }
}

QPolygonF OrvLabelPlacer::outline( const OrvLabelCandidatePos &c )
{
  return turnedBox( c.center, c.w, c.h, std::cos( c.angle ), std::sin( c.angle ) );
}

OrvLabelPlacer::Box OrvLabelPlacer::makeBox( const QPolygonF &shape )
{
  Box b;
  b.shape = shape;
  b.bounds = shape.boundingRect();
  // The comparison is exact on purpose: an unturned label has a sine of exactly 0 and passes. A
  // box that fails by a rounding error only takes the slower general test, with the same meaning.
  b.aligned = shape.size() == 4 && shape.at( 0 ).y() == shape.at( 1 ).y() && shape.at( 1 ).x() == shape.at( 2 ).x()
              && shape.at( 2 ).y() == shape.at( 3 ).y() && shape.at( 3 ).x() == shape.at( 0 ).x();
  return b;
}

bool OrvLabelPlacer::boxesOverlap( const Box &a, const Box &b )
{
  // The bounds are kept in the box, so most distant pairs are settled without touching their
  // outlines.
  if ( !a.bounds.intersects( b.bounds ) )
    return false;
  if ( a.aligned && b.aligned )
  {
    // The separating axes are x and y: what overlaps() finds, without projecting.
    return a.bounds.right() > b.bounds.left() + 1e-9 && b.bounds.right() > a.bounds.left() + 1e-9
           && a.bounds.bottom() > b.bounds.top() + 1e-9 && b.bounds.bottom() > a.bounds.top() + 1e-9;
  }
  return overlaps( a.shape, b.shape );
}

// Holds for convex outlines only: if a gap shows along the normal of some edge, the two are apart,
// and if none shows they overlap.
bool OrvLabelPlacer::overlaps( const QPolygonF &a, const QPolygonF &b )
{
  if ( !boundsOf( a ).intersects( boundsOf( b ) ) )
    return false;
  // Separating axes of two convex outlines.
  for ( const QPolygonF *p : { &a, &b } )
  {
    for ( int i = 0; i < p->size(); ++i )
    {
      const QPointF e = p->at( ( i + 1 ) % p->size() ) - p->at( i );
      const double len = std::hypot( e.x(), e.y() );
      // A repeated point gives an edge without direction, which would divide by zero below.
      if ( len <= 0 )
        continue;
      const double ax = -e.y() / len, ay = e.x() / len;
      double alo, ahi, blo, bhi;
      project( a, ax, ay, alo, ahi );
      project( b, ax, ay, blo, bhi );
      // Touching edges do not overlap.
      if ( ahi <= blo + 1e-9 || bhi <= alo + 1e-9 )
        return false;
    }
  }
  return true;
}

bool OrvLabelPlacer::insideMap( const QPolygonF &o ) const
{
  if ( mShowPartials )
  {
    // With partial labels allowed it is enough that the bounds reach into the map.
    return boundsOf( o ).intersects( QRectF( 0, 0, mSize.width(), mSize.height() ) );
  }
  // The slack keeps a label that ends exactly on the map's edge from being dropped for a rounding
  // error.
  const double eps = 1e-6;
  for ( const QPointF &p : o )
    if ( p.x() < -eps || p.y() < -eps || p.x() > mSize.width() + eps || p.y() > mSize.height() + eps )
      return false;
  return true;
}

double OrvLabelPlacer::uprightAngle( const OrvLabelPlacerFeature &f, double angle, bool &upside )
{
  // Upright turns every label that would read upside down; ShowDefined
  // leaves those whose angle was given by a data-defined rotation; ShowAll
  // leaves all.
  upside = false;
  const bool keep = f.upsideDown == 2 || ( f.upsideDown == 1 && f.dataDefinedAngle );
  // The small margin leaves vertical text as it is, where the cosine may come out a hair below
  // zero. A label at 170 degrees is turned to -10.
  if ( keep || !( std::cos( angle ) < -1e-9 ) )
    return angle;
  upside = true;
  return normAngle( angle + M_PI );
}

void OrvLabelPlacer::pointCandidates( const OrvLabelPlacerFeature &f, const QPointF &p, QVector<OrvLabelCandidatePos> &out ) const
{
  const double w = f.w, h = f.h;
  const double rot = f.hasAngle ? f.angle : 0.0;
  const double ca = std::cos( rot ), sa = std::sin( rot );
  // A label turned upside down is turned around its centre, unless the
  // layer shows such labels.
  bool upside = false;
  // Only the drawn angle is turned. The sine and cosine above keep the given rotation, so the
  // label's box stays at the same spot around the anchor.
  const double drawAngle = uprightAngle( f, rot, upside );
  // The candidate whose centre is (dx, dy) from the anchor before rotation.
  auto add = [&]( double dx, double dy, double cost, int quadrant ) {
    OrvLabelCandidatePos c;
    // The offset turns with the label, so "right of the point" means right in the direction of the
    // text.
    c.center = QPointF( p.x() + dx * ca - dy * sa, p.y() + dx * sa + dy * ca );
    c.angle = drawAngle;
    c.upsideDown = upside;
    c.w = w;
    c.h = h;
    c.cost = cost;
    c.quadrant = quadrant;
    out.append( c );
  };

  if ( f.fixedPosition )
  {
    // The anchor is the label's alignment point.
    const double dx = f.hali == 0 ? w / 2 : ( f.hali == 2 ? -w / 2 : 0 );
    // With vali 0 the centre lies half a height above the anchor, which makes the anchor the
    // bottom edge; 2 makes it the top edge and other values the middle. hali does the same for
    // left, right and middle. The single candidate costs nothing, so there is no alternative if it
    // does not fit.
    const double dy = f.vali == 0 ? -h / 2 : ( f.vali == 2 ? h / 2 : 0 );
    add( dx, dy, 0.0, 4 );
    return;
  }

  const double d = f.distPx;
  switch ( f.placement )
  {
    case 1: // over the point, in its quadrant, at the offset
    {
      // Quadrants are numbered row by row from the top left, and a value out of range counts as 4,
      // the centre. Quadrant 2 with a 40 x 10 label gives column 2 and row 0, hence the shift
      // (20,-5): above and to the right.
      const int q = ( f.quadrant >= 0 && f.quadrant <= 8 ) ? f.quadrant : 4;
      const int col = q % 3, row = q / 3;
      const double dx = ( col - 1 ) * w / 2 + f.xOffPx;
      const double dy = ( row - 1 ) * h / 2 + f.yOffPx;
      add( dx, dy, 0.0, q );
      return;
    }
    case 6: // ordered positions around the point
    {
      static const int defaultOrder[] = { 4, 0, 11, 7, 6, 5, 3, 10, 2, 9, 1, 8 };
      QVector<int> order = f.predefinedOrder;
      if ( order.isEmpty() )
        order = QVector<int>( std::begin( defaultOrder ), std::end( defaultOrder ) );
      // Splits the distance evenly over both axes, so that the nearest corner of a diagonal label
      // is d away from the point. A distance of 10 gives about 7.07 each way.
      const double diag = d / std::sqrt( 2.0 );
      int rank = 0;
      for ( int pos : order )
      {
        double dx = 0, dy = 0;
        int quadrant = 4;
        switch ( pos )
        {
          case 0: dx = -w / 2 - diag; dy = -h / 2 - diag; quadrant = 0; break;           // top left
          // The label reaches 15 percent of its width past the point: 100 wide, it runs from 85
          // left of it to 15 right of it.
          case 1: dx = -w / 2 + w * 0.15; dy = -h / 2 - d; quadrant = 1; break;          // top slightly left
          case 2: dx = 0; dy = -h / 2 - d; quadrant = 1; break;                          // top middle
          case 3: dx = w / 2 - w * 0.15; dy = -h / 2 - d; quadrant = 1; break;           // top slightly right
          case 4: dx = w / 2 + diag; dy = -h / 2 - diag; quadrant = 2; break;            // top right
          case 5: dx = -w / 2 - d; dy = 0; quadrant = 3; break;                          // middle left
          case 6: dx = w / 2 + d; dy = 0; quadrant = 5; break;                           // middle right
          case 7: dx = -w / 2 - diag; dy = h / 2 + diag; quadrant = 6; break;            // bottom left
          case 8: dx = -w / 2 + w * 0.15; dy = h / 2 + d; quadrant = 7; break;
          case 9: dx = 0; dy = h / 2 + d; quadrant = 7; break;
          case 10: dx = w / 2 - w * 0.15; dy = h / 2 + d; quadrant = 7; break;
          case 11: dx = w / 2 + diag; dy = h / 2 + diag; quadrant = 8; break;            // bottom right
          // Goes on with the loop, not just out of the switch, so an unknown code yields no
          // candidate and uses up no rank.
          default: continue;
        }
        // The cost grows by 0.1 per position, which makes the list an order of preference for the
        // sort in candidatesFor().
        add( dx, dy, 0.0001 + rank * 0.1, quadrant );
        ++rank;
      }
      return;
    }
    default: // around the point: the eight positions at the distance, on a circle
    {
      const int n = mPointCandidates;
      // Preferred first: top right, then going round.
      const double start = -M_PI / 4;
      for ( int i = 0; i < n; ++i )
      {
        const double a = start - i * 2 * M_PI / n; // counter-clockwise on the output
        const double ux = std::cos( a ), uy = std::sin( a );
        // The label touches the circle of radius d with the point of its box nearest the anchor.
        const double dx = ux * d + ( std::fabs( ux ) < 1e-9 ? 0 : ( ux > 0 ? w / 2 : -w / 2 ) );
        // A direction component that is zero but for rounding counts as zero, so the label stays
        // centred on that axis. Straight up, with d = 5 and a 40 x 10 label, the shift is (0,-10);
        // without this test it would jump sideways by half a width.
        const double dy = uy * d + ( std::fabs( uy ) < 1e-9 ? 0 : ( uy > 0 ? h / 2 : -h / 2 ) );
        int quadrant = 4;
        const int col = std::fabs( ux ) < 1e-9 ? 1 : ( ux > 0 ? 2 : 0 );
        const int row = std::fabs( uy ) < 1e-9 ? 1 : ( uy > 0 ? 2 : 0 );
        quadrant = row * 3 + col;
        // Diagonal positions first, then the sides: the rank is the cost.
        const double rank = ( col != 1 && row != 1 ) ? 0.0 : 0.5;
        // With eight positions the corners cost from 0.0001 to 0.0601 and the sides start at
        // 0.5101, so each corner is tried before a side.
        add( dx, dy, 0.0001 + rank + i * 0.01, quadrant );
      }
      return;
    }
  }
}

void OrvLabelPlacer::lineCandidates( const OrvLabelPlacerFeature &f, const QPolygonF &line, QVector<OrvLabelCandidatePos> &out ) const
{
  if ( line.size() < 2 )
    return;
  const QVector<double> cum = lengths( line );
  const double L = cum.last();
  const double w = f.w, h = f.h;
  const bool horizontal = f.placement == 4;
  // Text along the line needs at least its own width of line. Horizontal text is hung on a single
  // point, so a short line will do.
  if ( L <= 0 || ( !horizontal && L < w ) )
    return;
  // The low three bits choose the sides: 1 on the line, 2 above, 4 below. Bit 8 is read separately
  // and decides what "above" means.
  unsigned int flags = f.flags & 7;
  if ( flags == 0 )
    flags = 2; // above
  const bool mapOrientation = f.flags & 8;
  const int n = mLineCandidates;
  // The range of starting distances. Text along the line must start at least its width before the
  // end.
  const double span = horizontal ? L : L - w;
  QVector<double> starts;
  if ( f.repeatPx > 0 && L > f.repeatPx )
  {
    // Centres lie one repeat distance apart, the first at half of it, with n tries around each.
    // For a repeat of 100, a length of 250 and n = 4 the centres are 50 and 150, shifted by -25,
    // -12.5, 0 and 12.5. The clamp keeps the label on the line.
    for ( double s = f.repeatPx / 2; s < L; s += f.repeatPx )
      for ( int k = 0; k < n; ++k )
        starts << std::max( 0.0, std::min( span, s - ( horizontal ? 0 : w / 2 ) + ( k - n / 2 ) * f.repeatPx / ( 2.0 * n ) ) );
  }
  else
  {
    // Takes the middle of n equal slices of the range: a span of 200 with n = 4 starts at 25, 75,
    // 125 and 175.
    for ( int k = 0; k < n; ++k )
      starts << ( n == 1 ? span / 2 : span * ( k + 0.5 ) / n );
  }

  for ( double s : starts )
  {
    QPointF a, b, mid;
    double angle = 0;
    double bend = 0;
    if ( horizontal )
    {
      mid = pointAt( line, cum, s );
    }
    else
    {
      // The straight label lies on the chord between the points where its text would begin and end
      // along the line.
      a = pointAt( line, cum, s );
      b = pointAt( line, cum, s + w );
      angle = std::atan2( b.y() - a.y(), b.x() - a.x() );
      mid = ( a + b ) / 2;
      // The line must stay near the chord under the label.
      const double len = std::hypot( b.x() - a.x(), b.y() - a.y() );
      // A chord much shorter than the stretch of line means that the line doubles back under the
      // label. For a label 100 wide, a chord below 95 is refused.
      if ( len < w * 0.95 )
        continue;
      for ( int i = 1; i < line.size() - 1; ++i )
      {
        if ( cum[i] <= s || cum[i] >= s + w )
          continue;
        const QPointF v = line.at( i ) - a;
        // The cross product divided by the chord's length is the distance of the vertex from the
        // chord. The largest one counts as the bend, and beyond half the label's height the text
        // would visibly leave the line.
        const double off = std::fabs( ( v.x() * ( b.y() - a.y() ) - v.y() * ( b.x() - a.x() ) ) / len );
        bend = std::max( bend, off );
      }
      if ( bend > h / 2 )
        continue;
    }
    bool upside = false;
    double drawAngle = angle;
    // Text running leftwards is turned by half a turn about its centre, unless the mode is 2. The
    // unturned angle is kept, since it still tells the line's direction.
    if ( std::cos( angle ) < 0 && f.upsideDown != 2 )
    {
      drawAngle = normAngle( angle + M_PI );
      upside = true;
    }
    // Normal pointing up on the output for the drawn text.
    const double nx = std::sin( drawAngle ), ny = -std::cos( drawAngle );
    // Direction of "above" for the line: to the left of its direction, or up on the map.
    double ax = std::sin( angle ), ay = -std::cos( angle );
    // For a line drawn from right to left the angle is pi and its left side points down the
    // output, (0,1). With map orientation the up direction of the turned text, (0,-1), is used
    // instead, so "above" stays above whichever way the line was drawn.
    if ( mapOrientation || horizontal )
    {
      ax = nx;
      ay = ny;
      if ( horizontal )
      {
        ax = 0;
        ay = -1;
      }
    }
    // Distance of the label's middle from the line's middle as a share of the length. For L = 200,
    // w = 40 and s = 0 it is 0.4, which adds 0.2 to the cost.
    const double centreCost = std::fabs( ( s + ( horizontal ? 0 : w / 2 ) ) / L - 0.5 );
    auto add = [&]( double offset, double rankCost ) {
      OrvLabelCandidatePos c;
      c.center = QPointF( mid.x() + ax * offset, mid.y() + ay * offset );
      c.angle = horizontal ? 0.0 : drawAngle;
      c.w = w;
      c.h = h;
      // Side, distance from the middle and bend are weighed together. The bend is at most half the
      // height here, so it adds 0.1 at most.
      c.cost = 0.0001 + rankCost + centreCost * 0.5 + ( h > 0 ? bend / h : 0 ) * 0.2;
      c.upsideDown = upside;
      c.quadrant = 4;
      out.append( c );
    };
    // Half the height is added because the offset moves the centre; the near edge of the box then
    // lies distPx from the line. Above is cheapest, then on the line, then below.
    if ( flags & 2 )
      add( f.distPx + h / 2, 0.0 );
    if ( flags & 1 )
      add( 0.0, 0.05 );
    if ( flags & 4 )
      add( -( f.distPx + h / 2 ), 0.1 );
  }
}

void OrvLabelPlacer::curvedCandidates( const OrvLabelPlacerFeature &f, const QPolygonF &lineIn, QVector<OrvLabelCandidatePos> &out ) const
{
  if ( lineIn.size() < 2 || f.graphemes.isEmpty() )
    return;
  const QVector<double> cumIn = lengths( lineIn );
  const double L = cumIn.last();
  const double w = f.w;
  if ( L < w || L <= 0 )
    return;
  unsigned int flags = f.flags & 7;
  // Curved text goes on the line when no side is chosen, unlike lineCandidates(), which then goes
  // above.
  if ( flags == 0 )
    flags = 1; // on the line
  const double maxIn = std::fabs( f.maxAngleIn ) * M_PI / 180.0;
  const double maxOut = std::fabs( f.maxAngleOut ) * M_PI / 180.0;
  const int n = mLineCandidates;

  // Text is tried in both directions, and the reversed copy lets the same loop serve both.
  QPolygonF reversed;
  for ( int i = lineIn.size() - 1; i >= 0; --i )
    reversed << lineIn.at( i );
  const QVector<double> cumReversed = lengths( reversed );

  QVector<OrvLabelGlyph> glyphs;
  QVector<QPointF> directions; // cosine and sine of each glyph's angle
  glyphs.reserve( f.graphemes.size() );
  directions.reserve( f.graphemes.size() );
  for ( int k = 0; k < n; ++k )
  {
    const double s0 = n == 1 ? ( L - w ) / 2 : ( L - w ) * ( k + 0.5 ) / n;
    for ( int pass = 0; pass < 2; ++pass )
    {
      const QPolygonF &line = pass == 0 ? lineIn : reversed;
      const QVector<double> &cum = pass == 0 ? cumIn : cumReversed;
      // Picks the same stretch of line seen from the other end. With L = 200, w = 40 and s0 = 30
      // the reversed start is 130, and 130 to 170 there is 30 to 70 here.
      const double start = pass == 0 ? s0 : L - s0 - w;
      glyphs.clear();
      directions.clear();
      bool ok = true;
      double s = start;
      double prev = 0;
      double totalTurn = 0;
      double sumCos = 0;
      // A glyph's end is where the next one starts: each position is found once.
      QPointF a = pointAt( line, cum, s );
      for ( int g = 0; g < f.graphemes.size(); ++g )
      {
        const double gw = f.graphemeWidths.value( g );
        // A character without width, such as a combining mark, still needs a direction, so the end
        // point is looked up a tiny step ahead.
        const QPointF b = pointAt( line, cum, s + std::max( gw, 1e-6 ) );
        const double ang = std::atan2( b.y() - a.y(), b.x() - a.x() );
        if ( g > 0 )
        {
          // Normalising matters when the direction passes from just below pi to just above -pi;
          // otherwise a slight turn would look like nearly a full one.
          const double delta = normAngle( ang - prev );
          // Turning to the right of the text (clockwise on the output) is "in".
          if ( ( delta > 0 && delta > maxIn ) || ( delta < 0 && -delta > maxOut ) )
          {
            ok = false;
            break;
          }
          totalTurn += std::fabs( delta );
        }
        prev = ang;
        const double cosAng = std::cos( ang );
        // Weighted by width, the sum is the text's net run to the right. Below zero the text as a
        // whole reads from right to left, even if some characters do not.
        sumCos += cosAng * gw;
        glyphs.append( OrvLabelGlyph { f.graphemes.at( g ), a, ang, gw } );
        directions.append( QPointF( cosAng, std::sin( ang ) ) );
        s += gw;
        // The looked-up point can be reused only if it lies exactly one character on, not at the
        // tiny step used for a zero width.
        a = gw >= 1e-6 ? b : pointAt( line, cum, s );
      }
      if ( !ok )
        continue;
      const bool upside = sumCos < 0;
      if ( upside && f.upsideDown != 2 )
        continue; // the other direction reads upright
      for ( unsigned int flag : { 2u, 1u, 4u } )
      {
        if ( !( flags & flag ) )
          continue;
        // The baseline shifts from the line: "on" centres the text on it.
        double shift = 0;
        // A positive shift moves the baseline down from the line. With ascent 10 and descent 2 it
        // is 4, so the text reaches 6 above and 6 below the line. Above and below, the descent or
        // the ascent is added so that the gap is measured from the edge of the text.
        if ( flag == 1 )
          shift = ( f.ascent - f.descent ) / 2;
        else if ( flag == 2 )
          shift = -f.distPx - f.descent;
        else
          shift = f.distPx + f.ascent;
        // Above and below keep their sides on the map unless told otherwise.
        OrvLabelCandidatePos c;
        c.w = w;
        c.h = f.h;
        c.upsideDown = upside;
        c.cost = 0.0001 + ( flag == 2 ? 0 : ( flag == 1 ? 0.05 : 0.1 ) ) + std::fabs( ( s0 + w / 2 ) / L - 0.5 ) * 0.5 + totalTurn * 0.2;
        c.glyphs = glyphs;
        // The shift is applied to this candidate's own list; the unshifted glyphs are used again
        // for the next side.
        for ( int g = 0; g < c.glyphs.size(); ++g )
        {
          // Perpendicular to the glyph's direction, downwards for the text.
          QPointF &pos = c.glyphs[g].pos;
          pos = QPointF( pos.x() - directions.at( g ).y() * shift, pos.y() + directions.at( g ).x() * shift );
        }
        const QPointF first = c.glyphs.first().pos;
        const OrvLabelGlyph &lg = c.glyphs.last();
        const QPointF last( lg.pos.x() + directions.last().x() * lg.width, lg.pos.y() + directions.last().y() * lg.width );
        c.angle = std::atan2( last.y() - first.y(), last.x() - first.x() );
        c.center = ( first + last ) / 2;
        out.append( c );
      }
    }
  }
}

void OrvLabelPlacer::polygonCandidates( const OrvLabelPlacerFeature &f, QVector<OrvLabelCandidatePos> &out ) const
{
  switch ( f.placement )
  {
    // These placements treat the polygon as a point, its anchor.
    case 0:
    case 1:
    case 6:
      pointCandidates( f, f.anchor, out );
      return;
    case 2:
    case 3:
    case 7:
      // Runs along each ring, holes included, as if it were a line.
      for ( const QPolygonF &ring : f.parts )
      {
        if ( f.placement == 2 )
          lineCandidates( f, ring, out );
        else
          curvedCandidates( f, ring, out );
      }
      return;
    default:
      break;
  }
  if ( f.parts.isEmpty() )
    return;
  // Horizontal and free: positions spread over the polygon, the nearest to
  // its label point the cheapest.
  const QRectF bounds = f.parts.first().boundingRect();
  // The diagonal scales distances to about 0 to 1 for the cost; the floor prevents a division by
  // zero for a polygon without extent.
  const double diag = std::max( 1e-9, std::hypot( bounds.width(), bounds.height() ) );
  bool upside = false;
  QVector<double> angles { f.hasAngle ? uprightAngle( f, f.angle, upside ) : 0.0 };
  if ( f.placement == 5 && !f.hasAngle )
  {
    // Free: also along the polygon's main direction.
    const QPolygonF &ring = f.parts.first();
    // Sums up how the ring's points spread around their mean. Only vertices count, so a densely
    // digitised side weighs more.
    double sxx = 0, syy = 0, sxy = 0;
    QPointF c;
    for ( const QPointF &p : ring )
      c += p;
    c /= std::max( 1, static_cast<int>( ring.size() ) );
    for ( const QPointF &p : ring )
    {
      const QPointF d = p - c;
      sxx += d.x() * d.x();
      syy += d.y() * d.y();
      sxy += d.x() * d.y();
    }
    // This is the direction of greatest spread. For points along a falling diagonal on the output
    // sxx equals syy and sxy is positive, which gives half of 90 degrees, 45.
    double a = 0.5 * std::atan2( 2 * sxy, sxx - syy );
    if ( std::cos( a ) < 0 )
      a = normAngle( a + M_PI );
    // A nearly horizontal direction is already covered by the first angle and would only double
    // the candidates.
    if ( std::fabs( a ) > 1e-3 )
      angles << a;
  }
  QVector<QPointF> points { f.anchor };
  // The count is rounded down to a square grid: 20 gives 4 by 4 points, to which the anchor is
  // added.
  const int side = std::max( 1, static_cast<int>( std::sqrt( static_cast<double>( mPolygonCandidates ) ) ) );
  for ( int i = 0; i < side; ++i )
    for ( int j = 0; j < side; ++j )
      points << QPointF( bounds.left() + bounds.width() * ( i + 0.5 ) / side, bounds.top() + bounds.height() * ( j + 0.5 ) / side );
  for ( const QPointF &p : points )
  {
    // The grid covers the bounding box, so points beside the polygon or in a hole have to be
    // dropped.
    if ( !polygonContains( f.parts, p ) )
      continue;
    for ( int ai = 0; ai < angles.size(); ++ai )
    {
      OrvLabelCandidatePos c;
      c.center = p;
      c.angle = angles.at( ai );
      c.w = f.w;
      c.h = f.h;
      c.upsideDown = ai == 0 && upside;
      // The anchor costs least and the cost rises with the distance from it. The second angle
      // costs 0.05 more, so horizontal text wins at the same point.
      c.cost = 0.0001 + std::hypot( p.x() - f.anchor.x(), p.y() - f.anchor.y() ) / diag + ai * 0.05;
      // With fitInPolygon a label that sticks out is refused; without it the label is merely made
      // dearer below.
      if ( f.fitInPolygon && !polygonContainsOutline( f.parts, outline( c ) ) )
        continue;
      if ( !polygonContainsOutline( f.parts, outline( c ) ) )
        c.cost += 0.5; // sticks out of the polygon
      out.append( c );
    }
  }
}

QVector<OrvLabelCandidatePos> OrvLabelPlacer::candidatesFor( const OrvLabelPlacerFeature &f ) const
{
  QVector<OrvLabelCandidatePos> out;
  // The negated comparisons also catch NaN. A size of zero is let through.
  if ( !( f.w >= 0 ) || !( f.h >= 0 ) || !std::isfinite( f.w ) || !std::isfinite( f.h ) )
    return out;
  switch ( f.kind )
  {
    case OrvLabelPlacerFeature::PointKind:
      if ( std::isfinite( f.anchor.x() ) && std::isfinite( f.anchor.y() ) )
        pointCandidates( f, f.anchor, out );
      break;
    case OrvLabelPlacerFeature::LineKind:
      if ( f.fixedPosition )
      {
        pointCandidates( f, f.anchor, out );
        break;
      }
      // The candidates of the parts are pooled, so the parts of one feature compete for a single
      // label.
      for ( const QPolygonF &line : f.parts )
      {
        if ( f.placement == 3 || f.placement == 7 )
          curvedCandidates( f, line, out );
        else
          lineCandidates( f, line, out );
      }
      break;
    case OrvLabelPlacerFeature::PolygonKind:
      if ( f.fixedPosition )
        pointCandidates( f, f.anchor, out );
      else
        polygonCandidates( f, out );
      break;
  }
  // run() relies on the cheapest coming first. The stable sort keeps the order in which equally
  // good positions were made, so results do not vary.
  std::stable_sort( out.begin(), out.end(), []( const OrvLabelCandidatePos &a, const OrvLabelCandidatePos &b ) { return a.cost < b.cost; } );
  return out;
}

bool OrvLabelPlacer::meets( const Obstacle &o, const QPolygonF &b )
{
  // The kind of obstacle follows from its data: rings mean an area, closed a convex shape, and the
  // rest is an open line.
  if ( !o.rings.isEmpty() )
  {
    // An area: a corner of the box inside it, a corner of it inside the box, or crossing edges.
    for ( const QPointF &p : b )
      if ( polygonContains( o.rings, p ) )
        return true;
    for ( const QPointF &p : o.rings.first() )
      if ( ringContains( b, p ) )
        return true;
    for ( const QPolygonF &ring : o.rings )
      for ( int i = 1; i < ring.size(); ++i )
        for ( int e = 0; e < b.size(); ++e )
          if ( segmentsCross( ring.at( i - 1 ), ring.at( i ), b.at( e ), b.at( ( e + 1 ) % b.size() ) ) )
            return true;
    return false;
  }
  if ( o.closed )
    return overlaps( b, o.shape );
  for ( int k = 1; k < o.shape.size(); ++k )
  {
    // The end points are tested as well as the crossings because a short piece can lie wholly
    // inside the box without crossing an edge.
    if ( ringContains( b, o.shape.at( k ) ) || ringContains( b, o.shape.at( k - 1 ) ) )
      return true;
    for ( int e = 0; e < b.size(); ++e )
      if ( segmentsCross( o.shape.at( k - 1 ), o.shape.at( k ), b.at( e ), b.at( ( e + 1 ) % b.size() ) ) )
        return true;
  }
  return false;
}

// Adds up the obstacles met by a candidate's boxes, of which there must be at least one. Before
// the grid exists the cost is 0.
double OrvLabelPlacer::obstacleCost( const OrvLabelPlacerFeature &f, const QVector<QPolygonF> &boxes ) const
{
  if ( !mObstacleGrid )
    return 0.0;
  // Far above any cost of a position: a label goes over an obstacle only when no free position is left.
  const double kObstacleCost = 100.0;
  double cost = 0;
  // The union of the boxes selects the grid cells once; the exact test is then made box by box.
  QRectF r = boxes.first().boundingRect();
  for ( const QPolygonF &b : boxes )
    r = r.united( b.boundingRect() );
  int c0, c1, r0, r1;
  mObstacleGrid->range( r, c0, c1, r0, r1 );
  QVector<int> seen;
  // A few obstacles are enough to rank a candidate: counting stops there.
  const int maxHits = 8;
  for ( int y = r0; y <= r1; ++y )
    for ( int x = c0; x <= c1; ++x )
      for ( int i : mObstacleGrid->cells.at( y * mObstacleGrid->cols + x ) )
      {
        if ( seen.size() >= maxHits )
          return cost;
        const Obstacle &o = mObstacles.at( i );
        // A feature is no obstacle to its own label, so a polygon's label may lie on that polygon.
        if ( ( o.layer == f.layer && o.fid == f.fid ) || !boundsMeet( o.bounds, r ) )
          continue;
        // One obstacle can be listed in several cells and must be charged once. Only hits are
        // remembered, which keeps this list at eight entries or fewer.
        if ( std::find( seen.begin(), seen.end(), i ) != seen.end() )
          continue;
        bool hit = false;
        for ( const QPolygonF &b : boxes )
          if ( ( hit = meets( o, b ) ) )
            break;
        if ( hit )
        {
          seen.append( i );
          // A factor of 0.5 adds 50 and two full obstacles add 200, so among blocked positions the
          // least blocked is tried first.
          cost += o.factor * kObstacleCost;
        }
      }
  return cost;
}

void OrvLabelPlacer::boxesOf( const OrvLabelPlacerFeature &f, const OrvLabelCandidatePos &c, QVector<Box> &out ) const
{
  out.clear();
  if ( c.glyphs.isEmpty() )
  {
    out << makeBox( outline( c ) );
    return;
  }
  // Along a curve, one box per character.
  out.reserve( out.size() + c.glyphs.size() );
  // Glyph positions lie on the baseline, but a box is built around its centre. With ascent 10 and
  // descent 2 the centre is 4 above the baseline.
  const double midUp = ( f.ascent - f.descent ) / 2;
  for ( const OrvLabelGlyph &g : c.glyphs )
  {
    const double ca = std::cos( g.angle ), sa = std::sin( g.angle );
    // Moves half a width along the text and then up from the baseline; (sa, -ca) points up for the
    // glyph, which is (0,-1) for unturned text.
    const QPointF centre( g.pos.x() + ca * g.width / 2 + sa * midUp, g.pos.y() + sa * g.width / 2 - ca * midUp );
    // The small minimum width gives a zero-width character a box with an area, which the rectangle
    // tests need.
    out << makeBox( turnedBox( centre, std::max( g.width, 1e-3 ), f.ascent + f.descent, ca, sa ) );
  }
}

void OrvLabelPlacer::run()
{
  // Results of an earlier run are dropped, while features and obstacles stay registered.
  mPlaced.clear();
  mCandidates.clear();
  // A 32nd of the shorter side, but at least 16 pixels: a 1600 x 1200 map gets 37.5 and a 400 x
  // 300 map gets 16.
  const double cell = std::max( 16.0, std::min( mSize.width(), mSize.height() ) / 32.0 );
  delete mObstacleGrid;
  mObstacleGrid = nullptr;
  if ( !mObstacles.isEmpty() )
  {
    // The grid stores indexes into the obstacle list, so it is built anew here to take in
    // obstacles added since the last run.
    mObstacleGrid = new Grid( mSize, cell );
    for ( int i = 0; i < mObstacles.size(); ++i )
      mObstacleGrid->insert( mObstacles.at( i ).bounds, i );
  }
  Grid placedGrid( mSize, cell );
  QVector<QVector<Box>> placedBoxes;

  // Higher priority first, then the layers in the order they came (the
  // first is on top). Within a layer the labels are taken from the top of
  // the map down, left to right along each row: neighbours then fit in
  // beside each other, where an arbitrary order leaves gaps no label fits
  // in. The order of registration breaks the remaining ties.
  QVector<int> order( static_cast<int>( mFeatures.size() ) );
  std::iota( order.begin(), order.end(), 0 );
  // NaN would compare false with everything and break the ordering that the sort depends on, so
  // such anchors sort as 0.
  auto finite = []( double v ) { return std::isfinite( v ) ? v : 0.0; };
  std::stable_sort( order.begin(), order.end(), [this, &finite]( int a, int b ) {
    const OrvLabelPlacerFeature &fa = mFeatures.at( a ), &fb = mFeatures.at( b );
    if ( fa.priority != fb.priority )
      return fa.priority > fb.priority;
    if ( fa.layer != fb.layer )
      return fa.layer < fb.layer;
    const double ya = finite( fa.anchor.y() ), yb = finite( fb.anchor.y() );
    if ( ya != yb )
      return ya < yb;
    return finite( fa.anchor.x() ) < finite( fb.anchor.x() );
  } );

  // Holds, for each placed label, the number of the last check that looked at it. Raising the
  // number makes all marks stale at once without clearing the list.
  QVector<int> stamp;
  int stampValue = 0;
  QVector<QVector<Box>> boxesOfCandidate;
  QVector<int> rank;
  QVector<Box> lazyBoxes;
  for ( int index : order )
  {
    const OrvLabelPlacerFeature &f = mFeatures.at( index );
    QVector<OrvLabelCandidatePos> cands = candidatesFor( f );
    if ( cands.isEmpty() )
      continue;
    // Obstacles raise the cost, so every candidate's boxes are needed to
    // rank them again; without obstacles the candidates come cheapest first
    // and each one's boxes are made when it is looked at.
    const bool ranked = mObstacleGrid && cands.size() > 1;
    // The sort works on indexes, so a candidate and its prepared boxes keep the same position.
    rank.resize( cands.size() );
    std::iota( rank.begin(), rank.end(), 0 );
    if ( ranked )
    {
      boxesOfCandidate.resize( cands.size() );
      for ( int i = 0; i < cands.size(); ++i )
      {
        boxesOf( f, cands.at( i ), boxesOfCandidate[i] );
        QVector<QPolygonF> shapes;
        for ( const Box &b : boxesOfCandidate.at( i ) )
          shapes << b.shape;
        // Obstacles only raise the cost and never exclude a position. That is why a lone candidate
        // is not ranked: there is nothing to choose between.
        cands[i].cost += obstacleCost( f, shapes );
      }
      std::stable_sort( rank.begin(), rank.end(), [&cands]( int a, int b ) { return cands.at( a ).cost < cands.at( b ).cost; } );
    }

    for ( int ci : rank )
    {
      const OrvLabelCandidatePos &c = cands.at( ci );
      if ( !ranked )
        boxesOf( f, c, lazyBoxes );
      const QVector<Box> &boxes = ranked ? boxesOfCandidate.at( ci ) : lazyBoxes;
      if ( mKeepCandidates )
      {
        QRectF r = boxes.first().bounds;
        for ( const Box &b : boxes )
          r = r.united( b.bounds );
        // Recorded before the tests, so rejected positions are included, but positions after the
        // accepted one are not.
        mCandidates.append( qMakePair( r, c.cost ) );
      }
      bool inside = true;
      for ( const Box &b : boxes )
        if ( !insideMap( b.shape ) )
        {
          inside = false;
          break;
        }
      if ( !inside )
        continue;
      bool conflict = false;
      // Labels that are always shown skip the collision test, yet they are stored below, so later
      // labels still keep clear of them.
      if ( !f.showAll && !f.alwaysShow )
      {
        ++stampValue;
        stamp.resize( placedBoxes.size() );
        for ( const Box &b : boxes )
        {
          int c0, c1, r0, r1;
          placedGrid.range( b.bounds, c0, c1, r0, r1 );
          for ( int y = r0; y <= r1 && !conflict; ++y )
            for ( int x = c0; x <= c1 && !conflict; ++x )
              for ( int other : placedGrid.cells.at( y * placedGrid.cols + x ) )
              {
                // A placed label can be listed in several cells; the mark lets it be compared with
                // this box once.
                if ( stamp[other] == stampValue )
                  continue;
                stamp[other] = stampValue;
                for ( const Box &ob : placedBoxes.at( other ) )
                  if ( boxesOverlap( b, ob ) )
                  {
                    conflict = true;
                    break;
                  }
                if ( conflict )
                  break;
              }
          if ( conflict )
            break;
          // The next character's box has to be compared with the same labels again, so it needs a
          // fresh number.
          ++stampValue;
        }
      }
      if ( conflict )
        continue;
      OrvPlacedLabel placed;
      placed.feature = index;
      placed.pos = c;
      placed.outline = c.glyphs.isEmpty() ? boxes.first().shape : outline( c );
      if ( !c.glyphs.isEmpty() )
      {
        QRectF r = boxes.first().bounds;
        for ( const Box &b : boxes )
          r = r.united( b.bounds );
        // Curved text is reported by the bounds of its characters. The polygon made from a
        // rectangle repeats its first corner, and removing it leaves four corners as for straight
        // labels.
        placed.outline = QPolygonF( r );
        placed.outline.removeLast();
      }
      // Taken before the append, so it is the index of the new entry; the grid items and the marks
      // use the same number.
      const int id = placedBoxes.size();
      placedBoxes.append( boxes );
      stamp.append( 0 );
      for ( const Box &b : boxes )
        placedGrid.insert( b.bounds, id );
      mPlaced.append( placed );
      // One position per feature. If the loop ends without coming here, the feature gets no entry
      // among the placed labels.
      break;
    }
  }
}
