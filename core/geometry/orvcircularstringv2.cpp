/*
 * Handles a chain of circular arcs kept as one point list: points 0, 1, 2 form the first arc,
 * points 2, 3, 4 the next, so even points are arc ends, odd ones lie between them, and a whole
 * curve has an odd count of three or more. Length, area, box and nearest point are worked out arc
 * by arc in steps of two. Painter paths, GML 2 and JSON use the straight pieces from segmentized()
 * instead. Inserting and deleting change two points at a time to keep the pairing, then clear the
 * cache.
 */
#include "geometry/orvcircularstringv2.h"

#include <QPainter>
#include <limits>

#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"

using namespace OrvGeometryUtils;

OrvCircularStringV2::OrvCircularStringV2()
  : OrvPointSequenceCurveV2( OrvWKBTypes::CircularString )
{
}

bool OrvCircularStringV2::operator==( const OrvCurveV2 &other ) const
{
  // The cast fails for other kinds of curve, and comparing the counts first keeps the loop within
  // the other curve's points. Order matters: a curve and its reverse are normally unequal.
  const OrvCircularStringV2 *o = dynamic_cast<const OrvCircularStringV2 *>( &other );
  if ( !o || o->wkbType() != wkbType() || o->numPoints() != numPoints() )
    return false;
  for ( int i = 0; i < mX.size(); ++i )
  {
    if ( !( pointN( i ) == o->pointN( i ) ) )
      return false;
  }
  return true;
}

OrvCircularStringV2 *OrvCircularStringV2::clone() const
{
  return new OrvCircularStringV2( *this );
}

QDomElement OrvCircularStringV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  // GML 2 has no arcs: the segmentized line.
  std::unique_ptr<OrvLineStringV2> line( curveToLine() );
  return line->asGML2( doc, precision, ns );
}

QDomElement OrvCircularStringV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement curve = doc.createElementNS( ns, QStringLiteral( "Curve" ) );
  QDomElement segments = doc.createElementNS( ns, QStringLiteral( "segments" ) );
  QDomElement arc = doc.createElementNS( ns, QStringLiteral( "ArcString" ) );
  // The points go out as stored, without segmentizing, because an ArcString also chains its arcs
  // through shared end points.
  arc.appendChild( gml3PosList( doc, ns, pointVector(), precision, is3D() ) );
  segments.appendChild( arc );
  curve.appendChild( segments );
  return curve;
}

QString OrvCircularStringV2::asJSON( int precision ) const
{
  // GeoJSON has no arcs either, so the straight pieces are written; the temporary line is deleted
  // on return.
  std::unique_ptr<OrvLineStringV2> line( curveToLine() );
  return line->asJSON( precision );
}

double OrvCircularStringV2::length() const
{
  double len = 0;
  // Five points give arcs at i = 0 and i = 2; fewer than three give no arc and a length of 0.
  for ( int i = 0; i + 2 < numPoints(); i += 2 )
    len += arcLength( pointN( i ), pointN( i + 1 ), pointN( i + 2 ) );
  return len;
}

QVector<OrvPointV2> OrvCircularStringV2::segmentized( double tolerance, SegmentationToleranceType toleranceType ) const
{
  QVector<OrvPointV2> out;
  const int n = numPoints();
  // One or two points make no arc and are returned as they are.
  if ( n < 3 )
  {
    for ( int i = 0; i < n; ++i )
      out << pointN( i );
    return out;
  }
  for ( int i = 0; i + 2 < n; i += 2 )
  {
    QVector<OrvPointV2> arc;
    segmentizeArc( pointN( i ), pointN( i + 1 ), pointN( i + 2 ), arc, tolerance, toleranceType, is3D(), isMeasure() );
    // Each arc starts with the end point of the one before. Dropping it keeps shared points
    // single: two arcs of 10 points each give 19, not 20.
    if ( !out.isEmpty() && !arc.isEmpty() )
      arc.removeFirst();
    out += arc;
  }
  return out;
}

// The caller owns the returned line.
OrvLineStringV2 *OrvCircularStringV2::curveToLine( double tolerance, SegmentationToleranceType toleranceType ) const
{
  OrvLineStringV2 *line = new OrvLineStringV2();
  const QVector<OrvPointV2> pts = segmentized( tolerance, toleranceType );
  line->setPoints( pts.toList() );
  // Gives the line the z and m dimensions of this curve, whatever type setPoints() left it with.
  line->convertTo( OrvWKBTypes::zmType( OrvWKBTypes::LineString, is3D(), isMeasure() ) );
  return line;
}

void OrvCircularStringV2::addToPainterPath( QPainterPath &path ) const
{
  const QVector<OrvPointV2> pts = segmentized( M_PI_2 / 90, MaximumAngle );
  if ( pts.isEmpty() )
    return;
  // Moves only when the path does not end at this curve's start already. A needless move would
  // begin a new subpath and split an outline made of several curves.
  if ( path.isEmpty() || path.currentPosition() != pts.first().toQPointF() )
    path.moveTo( pts.first().toQPointF() );
  for ( int i = 1; i < pts.size(); ++i )
    path.lineTo( pts.at( i ).toQPointF() );
}

void OrvCircularStringV2::drawAsPolygon( QPainter &p ) const
{
  p.drawPolygon( asQPolygonF() );
}

void OrvCircularStringV2::draw( QPainter &p ) const
{
  QPainterPath path;
  addToPainterPath( path );
  p.drawPath( path );
}

bool OrvCircularStringV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  const int n = numPoints();
  // Index 0 and the index past the end are refused, so a point can only go between existing ones,
  // and only where there is an arc.
  if ( position.vertex < 1 || position.vertex >= n || n < 3 )
    return false;
  // The new point and a new arc middle keep the arcs whole.
  const int v = position.vertex;
  const OrvPointV2 next = pointN( v );
  const OrvPointV2 mid( OrvWKBTypes::zmType( OrvWKBTypes::Point, is3D(), isMeasure() ), ( vertex.x() + next.x() ) / 2, ( vertex.y() + next.y() ) / 2,
                        ( vertex.z() + next.z() ) / 2, ( vertex.m() + next.m() ) / 2 );
  // Both go in at the same index, so the one inserted first ends up second. With the points A, M,
  // B and index 2, the list becomes A, M, vertex, mid, B: the arcs A-M-vertex and vertex-mid-B. As
  // mid lies halfway on the line to B, the second arc is straight.
  insertPoint( v, mid );
  insertPoint( v, vertex );
  clearCache();
  return true;
}

bool OrvCircularStringV2::deleteVertex( OrvVertexId position )
{
  const int n = numPoints();
  const int v = position.vertex;
  if ( v < 0 || v >= n )
    return false;
  // A single arc cannot lose a point and remain an arc, so the curve becomes empty, which still
  // counts as success.
  if ( n <= 3 )
  {
    clear();
    return true;
  }
  // Remove the vertex with a neighbour so that the count stays odd.
  const int other = v == n - 1 ? v - 1 : v + 1;
  // The pair is removed as one run from its lower index. With five points, deleting 4 removes 3
  // and 4, while deleting 2 removes 2 and 3 and leaves 0, 1 and 4 as one arc.
  const int first = qMin( v, other );
  removePoints( first, 2 );
  clearCache();
  return true;
}

// An odd count keeps the roles of the points: with five, point 1 becomes point 3, still between
// two arc ends. The caller owns the result.
OrvCircularStringV2 *OrvCircularStringV2::reversed() const
{
  OrvCircularStringV2 *copy = clone();
  copy->reversePoints();
  return copy;
}

double OrvCircularStringV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  double best = std::numeric_limits<double>::max();
  const int n = numPoints();
  for ( int i = 0; i + 2 < n; i += 2 )
  {
    const OrvPointV2 p1 = pointN( i ), p2 = pointN( i + 1 ), p3 = pointN( i + 2 );
    double x, y;
    double d = closestPointOnArc( p1, p2, p3, pt.x(), pt.y(), x, y );
    // The distances are squared, hence the squared epsilon; anything nearer than epsilon counts as
    // a hit at 0.
    if ( d < epsilon * epsilon )
      d = 0;
    // Strictly less, so the earlier of two equally near arcs is kept, and the output arguments
    // change only when a nearer arc turns up.
    if ( d < best )
    {
      best = d;
      segmentPt = OrvPointV2( x, y );
      const bool firstHalf = ( x - p1.x() ) * ( x - p1.x() ) + ( y - p1.y() ) * ( y - p1.y() ) <= ( x - p3.x() ) * ( x - p3.x() ) + ( y - p3.y() ) * ( y - p3.y() );
      vertexAfter = OrvVertexId( 0, 0, firstHalf ? i + 1 : i + 2, OrvVertexId::SegmentVertex );
      if ( leftOf )
      {
        double cx, cy, r;
        if ( circleCenterRadius( p1, p2, p3, r, cx, cy ) )
        {
          const double turn = leftOfLine( p2.x(), p2.y(), p1.x(), p1.y(), p3.x(), p3.y() );  // < 0: arc turns left
          const double inside = ( pt.x() - cx ) * ( pt.x() - cx ) + ( pt.y() - cy ) * ( pt.y() - cy ) < r * r;
          *leftOf = ( turn < 0 ) == inside;
        }
        else
          *leftOf = leftOfLine( pt.x(), pt.y(), p1.x(), p1.y(), p3.x(), p3.y() ) < 0;
      }
    }
  }
  // Without an arc the result is -1 and the output arguments are left untouched.
  return n < 3 ? -1.0 : best;
}

bool OrvCircularStringV2::pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const
{
  if ( node < 0 || node >= numPoints() )
    return false;
  point = pointN( node );
  // Odd nodes lie on an arc between its ends, even ones are the ends. A node out of range leaves
  // both outputs unchanged.
  type = node % 2 == 1 ? OrvVertexId::CurveVertex : OrvVertexId::SegmentVertex;
  return true;
}

// Adds to sum without resetting it, so a ring can be totalled over several curves. Each arc gives
// the signed triangle of the origin and its chord plus the area between chord and arc. For (1,0),
// (0,1), (-1,0) the triangle is 0, and the half disc comes from the second term alone.
void OrvCircularStringV2::sumUpArea( double &sum ) const
{
  const int n = numPoints();
  for ( int i = 0; i + 2 < n; i += 2 )
  {
    const OrvPointV2 p1 = pointN( i ), p2 = pointN( i + 1 ), p3 = pointN( i + 2 );
    sum += 0.5 * ( p1.x() * p3.y() - p1.y() * p3.x() );
    sum += circularSegmentArea( p1, p2, p3 );
  }
}

double OrvCircularStringV2::vertexAngle( OrvVertexId vertex ) const
{
  const int n = numPoints();
  const int v = vertex.vertex;
  if ( n < 3 || v < 0 || v >= n )
    return 0.0;
  // Tangent of the arc that holds the vertex.
  int start = v % 2 == 0 ? v : v - 1;
  // The last point starts no arc, so the final arc is used. With five points, vertex 4 falls back
  // to start 2, vertex 3 also uses start 2, and vertex 2, a joint, takes the arc that follows it.
  if ( start + 2 >= n )
    start = n - 3;
  const OrvPointV2 p1 = pointN( start ), p2 = pointN( start + 1 ), p3 = pointN( start + 2 );
  double cx, cy, r;
  const OrvPointV2 p = pointN( v );
  // Points on a straight line have no circle, so the direction from the first to the last one is
  // used.
  if ( !circleCenterRadius( p1, p2, p3, r, cx, cy ) )
    return lineAngle( p1.x(), p1.y(), p3.x(), p3.y() );
  const bool ccw = leftOfLine( p2.x(), p2.y(), p1.x(), p1.y(), p3.x(), p3.y() ) < 0;
  const double radial = lineAngle( cx, cy, p.x(), p.y() );
  double a = ccw ? radial - M_PI_2 : radial + M_PI_2;
  // fmod() keeps the sign of its argument, so a negative angle is shifted by a full turn into the
  // range from 0 up to 2 pi: -pi / 2 becomes 3 pi / 2.
  a = std::fmod( a, 2 * M_PI );
  if ( a < 0 )
    a += 2 * M_PI;
  return a;
}

// Replaces the vertex walk of the base class because an arc can reach beyond its points: from
// (-1,0) through (-0.6,0.8) to (1,0) it rises to y = 1.
OrvRectangle OrvCircularStringV2::calculateBoundingBox() const
{
  const int n = numPoints();
  if ( n == 0 )
    return OrvRectangle( 0, 0, 0, 0 );
  if ( n < 3 )
    return pointsBoundingBox();
  OrvRectangle box;
  // Lets combine() tell the first arc, when box holds no real extent yet, from those to be merged.
  bool have = false;
  for ( int i = 0; i + 2 < n; i += 2 )
    box = combine( box, arcBoundingBox( pointN( i ), pointN( i + 1 ), pointN( i + 2 ) ), have );
  return box;
}
